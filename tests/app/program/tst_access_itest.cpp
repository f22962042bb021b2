// The real program, on an X server of its own with the accessibility bus
// of its session, as a keyboard user and a screen reader meet it. The
// activation screen of a fresh install: Tab (real X keys) stops only on
// what the activation card shows, each stop in the window, never on the
// rail or the number field under the card, which a screen reader does not
// read either; the manual form's fields named by their labels, the
// password's too; and "Activate with Sulvan", pressed through the
// accessibility tree, starts the activation. The history of a registered
// line: a list whose rows read as they show and whose row the keys are on
// is focused, a row's call-back button named with whose row it is;
// pressed through the tree, it calls, and the call reads as who it is
// with and its state. A call that rings in a window of
// its own: the window reads what it is, who calls and the number. The
// pages in French: a rail entry pressed, the filter chips, the titles,
// texts and names of Settings and Diagnostics, the focus that follows.
#include "atspi_tree.h"
#include "desktop_services.h"
#include "program_run.h"
#include "program_screen.h"
#include "kamailio.h"
#include "program_sip.h"
#include "sipp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 20000;
const QString mainTitle = QStringLiteral("Sulvan Ilo");
/* The program's name on the accessibility bus. */
const QString programName = QStringLiteral("sv-ilo");

/* This computer's history with two calls of a minute ago: Bob Roy's
 * missed, one to Ann Lee answered. */
bool writeTwoCalls(const ProgramHome &home)
{
	const qint64 at = QDateTime::currentSecsSinceEpoch() - 60;
	const QJsonArray rows{
		QJsonObject{{"id", "seed-1"}, {"number", "5145550102"}, {"name", "Bob Roy"}, {"dir", "in"},
			    {"missed", true}, {"answered", false}, {"code", 0}, {"started", at}, {"duration", 0}},
		QJsonObject{{"id", "seed-2"}, {"number", "5145550101"}, {"name", "Ann Lee"}, {"dir", "out"},
			    {"missed", false}, {"answered", true}, {"code", 0}, {"started", at - 1},
			    {"duration", 61}}};
	const QString dir = home.logs() + "/..";
	QFile file(dir + "/history.json");
	return QDir().mkpath(dir) && file.open(QIODevice::WriteOnly) &&
	       file.write(QJsonDocument(rows).toJson()) > 0;
}

/* The program of home in that language, its accessibility on the bus. */
void readByTheTree(ProgramHome &home, const QString &language = QStringLiteral("en_CA"))
{
	home.setVariable("LANG", language + ".UTF-8");
	home.setVariable("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
}

/* Alice's line on a SIP server of its own that answers, the history's
 * two calls and the session's desktop services: what the program of home
 * runs with. */
struct AliceLine {
	Sipp server{"proxy_line.xml", free_udp_port(),
		    {"-set", "invite", "answer", "-mp", std::to_string(free_udp_port())}};
	DesktopServices desktop;
	ProgramHome home;

	bool ready()
	{
		writeManualLine(home, {"alice", "alice-secret"},
				"sip:127.0.0.1:" + std::to_string(server.port()), "Alice");
		home.setVariable("SVILO_AUDIO_DRIVER", "aufile");
		return server.running() && desktop.ready() && writeTwoCalls(home);
	}
};

} // namespace

class TestAccess : public QObject
{
	Q_OBJECT

private slots:
	void activationByKeysAndThroughTheTree();
	void historyAndACallReadThroughTheTree();
	void incomingWindowReadThroughTheTree();
	void frenchPagesThroughTheTree();

private:
	/* The object of that role name ("list item") and name under root. */
	std::optional<AtspiObject> found(const AtspiObject &root, const QString &role, const QString &name) const;
	/* The object that has the keyboard focus under root; none when no
	 * object has it. */
	std::optional<AtspiObject> focused(const AtspiObject &root) const;
	/* The object of that name under root. */
	std::optional<AtspiObject> named(const AtspiObject &root, const QString &name) const;
	/* The object of that name under root that shows. */
	std::optional<AtspiObject> showingNamed(const AtspiObject &root, const QString &name) const;
	/* The program of home once its line is registered and its tree is on
	 * the bus; none when either never comes. */
	std::optional<AtspiObject> registeredApp(const ProgramHome &home) const;
	/* The controls under root that show without a name: their roles. */
	QStringList unnamedControls(const AtspiObject &root) const;

