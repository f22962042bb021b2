// A call that goes on, in the real program, as a keyboard and screen
// reader user meets it over the session's accessibility bus, in French: a
// Sulvan customer answers a call (its microphone hears a steady tone, the
// caller sends the audio back, so the call lasts); half a minute into it,
// on the Messages page and on the Keypad page, Tab goes round the window
// and back to the call card's "Raccrocher" after the rail, and every stop
// shows where it is drawn (nothing hidden takes the keys). The caller
// hangs up: the panel that follows closes with Escape.
#include "../../core/src/devices/pulse_devices.h"
#include "../../ua/modules/coreaudio/pulse_server.h"

#include "atspi_tree.h"
#include "customer_program.h"
#include "program_run.h"
#include "program_screen.h"
#include "reader_tab.h"
#include "sipp.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 30000;
/* Past the half minute after which a call that hears nothing ends. */
constexpr int talkedSeconds = 35;
const QString mainTitle = QStringLiteral("Sulvan Ilo");
const QString hangUp = QStringLiteral("Raccrocher");

/* A computer of a Sulvan customer (see customer_program.h), its
 * microphone on a sound server of the test's own hearing a tone. */
struct Customer {
	QTemporaryDir sound;
	std::optional<PulseServer> pulse;
	std::optional<ToneMic> mic;
	CustomerComputer computer;

	/* The sound server up, the tone its default source and the
	 * computer's sound through it: whether all of it is ready. */
	bool soundReady()
	{
		const QString socket = sound.filePath("native");
		pulse.emplace(socket.toStdString());
		if (!pulse->ok())
			return false;
		mic.emplace("desk_mic", "DeskMic", 700);
		if (!mic->ok() || system("pactl set-default-source desk_mic") != 0)
			return false;
		computer.home.setVariable("PULSE_SERVER", "unix:" + socket);
		return true;
	}
};

/* The seconds that a card's description counts ("…, 0:35"); -1 for none. */
int talked(const QString &description)
{
	static const QRegularExpression count(QStringLiteral("(\\d+):(\\d\\d)$"));
	const QRegularExpressionMatch m = count.match(description);
	return m.hasMatch() ? m.captured(1).toInt() * 60 + m.captured(2).toInt() : -1;
}

} // namespace

class TestCallTab : public QObject
{
	Q_OBJECT

private slots:
	void tabComesBackToTheCallCard();

private:
	std::optional<AtspiObject> showingNamed(const AtspiObject &root, const QString &name) const;
	/* Tab (real X keys) round the window from where the focus is, until
	 * it has come back to "Raccrocher" after leaving it (at most 80
	 * stops): the names of the stops; a stop that does not show, or shows
	 * nowhere in the window, goes into faults. */
	QStringList tabRound(const QRect &window, QStringList &faults) const;

	AtspiTree tree_;
};

void TestCallTab::tabComesBackToTheCallCard()
{
	QVERIFY(tree_.connected());
	Customer customer;
	QVERIFY(customer.soundReady());
	ProgramHome &home = customer.computer.home;
	const std::optional<AtspiObject> app = customer.computer.startForCalls(tree_, "coreaudio", startMs);
	QVERIFY2(app, qPrintable(QString::fromStdString(customer.computer.sip.log())));

	const Sipp ringing = customer.computer.call();
	std::optional<AtspiObject> answer;
	QTRY_VERIFY_WITH_TIMEOUT((answer = showingNamed(*app, "Répondre")).has_value(), stepMs);
	QVERIFY(tree_.doAction(*answer, "Press"));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("call-card").value("state").toString(), QString("established"),
				  stepMs);

	/* Half a minute and more into the call, as the card counts it. */
	const auto card = [&] {
		return tree_.findShowing(*app, [&](const AtspiObject &o) {
			return tree_.roleName(o) == "list item" && tree_.name(o) == "Bob Caller";
		});
	};
	QTRY_VERIFY2_WITH_TIMEOUT(card() && talked(tree_.description(*card())) >= talkedSeconds,
				  qPrintable(card() ? tree_.description(*card()) : QString("no card")), 3 * stepMs);

	const QRect window = tree_.extents(tree_.children(*app).first());
	for (const QString &page : {QStringLiteral("Messages"), QStringLiteral("Clavier")}) {
		std::optional<AtspiObject> entry;
		QTRY_VERIFY_WITH_TIMEOUT((entry = tree_.findShowing(*app, [&](const AtspiObject &o) {
						  return tree_.roleName(o) != "label" && tree_.name(o).startsWith(page);
					  })).has_value(),
					 stepMs);
		QVERIFY(tree_.doAction(*entry, "Press"));
		QStringList faults;
		const QStringList stops = tabRound(window, faults);
		QVERIFY2(faults.isEmpty(), qPrintable(page + ": " + faults.join('\n') + "\namong " + stops.join(" | ")));
		QVERIFY2(stops.count(hangUp) >= 2, qPrintable(page + ": " + stops.join(" | ")));
	}
	/* The call went on all along. */
	QCOMPARE(home.lastProbe("call-card").value("state").toString(), QString("established"));

	/* The caller hangs up with the keys on the card: they go on to the
	 * panel that follows, which Escape closes. */
	QVERIFY(customer.computer.callerHangsUp(ringing));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("after-call").value("status").toString() != "", stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(showingNamed(*app, "Fermer").has_value(), stepMs);
	QVERIFY(keyInWindow(mainTitle, "Escape"));
	QTRY_VERIFY_WITH_TIMEOUT(!showingNamed(*app, "Fermer"), stepMs);
}

QStringList TestCallTab::tabRound(const QRect &window, QStringList &faults) const
{
	QStringList stops;
	bool left = false;
	for (int step = 0; step < 80; ++step) {
		if (!tabMovedFocus(tree_, mainTitle, stepMs)) {
			faults << "Tab moved the focus nowhere";
			return stops;
		}
		const AtspiObject now = *tree_.focus().last();
		const QString name = tree_.name(now);
		stops << name;
		const QRect box = tree_.extents(now);
		if (!tree_.hasState(now, AtspiTree::showingState) || box.isEmpty() || !window.intersects(box))
			faults << QStringLiteral("\"%1\" at %2,%3 %4x%5 does not show")
					  .arg(name)
					  .arg(box.x())
					  .arg(box.y())
					  .arg(box.width())
					  .arg(box.height());
		if (name != hangUp)
			left = left || stops.contains(hangUp);
		else if (left)
			return stops;
	}
	return stops;
}

std::optional<AtspiObject> TestCallTab::showingNamed(const AtspiObject &root, const QString &name) const
{
	return tree_.findShowing(root, [&](const AtspiObject &o) { return tree_.name(o) == name; });
}

QTEST_MAIN(TestCallTab)
#include "tst_calltab_itest.moc"
