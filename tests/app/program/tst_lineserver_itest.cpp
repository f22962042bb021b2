// What the program tells of its line's SIP server, end to end: the real
// program at the smallest window size on an X server of its own inside a
// private session bus, its manual line registered at a real SIP server
// (Kamailio). The local service's voicemail publishes its mailbox's
// message-waiting state there, and the rail's Voicemail entry counts the
// new messages; a server that stopped is told as unreachable, not as a
// call nobody answered, and the line shows offline; a forward set in the
// dialog that the server turns down leaves the dialog open with the reason
// and is never shown as in force. The probe reports what shows, and a
// picture of the window is checked at the end of each.
#include "desktop_services.h"
#include "kamailio.h"
#include "program_run.h"
#include "program_screen.h"
#include "program_sip.h"
#include "service.h"

#include <QImage>
#include <QJsonArray>
#include <QtTest>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 30000;

const KamailioUser line{"alice", "alice-secret"};
const QString title = QStringLiteral("Sulvan Ilo");

/* The program with the manual line at the server, in that language and
 * colour scheme, its window at the smallest size once the line is up. */
bool startProgram(ProgramHome &home, const Kamailio &sip, const QString &language,
		  const QString &scheme, std::unique_ptr<Program> &program)
{
	writeManualLine(home, line, sip.proxy(), "Alice");
	home.setVariable("SVILO_AUDIO_DRIVER", "aufile");
	home.setVariable("LANG", language == "fr" ? "fr_CA.UTF-8" : "en_CA.UTF-8");
	home.setVariable("SVILO_COLOR_SCHEME", scheme);
	/* A server that stopped is found out in 1.5 s, not in 32. */
	home.setVariable("SVILO_SIP_TIMEOUT_MS", "1500");
	program = std::make_unique<Program>(home, QStringList());
	return QTest::qWaitFor(
		       [&] { return home.lastProbe("line-dot").value("main").toString() == "registered"; },
		       startMs) &&
	       QProcess::execute("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Sulvan Ilo$",
					     "windowsize", "%1", "760", "560"}) == 0;
}

/* A flow's parts: the SIP server with the line, the desktop services,
 * the program's home and the program (ended first). */
struct LineFlow {
	Kamailio sip{{line}};
	DesktopServices desktop;
	ProgramHome home;
	std::unique_ptr<Program> program;

	/* All of it up, the program as startProgram() starts it: whether it
	 * is. */
	bool started(const QString &language, const QString &scheme)
	{
		return sip.start() == 0 && desktop.ready() && startProgram(home, sip, language, scheme, program);
	}
};

/* The share of the badge's box, at the top right of the rail entry whose
 * box the probe gave, that has the badge's red. */
double badgeRed(const QImage &shot, const QJsonValue &navBox)
{
	const QJsonArray b = navBox.toArray();
	if (b.size() != 4)
		return 0;
	const QRect badge(b[0].toInt() + b[2].toInt() - 20, b[1].toInt() + 10, 14, 14);
	int red = 0;
	for (int y = badge.top(); y <= badge.bottom(); ++y)
		for (int x = badge.left(); x <= badge.right(); ++x) {
			const QColor c = shot.pixelColor(x, y);
			red += c.red() > 150 && c.green() < 110 && c.blue() < 110;
		}
	return double(red) / (badge.width() * badge.height());
}

} // namespace

class TestLineServerIntegration : public QObject
{
	Q_OBJECT

private slots:
	void voicemailCountOnTheRail();
	void stoppedServerIsTold_data();
	void stoppedServerIsTold();
	void refusedForwardIsNotInForce();
};

void TestLineServerIntegration::voicemailCountOnTheRail()
{
	Kamailio sip({line});
	QVERIFY2(sip.start() == 0, sip.log().c_str());
	/* The service's mailbox holds two new messages on line 1. */
	svc::Service service;
	service.message_waiting().set_mailbox(1, Kamailio::aor(line.name));
	service.message_waiting().start(sip.port());
	QTRY_VERIFY_WITH_TIMEOUT(service.message_waiting().accepted() == 1, stepMs);

	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home;
	std::unique_ptr<Program> program;
	QVERIFY(startProgram(home, sip, "en", "light", program));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("voicemail").value("badge").toInt(), 2, stepMs);

	/* A third message comes in: the server tells the line. */
	service.voicemail().add_message("c0de-0003", "5145550100", svc::wav_tone(8000, 1, 1000));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("voicemail").value("badge").toInt(), 3, stepMs);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("voicemail").value("new").toInt(), 3, stepMs);
	const QString file = home.takePicture();
	QVERIFY(!file.isEmpty());
	const double red = badgeRed(QImage(file), home.lastProbe("voicemail").value("navBox"));
	QVERIFY2(red > 0.5, qPrintable(QString::number(red)));
	/* The dialer tells it too. */
	const QString text = readMainWindowUntil(home, {"3 new voicemails", "Listen"});
	QVERIFY2(showsWords(text, {"3 new voicemails", "Listen"}), qPrintable(text));
}