	AtspiTree tree_;
};

std::optional<AtspiObject> TestAccess::focused(const AtspiObject &root) const
{
	return tree_.find(root, [this](const AtspiObject &o) {
		return tree_.hasState(o, AtspiTree::focusedState);
	});
}

std::optional<AtspiObject> TestAccess::named(const AtspiObject &root, const QString &name) const
{
	return tree_.find(root, [&](const AtspiObject &o) { return tree_.name(o) == name; });
}

std::optional<AtspiObject> TestAccess::found(const AtspiObject &root, const QString &role,
					      const QString &name) const
{
	return tree_.find(root, [&](const AtspiObject &o) {
		return tree_.name(o) == name && tree_.roleName(o) == role;
	});
}

void TestAccess::activationByKeysAndThroughTheTree()
{
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	QVERIFY(tree_.connected());
	ProgramHome home(ProgramHome::Setup::Empty);
	readByTheTree(home);
	Program program(home, {});
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe setup-choice") > 0, startMs);
	std::optional<AtspiObject> app;
	QTRY_VERIFY2_WITH_TIMEOUT((app = tree_.application(programName)).has_value(),
				  qPrintable(tree_.applications().join(", ")), startMs);
	QTRY_VERIFY_WITH_TIMEOUT(named(*app, "Activate with Sulvan").has_value(), stepMs);

	const QList<AtspiObject> windows = tree_.children(*app);
	QVERIFY(!windows.isEmpty());
	const QRect window = tree_.extents(windows.first());

	/* Tab from the window's start, once round: the card's controls only,
	 * each within the window. */
	const QStringList covered{"Keypad", "Contacts", "Keys", "History", "Settings", "Number or name"};
	QStringList stops;
	std::optional<AtspiObject> last;
	for (int step = 0; step < 20; ++step) {
		QVERIFY(keyInWindow(mainTitle, "Tab"));
		std::optional<AtspiObject> now;
		QTRY_VERIFY_WITH_TIMEOUT((now = focused(*app)).has_value() && now != last, stepMs);
		const QString name = tree_.name(*now);
		if (!stops.isEmpty() && name == stops.first())
			break;
		stops << name;
		last = now;
		QVERIFY2(!covered.contains(name), qPrintable(stops.join(", ")));
		QVERIFY2(window.contains(tree_.extents(*now)), qPrintable(name + " out of the window"));
	}
	QVERIFY2(stops.contains("Activate with Sulvan"), qPrintable(stops.join(", ")));
	/* Nor does a screen reader read what the card covers. */
	for (const QString &name : covered)
		QVERIFY2(!showingNamed(*app, name), qPrintable(name + " read under the activation screen"));

	/* The manual form's fields are named by their labels, the password's
	 * too, which still reads as a password field: named as it shows and
	 * as Tab reaches it. */
	const std::optional<AtspiObject> manual = named(*app, "Manual setup (advanced)");
	QVERIFY(manual && tree_.doAction(*manual, "Press"));
	QTRY_VERIFY_WITH_TIMEOUT(found(*app, "text", "Display name").has_value(), stepMs);
	const auto passwordField = [&] {
		return tree_.find(*app, [&](const AtspiObject &o) {
			return tree_.role(o) == AtspiTree::passwordTextRole && tree_.hasState(o, AtspiTree::showingState);
		});
	};
	std::optional<AtspiObject> password;
	QTRY_VERIFY_WITH_TIMEOUT((password = passwordField()).has_value(), stepMs);
	QTRY_COMPARE_WITH_TIMEOUT(tree_.name(*password), QString("Password"), stepMs);
	for (int step = 0; step < 20 && tree_.focus().last() != password; ++step) {
		const int before = tree_.focus().moves();
		QVERIFY(keyInWindow(mainTitle, "Tab"));
		QTRY_VERIFY_WITH_TIMEOUT(tree_.focus().moves() > before, stepMs);
	}
	QCOMPARE(tree_.focus().last(), password);
	QCOMPARE(tree_.name(*tree_.focus().last()), QString("Password"));
	const std::optional<AtspiObject> back = showingNamed(*app, "Back");
	QVERIFY(back && tree_.doAction(*back, "Press"));

	/* Pressed through the tree, as a screen reader presses it. */
	QTRY_VERIFY_WITH_TIMEOUT(showingNamed(*app, "Activate with Sulvan").has_value(), stepMs);
	const std::optional<AtspiObject> activate = named(*app, "Activate with Sulvan");
	QVERIFY(activate);
	QVERIFY(tree_.doAction(*activate, "Press"));
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe setup-signin") > 0, stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(named(*app, "Copy code").has_value(), stepMs);
}

