// People end to end: the real program on an X server of its own (Xvfb)
// inside a private session bus, its manual line registered at a sipp
// server that answers calls. A contact saved in the core is searched on
// the contacts page, its card opened from its row, called from the card
// (sipp answers) and hung up; the call then tops the history page under
// the contact's name. Clicks and keys are real X events where the probe
// reports the controls; a picture of the window is read back with OCR.
#include "desktop_services.h"
#include "program_run.h"
#include "program_screen.h"
#include "program_sip.h"
#include "shot_text.h"
#include "sipp.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 30000;
constexpr int callMs = 1100;

/* A real click of the first mouse button at a point of the window. */
bool clickAt(const ProgramHome &home, const QJsonValue &pos)
{
	const QJsonArray at = pos.toArray();
	const QJsonObject nav = home.lastProbe("people-nav");
	if (at.size() != 2)
		return false;
	const int x = nav.value("x").toInt() + at[0].toInt();
	const int y = nav.value("y").toInt() + at[1].toInt();
	return QProcess::execute("xdotool", {"mousemove", QString::number(x), QString::number(y),
					     "click", "1"}) == 0;
}

bool typeKeys(const QString &text)
{
	return QProcess::execute("xdotool", {"type", "--delay", "50", text}) == 0;
}

} // namespace

class TestPeopleIntegration : public QObject
{
	Q_OBJECT

private slots:
	void searchCardCallHistory();
};

void TestPeopleIntegration::searchCardCallHistory()
{
	Sipp server("proxy_line.xml", free_udp_port(),
		    {"-set", "invite", "answer", "-mp", std::to_string(free_udp_port())});
	QVERIFY(server.running());
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home;
	std::optional<Program> program;
	QVERIFY(startedWithLine(home, program, {"alice", "alice-secret"},
				"sip:127.0.0.1:" + std::to_string(server.port()), startMs));

	/* A contact of the user's book, kept by the core. */
	QVERIFY(home.runCommand(
		R"(core contacts.save {"contact":{"first_name":"Ann","last_name":"Lee","phones":[{"type":"work","number":"5145550101"}]}})"));
	QVERIFY(home.runCommand(
		R"(core contacts.save {"contact":{"first_name":"Bob","last_name":"Roy","phones":[{"type":"work","number":"5145550102"}]}})"));

	/* 1. The contacts page, searched by name. */
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("people-nav").value("contacts").isArray(), stepMs);
	QVERIFY(clickAt(home, home.lastProbe("people-nav").value("contacts")));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("contacts-page").value("rows").toInt(), 2, stepMs);
	QVERIFY(clickAt(home, home.lastProbe("contacts-page").value("search")));
	QVERIFY(typeKeys("ann"));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("contacts-page").value("shown").toInt(), 1, stepMs);

	/* 2. Its card, from the row's name. */
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("contacts-page").value("firstWho").isArray(), stepMs);
	QVERIFY(clickAt(home, home.lastProbe("contacts-page").value("firstWho")));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("person").value("name").toString(),
				  QString("Ann Lee"), stepMs);
	QCOMPARE(home.lastProbe("person").value("source").toString(), QString("local"));

	/* 3. Called from the card; sipp answers; the user hangs up. */
	QVERIFY(clickAt(home, home.lastProbe("person").value("call")));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("calls-panel").value("established").toInt() > 0 ||
					 home.lastProbe("calls-panel").value("established").toBool(),
				 stepMs);
	QElapsedTimer answered;
	answered.start();
	QVERIFY(callCardSettled(home, stepMs));
	/* The call lasts over a second, so that its history row shows how
	 * long it took. */
	QTest::qWait(int(qMax<qint64>(0, callMs - answered.elapsed())));
	QVERIFY(clickAt(home, home.lastProbe("call-card").value("hangup")));

	/* 4. The call at the top of the history, under the contact's name. */
	QVERIFY(clickAt(home, home.lastProbe("people-nav").value("history")));
	QTRY_VERIFY_WITH_TIMEOUT(!home.lastProbe("history").value("rows").toArray().isEmpty(), stepMs);
	const QJsonObject top = home.lastProbe("history").value("rows").toArray().at(0).toObject();
	QCOMPARE(top.value("title").toString(), QString("Ann Lee"));
	QVERIFY2(top.value("second").toString().startsWith("(514) 555-0101  ·  0:0"),
		 qPrintable(top.value("second").toString()));

	const QString shot = home.takePicture();
	QVERIFY(!shot.isEmpty());
	const QImage picture(shot);
	const QString text = readShotText(picture, picture.rect());
	/* OCR may join the words of a name. */
	const QString squeezed = text.toLower().remove(' ');
	QVERIFY2(squeezed.contains("annlee") && squeezed.contains("(514)555-0101") &&
			 squeezed.contains("history"),
		 qPrintable(text));
}

QTEST_GUILESS_MAIN(TestPeopleIntegration)
#include "tst_people_itest.moc"