void TestLineServerIntegration::stoppedServerIsTold_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QString>("scheme");
	QTest::addColumn<QString>("unreachable");
	QTest::addColumn<QString>("offline");
	QTest::addColumn<QStringList>("words");
	/* The words of the call's outcome and of the line's state, which
	 * goes from failed to connecting as the line tries again. */
	QTest::newRow("English, light")
		<< "en" << "light" << "Service unavailable, try again" << "Offline"
		<< QStringList{"unavailable", "connect"};
	QTest::newRow("French, dark")
		<< "fr" << "dark" << "Service indisponible, réessayez" << "Hors ligne"
		<< QStringList{"indisponible", "conne"};
}

void TestLineServerIntegration::stoppedServerIsTold()
{
	QFETCH(QString, language);
	QFETCH(QString, scheme);
	QFETCH(QString, unreachable);
	QFETCH(QString, offline);
	QFETCH(QStringList, words);

	LineFlow flow;
	QVERIFY2(flow.started(language, scheme), flow.sip.log().c_str());
	ProgramHome &home = flow.home;

	flow.sip.stop();
	QVERIFY(home.runCommand("dial 5145550177"));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("toast").value("text").toString(), unreachable, stepMs);
	/* The line fails (and then tries again). */
	QTRY_VERIFY_WITH_TIMEOUT(
		home.count(QString(R"(probe line-dot {"backup":"none","label":"%1","main":"failed")")
				   .arg(offline)) > 0,
		stepMs);
	/* The call's panel and the dialer's line say it. */
	const QString text = readMainWindowUntil(home, words);
	QVERIFY2(showsWords(text, words), qPrintable(text));
}

void TestLineServerIntegration::refusedForwardIsNotInForce()
{
	LineFlow flow;
	QVERIFY2(flow.started("en", "light"), flow.sip.log().c_str());
	ProgramHome &home = flow.home;
	/* The server keeps no forward state (it refuses the subscription),
	 * so the line offers forwarding by the feature codes. */
	QTRY_VERIFY_WITH_TIMEOUT(home.count(R"("ev":"forward.state","account":"manual","supported":false)") > 0,
				 stepMs);

	/* Forward to 5145550177 in the dialog, opened from the dialer. */
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("dialer-forward").value("text").toString(),
				  QString("Call forwarding"), stepMs);
	QVERIFY(clickInWindow(title, home.lastProbe("dialer-forward").value("pos")));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("forward-dialog").value("external").isArray(), stepMs);
	QVERIFY(clickInWindow(title, home.lastProbe("forward-dialog").value("external")));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("forward-dialog").value("number").isArray(), stepMs);
	QVERIFY(clickInWindow(title, home.lastProbe("forward-dialog").value("number")));
	QCOMPARE(QProcess::execute("xdotool", {"type", "--delay", "20", "5145550177"}), 0);
	QVERIFY(clickInWindow(title, home.lastProbe("forward-dialog").value("save")));
	/* The code's call finds no one there (404): the dialog stays open
	 * with the reason. */
	QTRY_VERIFY_WITH_TIMEOUT(
		home.count(R"("ev":"forward.result","account":"manual","ok":false,"error":"refused","code":404)") > 0,
		stepMs);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("forward-dialog").value("error").toString(),
				  QString("The server refused this change: the forward is as it was."), stepMs);
	/* Never shown as in force, not even as assumed. */
	QCOMPARE(home.count(R"("assumed":true)"), 0);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("dialer-forward").value("text").toString(),
				  QString("Call forwarding"), stepMs);
	const QStringList told{"server refused", "as it was"};
	const QString text = readMainWindowUntil(home, told);
	QVERIFY2(showsWords(text, told), qPrintable(text));
	QVERIFY2(!showsWords(text, {"also ring"}) && !showsWords(text, {"Forward on"}), qPrintable(text));
}

QTEST_MAIN(TestLineServerIntegration)
#include "tst_lineserver_itest.moc"