void TestAccess::historyAndACallReadThroughTheTree()
{
	AliceLine alice;
	QVERIFY(alice.ready() && tree_.connected());
	ProgramHome &home = alice.home;
	readByTheTree(home);
	Program program(home, {});
	const std::optional<AtspiObject> app = registeredApp(home);
	QVERIFY2(app, qPrintable(tree_.applications().join(", ")));

	/* The history page, opened through the tree. */
	std::optional<AtspiObject> nav;
	QTRY_VERIFY_WITH_TIMEOUT((nav = named(*app, "History")).has_value(), stepMs);
	QVERIFY(tree_.doAction(*nav, "Press"));
	std::optional<AtspiObject> list, bob;
	QTRY_VERIFY_WITH_TIMEOUT((list = found(*app, "list", "History")).has_value(), stepMs);
	QTRY_VERIFY_WITH_TIMEOUT((bob = found(*list, "list item", "Bob Roy")).has_value(), stepMs);
	QVERIFY(found(*app, "heading", "History"));
	/* Who, then how it went, the number's line, the day and the time. */
	const QString bobReads = tree_.description(*bob);
	QVERIFY2(bobReads.startsWith("Missed call, ") && bobReads.contains("Today, "), qPrintable(bobReads));
	const std::optional<AtspiObject> ann = found(*list, "list item", "Ann Lee");
	QVERIFY(ann);
	QVERIFY2(tree_.description(*ann).startsWith("Outgoing call, "), qPrintable(tree_.description(*ann)));

	/* Tab (real X keys) to the list: its first row takes the focus. */
	std::optional<AtspiObject> last;
	for (int step = 0; step < 20 && !tree_.hasState(*bob, AtspiTree::focusedState); ++step) {
		QVERIFY(keyInWindow(mainTitle, "Tab"));
		std::optional<AtspiObject> now;
		QTRY_VERIFY_WITH_TIMEOUT((now = focused(*app)).has_value() && now != last, stepMs);
		last = now;
	}
	QVERIFY(tree_.hasState(*bob, AtspiTree::focusedState));
	QVERIFY(!tree_.hasState(*ann, AtspiTree::focusedState));

	/* Bob Roy, a contact of the user's, called back through the tree:
	 * the call reads as whom it is with, the number and its state, which
	 * follows the call. */
	QVERIFY(home.runCommand(
		R"(core contacts.save {"contact":{"first_name":"Bob","last_name":"Roy","phones":[{"type":"work","number":"5145550102"}]}})"));
	const std::optional<AtspiObject> callBack = found(*list, "push button", "Call back Bob Roy");
	QVERIFY(callBack);
	QVERIFY(!found(*list, "push button", "Call back"));
	QVERIFY(tree_.doAction(*callBack, "Press"));
	std::optional<AtspiObject> calls, card;
	QTRY_VERIFY_WITH_TIMEOUT((calls = found(*app, "list", "Calls")).has_value(), stepMs);
	QTRY_VERIFY_WITH_TIMEOUT((card = found(*calls, "list item", "Bob Roy")).has_value(), stepMs);
	QVERIFY(found(*card, "heading", "Bob Roy"));
	QTRY_VERIFY2_WITH_TIMEOUT(QRegularExpression("\\d:\\d\\d$").match(tree_.description(*card)).hasMatch(),
				  qPrintable(tree_.description(*card)), stepMs);
	QVERIFY2(tree_.description(*card).contains("5145550102"), qPrintable(tree_.description(*card)));
}

void TestAccess::incomingWindowReadThroughTheTree()
{
	const KamailioUser line{"alice", "alice-secret"};
	const KamailioUser caller{"5145550123", "caller-secret"};
	Kamailio sip({line, caller});
	QVERIFY2(sip.start() == 0, sip.log().c_str());
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	QVERIFY(tree_.connected());
	ProgramHome home;
	writeManualLine(home, line, sip.proxy(), "Alice");
	home.setVariable("SVILO_AUDIO_DRIVER", "aufile");
	readByTheTree(home);
	Program program(home, {});
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("line-dot").value("main").toString(),
				  QString("registered"), startMs);
	QVERIFY(home.runCommand(R"(core settings.set {"key":"ui.incoming_call","value":"window_center"})"));
	QTRY_VERIFY_WITH_TIMEOUT(home.count(R"("ui.incoming_call":{"v":"window_center")") > 0, stepMs);
	std::optional<AtspiObject> app;
	QTRY_VERIFY2_WITH_TIMEOUT((app = tree_.application(programName)).has_value(),
				  qPrintable(tree_.applications().join(", ")), startMs);

	Sipp ringing("call_uac_proxy_talk.xml", free_udp_port(),
		     {"-s", line.name, "-key", "caller", caller.name, "-key", "caller_name", "Bob Caller",
		      "-au", caller.name, "-ap", caller.password, "-m", "1", "-mp",
		      std::to_string(free_udp_port())},
		     "127.0.0.1:" + std::to_string(sip.port()));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("incoming").value("mode").toString(),
				  QString("window_center"), stepMs);
	/* The window's texts, beside its two buttons. */
	QTRY_VERIFY_WITH_TIMEOUT(found(*app, "heading", "Bob Caller").has_value(), stepMs);
	QVERIFY(found(*app, "label", "Incoming call"));
	QVERIFY(found(*app, "label", "5145550123"));
	QVERIFY(found(*app, "push button", "Answer"));
	QVERIFY(found(*app, "push button", "Decline"));
}

/* The program in French, its lines registered: the pages as a keyboard
 * and screen reader user meets them at the window's default size. A rail
 * entry pressed through the tree keeps what is typed off the number field
 * of the keypad left behind; History's filter chips read as radio
 * buttons, checked as they show; Settings and Diagnostics read their
 * titles as headings and their texts, every control of theirs named; the
 * diagnostics opened from Settings put the focus on their first control. */
void TestAccess::frenchPagesThroughTheTree()
{
	AliceLine alice;
	QVERIFY(alice.ready() && tree_.connected());
	ProgramHome &home = alice.home;
	readByTheTree(home, "fr_CA");
	Program program(home, {});
	const std::optional<AtspiObject> app = registeredApp(home);
	QVERIFY2(app, qPrintable(tree_.applications().join(", ")));
	const auto press = [&](const QString &name) {
		std::optional<AtspiObject> button;
		return QTest::qWaitFor([&] { return (button = showingNamed(*app, name)).has_value(); }, stepMs) &&
		       tree_.doAction(*button, "Press");
	};

	/* Typed after a rail entry was pressed: not into the keypad's field. */
	std::optional<AtspiObject> field;
	QTRY_VERIFY_WITH_TIMEOUT((field = found(*app, "text", "Numéro ou nom")).has_value(), stepMs);
	QVERIFY(press("Contacts"));
	for (int i = 0; i < 3; ++i)
		QVERIFY(keyInWindow(mainTitle, "7"));
	QVERIFY(press("Clavier"));
	/* What is typed now goes to the number field, after what went before. */
	QVERIFY(keyInWindow(mainTitle, "5"));
	QTRY_COMPARE_WITH_TIMEOUT(tree_.content(*field), QString("5"), stepMs);

	/* The history's chips, checked as they show. */
	QVERIFY(press("Historique"));
	std::optional<AtspiObject> all, missed;
	QTRY_VERIFY_WITH_TIMEOUT((all = found(*app, "radio button", "Tous")).has_value(), stepMs);
	QVERIFY((missed = found(*app, "radio button", "Manqués (1)")).has_value());
	QVERIFY(tree_.hasState(*all, AtspiTree::checkedState));
	QVERIFY(!tree_.hasState(*missed, AtspiTree::checkedState));

	/* Settings, then Diagnostics from it. */
	QVERIFY(press("Réglages"));
	QTRY_VERIFY_WITH_TIMEOUT(found(*app, "heading", "Lignes").has_value(), stepMs);
	QVERIFY(found(*app, "heading", "Réglages"));
	QVERIFY(showingNamed(*app, "Alice (alice)  ·  Connectée"));
	QVERIFY2(unnamedControls(*app).isEmpty(), qPrintable(unnamedControls(*app).join(", ")));
	/* Below the fold of the window: pressed as a reader in browse mode
	 * presses it. */
	std::optional<AtspiObject> openDiagnostics;
	QTRY_VERIFY_WITH_TIMEOUT((openDiagnostics = found(*app, "push button", "Ouvrir le diagnostic")).has_value(),
				 stepMs);
	QVERIFY(tree_.doAction(*openDiagnostics, "Press"));
	QTRY_VERIFY_WITH_TIMEOUT(found(*app, "heading", "Diagnostic").has_value(), stepMs);
	QVERIFY(found(*app, "heading", "Réseau"));
	std::optional<AtspiObject> back;
	QTRY_VERIFY_WITH_TIMEOUT((back = showingNamed(*app, "‹ Réglages")).has_value(), stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(tree_.hasState(*back, AtspiTree::focusedState), stepMs);
	QVERIFY2(unnamedControls(*app).isEmpty(), qPrintable(unnamedControls(*app).join(", ")));
}

std::optional<AtspiObject> TestAccess::registeredApp(const ProgramHome &home) const
{
	std::optional<AtspiObject> app;
	const bool up =
		QTest::qWaitFor([&] { return home.lastProbe("line-dot").value("main").toString() == "registered"; },
				startMs) &&
		QTest::qWaitFor([&] { return (app = tree_.application(programName)).has_value(); }, startMs);
	return up ? app : std::nullopt;
}

QStringList TestAccess::unnamedControls(const AtspiObject &root) const
{
	static const QStringList roles{"push button", "check box", "radio button", "combo box", "text",
				       "toggle button", "menu item", "slider", "page tab"};
	QStringList out;
	tree_.find(root, [&](const AtspiObject &o) {
		if (tree_.hasState(o, AtspiTree::showingState) && tree_.name(o).isEmpty() &&
		    roles.contains(tree_.roleName(o)))
			out << tree_.roleName(o) + " (" + tree_.description(o) + ")";
		return false;
	});
	return out;
}

std::optional<AtspiObject> TestAccess::showingNamed(const AtspiObject &root, const QString &name) const
{
	return tree_.find(root, [&](const AtspiObject &o) {
		return tree_.name(o) == name && tree_.hasState(o, AtspiTree::showingState);
	});
}

QTEST_MAIN(TestAccess)
#include "tst_access_itest.moc"
