// The demo as the README shows it, in the real program on an X server of
// its own: scripts/demo-services.sh on ports of the test's own, a fresh
// home activated by the demo's service, then what a newcomer tries. The
// network test finds its STUN server and no blocked path; the quality
// test's call is never offered as a call on another phone; a forwarding
// code dialled on the keypad shows as the line's forward (the after-call
// panel offers no contact for it), a call to the forwarded line says who
// answers instead, and the forwarding dialog shows the forward and ends
// it by the same codes; Managed settings
// show the transport setting; "Take my call here" brings a call of the
// line's other phone here. The probe reports what shows, and
// pictures of the window are read back, in English and in French.
#include "demo_run.h"
#include "program_run.h"
#include "program_screen.h"
#include "sipp.h"

#include <QJsonArray>
#include <QProcess>
#include <QtTest>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 60000;

const QString title = QStringLiteral("Sulvan Ilo");

/* The main window's height; 0 when it isn't shown. */
int windowHeight()
{
	QProcess geometry;
	geometry.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Sulvan Ilo$",
				   "getwindowgeometry", "--shell", "%1"});
	if (!geometry.waitForFinished(stepMs))
		return 0;
	for (const QByteArray &line : geometry.readAllStandardOutput().split('\n'))
		if (line.startsWith("HEIGHT="))
			return line.mid(7).toInt();
	return 0;
}

/* Turns of the mouse wheel (button 5: down, 4: up) over the pages. */
bool wheel(const QString &button)
{
	return QProcess::execute("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Sulvan Ilo$",
					     "mousemove", "--window", "%1", "500", "300", "click",
					     "--repeat", "2", button}) == 0;
}

/* Turns the wheel over the page until the control that the probe of that
 * tag reports under key lies well inside the window, each turn waiting
 * for the control to have moved: whether it does. */
bool bringIntoView(const ProgramHome &home, const QString &tag, const QString &key)
{
	const int height = windowHeight();
	const auto y = [&] {
		const QJsonArray at = home.lastProbe(tag).value(key).toArray();
		return at.size() == 2 ? at[1].toInt() : -1;
	};
	for (int turn = 0; turn < 40 && height > 0; ++turn) {
		const int now = y();
		if (now >= 80 && now <= height - 80)
			return true;
		if (!wheel(now > height - 80 || now < 0 ? "5" : "4") ||
		    !QTest::qWaitFor([&] { return y() != now; }, stepMs))
			return false;
	}
	return false;
}

/* The end of the program's log, for a failure's message. */
QByteArray logEnd(const ProgramHome &home)
{
	return home.log().mid(qMax(0, home.log().size() - 30)).join('\n').toUtf8();
}

} // namespace

class TestDemoIntegration : public QObject
{
	Q_OBJECT

private slots:
	void asTheReadmeShowsIt_data();
	void asTheReadmeShowsIt();
	void keyTypedAsTheCodeIsClaimed();
	void takeMyCallHere();
};

void TestDemoIntegration::asTheReadmeShowsIt_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QString>("scheme");
	QTest::addColumn<QStringList>("summaries");
	QTest::addColumn<QStringList>("networkOk");
	QTest::addColumn<QString>("elsewhere");
	QTest::addColumn<QStringList>("forwarded");
	QTest::addColumn<QStringList>("noContact");
	QTest::addColumn<QStringList>("transport");
	/* The SIP server answers; whether its answer is slow (a warning) is
	 * the machine's load: every other step works. */
	QTest::newRow("English, light")
		<< "en" << "light" << QStringList{"All 7 checks passed", "Works, with 1 warning"}
		<< QStringList{"audio ports goes out", "direct"} << "another phone"
		<< QStringList{"forwarded", "extension 200", "confirmed by the server"}
		<< QStringList{"Add contact", "Who was this"}
		<< QStringList{"sip.transport", "tcp"};
	QTest::newRow("French, dark")
		<< "fr" << "dark" << QStringList{"Les 7 vérifications ont réussi", "Fonctionne, avec 1 avertissement"}
		<< QStringList{"ports audio sort bien", "directe"} << "autre téléphone"
		<< QStringList{"appels sont", "poste 200", "confirm", "par le serveur"}
		<< QStringList{"Ajouter un contact", "Qui était"}
		<< QStringList{"sip.transport", "tcp"};
}

void TestDemoIntegration::asTheReadmeShowsIt()
{
	QFETCH(QString, language);
	QFETCH(QString, scheme);
	QFETCH(QStringList, summaries);
	QFETCH(QStringList, networkOk);
	QFETCH(QString, elsewhere);
	QFETCH(QStringList, forwarded);
	QFETCH(QStringList, noContact);
	QFETCH(QStringList, transport);

	DemoComputer computer;
	QVERIFY(computer.started(language, scheme));
	ProgramHome &home = computer.home;

	/* Activation by the demo's key, typed while the code shows (the
	 * demo's service claims the code only after a while): both lines
	 * register. */
	QVERIFY(activateDemo(home, title, startMs));

	/* Settings › Open diagnostics, as a second start asks it. */
	Program(home, {"--diagnostics"}).process().waitForFinished(startMs);
	QTRY_VERIFY_WITH_TIMEOUT(!home.lastProbe("diag-buttons").isEmpty(), stepMs);

	/* The network test: the demo's STUN server answers, and nothing is
	 * told blocked. */
	QVERIFY(clickInWindow(title, home.lastProbe("diag-buttons").value("network")));
	QTRY_VERIFY_WITH_TIMEOUT(!home.lastProbe("diag-buttons").value("summary").toString().isEmpty(),
				 stepMs);
	const QString summary = home.lastProbe("diag-buttons").value("summary").toString();
	QVERIFY2(summaries.contains(summary), qPrintable(summary));
	const QString network = readMainWindowUntil(home, networkOk);
	QVERIFY2(showsWords(network, networkOk), qPrintable(network));
	/* The servers are named by their addresses: no name to look up. */
	for (const char *lookup : {"Name lookup", "solution du nom"})
		QVERIFY2(!network.contains(lookup, Qt::CaseInsensitive), qPrintable(network));

	/* The quality test's call: the server tells the line of it, and it
	 * is never offered as a call on another phone. */
	const int lamps = home.count(R"("ev":"dialog.state")");
	QVERIFY(bringIntoView(home, "diag-buttons", "quality"));
	QVERIFY2(clickUntil(
			 title, [&home] { return home.lastProbe("diag-buttons").value("quality"); },
			 [&home] { return home.count(R"("ev":"diag.call_test")") > 0; }, stepMs),
		 logEnd(home));
	QTRY_VERIFY2_WITH_TIMEOUT(home.count(R"("test":"call_test")") > 0, logEnd(home), stepMs);
	QTRY_VERIFY2_WITH_TIMEOUT(home.count(R"("ev":"dialog.state")") >= lamps + 2, logEnd(home), stepMs);
	QCOMPARE(home.count("probe call-elsewhere "), 0);
	const QString afterTest = readWholeShot(QImage(home.takePicture()));
	QVERIFY2(!afterTest.contains(elsewhere, Qt::CaseInsensitive), qPrintable(afterTest));

	/* Forwarding by the keypad's code: the line shows the forward, and
	 * the after-call panel offers no contact for the code. */
	QVERIFY(home.runCommand("dial **102#200"));
	QTRY_VERIFY2_WITH_TIMEOUT(home.lastProbe("after-call").value("number").toString() == "**102#200",
				  logEnd(home), stepMs);
	const QJsonObject panel = home.lastProbe("after-call");
	QVERIFY2(panel.value("contact").isNull(), qPrintable(QJsonDocument(panel).toJson()));
	QCOMPARE(panel.value("asking").toBool(), false);
	/* The pointer moving over the panel keeps it open while it is read. */
	const QJsonArray close = panel.value("close").toArray();
	QVERIFY(close.size() == 2);
	for (int dy : {60, 80})
		QVERIFY(QProcess::execute("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Sulvan Ilo$",
						      "mousemove", "--window", "%1", QString::number(close[0].toInt()),
						      QString::number(close[1].toInt() - dy)}) == 0);
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("after-call").value("touched").toBool(), stepMs);
	const QString ended = readMainWindowUntil(home, {"**102#200"});
	QVERIFY2(showsWords(ended, {"**102#200"}), qPrintable(ended));
	for (const QString &word : noContact)
		QVERIFY2(!ended.contains(word, Qt::CaseInsensitive), qPrintable(ended));
	QTRY_VERIFY2_WITH_TIMEOUT(home.lastProbe("forward-banner").value("text").toString().contains("200"),
				  logEnd(home), stepMs);

	/* Alice Martin called from the other line: Support answers, and the
	 * call says so, as the server tells it. */
	const QString forwardedLine = home.lastProbe("forward-banner").value("account").toString();
	QCOMPARE(forwardedLine, QString("prov:demo-1"));
	QVERIFY(home.runCommand("dial 101 prov:demo-2"));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("call-card").value("title").toString(), QString("Support"),
				  stepMs);
	QVERIFY(callCardSettled(home, stepMs));
	QVERIFY(clickInWindow(title, home.lastProbe("call-card").value("hangup")));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("after-call").value("number").toString(), QString("101"), stepMs);

	/* The panel closed, the bar has the window's width to itself. */
	QVERIFY(clickInWindow(title, home.lastProbe("after-call").value("close")));
	const QString banner = readMainWindowUntil(home, forwarded);
	QVERIFY2(showsWords(banner, forwarded), qPrintable(banner));

	/* The forwarding dialog (the bar's Change) shows the same forward,
	 * and "No forwarding" saved ends it by the codes too. */
	const QJsonObject bar = home.lastProbe("forward-banner");
	const QString account = bar.value("account").toString();
	const QString off = QString(R"("ev":"forward.state","account":"%1","supported":false,"mode":"off")")
				    .arg(account);
	const int offBefore = home.count(off);
	QVERIFY(clickInWindow(title, bar.value("change")));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("forward-dialog").value("account").toString(), account,
				  stepMs);
	QCOMPARE(home.lastProbe("forward-dialog").value("mode").toString(), QString("internal"));
	QVERIFY(clickUntil(
		title, [&home] { return home.lastProbe("forward-dialog").value("off"); },
		[&home] { return home.lastProbe("forward-dialog").value("mode").toString() == "off"; }, stepMs));
	QVERIFY(clickInWindow(title, home.lastProbe("forward-dialog").value("save")));
	QTRY_VERIFY2_WITH_TIMEOUT(home.count(off) > offBefore, logEnd(home), stepMs);

	/* Settings › Managed settings: the transport setting as the core
	 * holds it (the desktop's own "tcp": the demo provisions none; its
	 * lines name udp each), its row shown once the core's settings came;
	 * brought into the window with the wheel. */
	QVERIFY(clickInWindow(title, home.lastProbe("sms").value("settingsNav")));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("managed-settings").value("transport").toString(), QString("tcp"),
				  stepMs);
	QVERIFY(bringIntoView(home, "managed-settings", "at"));
	const QString row = readMainWindowUntil(home, transport, [&home] {
		return boxAround(home.lastProbe("managed-settings").value("at"), QSize(900, 40));
	});
	QVERIFY2(showsWords(row, transport), qPrintable(row));
}

/* The activation key typed while the demo's service claims the code
 * after its while: the computer is activated, and what the user goes on
 * typing (the rest of the key, then Return) acts on nothing, neither the
 * keypad's field nor a call, until the user moves the keys (Tab, then a
 * digit typed goes to the number). */
void TestDemoIntegration::keyTypedAsTheCodeIsClaimed()
{
	DemoComputer computer;
	QVERIFY(computer.started("fr", "dark"));
	ProgramHome &home = computer.home;
	const auto signin = [&home] { return home.lastProbe("setup-signin"); };
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe setup-choice ") > 0, startMs);
	QVERIFY(home.runCommand("chooseManaged"));
	QVERIFY(clickUntil(
		title, [&signin] { return signin().value("haveKey"); },
		[&signin] { return signin().value("key").isArray(); }, stepMs));
	QVERIFY(clickInWindow(title, signin().value("key")));
	QVERIFY(QProcess::execute("xdotool", {"type", "--delay", "20", "DEMO-KEY"}) == 0);
	QTRY_VERIFY_WITH_TIMEOUT(home.count(R"("state":"active")") > 0, 2 * stepMs);
	/* The activation screen gone; the keys on no control, the dialer
	 * need not say anything yet. */
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("setup").value("visible").toBool(true), false, stepMs);

	QVERIFY(QProcess::execute("xdotool", {"type", "--delay", "20", "--", "-0001"}) == 0);
	QVERIFY(QProcess::execute("xdotool", {"key", "Return"}) == 0);
	/* The keys moved (Tab): a digit typed now goes to the number, after
	 * every key that went before. */
	QVERIFY(keyInWindow(title, "Tab"));
	QVERIFY(QProcess::execute("xdotool", {"type", "5"}) == 0);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("dialer").value("text").toString(), QString("5"), stepMs);
	const QStringList typed = home.log().filter(" probe dialer ").filter("0001");
	QVERIFY2(typed.isEmpty(), qPrintable(typed.join('\n')));
	QCOMPARE(home.count(R"("ev":"call.state")"), 0);
}

QTEST_GUILESS_MAIN(TestDemoIntegration)
/* "Take my call here" with the demo's server, the line forwarded: a call
 * to the line, which Support takes, is never told as the line's; with
 * no call up on the line's other phone, the server says there is none to
 * take; with one (another phone of the line "alice" talking to Support),
 * the bar offers it, its button brings the call here and hangs it up on
 * the other phone, and once the call here ended the bar stays gone. */
void TestDemoIntegration::takeMyCallHere()
{
	DemoComputer computer;
	QVERIFY(computer.started("en", "light"));
	ProgramHome &home = computer.home;
	QVERIFY(activateDemo(home, title, startMs));
	const QString line = "prov:demo-1";
	QVERIFY(home.runCommand("dial **102#200 " + line));
	QTRY_VERIFY2_WITH_TIMEOUT(home.lastProbe("forward-banner").value("text").toString().contains("200"),
				  logEnd(home), stepMs);

	/* A call to the forwarded line (from another phone of the line
	 * "support") is Support's: the server tells the line of its end
	 * alone, never of a call up elsewhere. */
	const QString lineReport = QString("\"ev\":\"dialog.state\",\"account\":\"%1\",").arg(line);
	const int lineReports = home.count(lineReport);
	Sipp caller("call_uac_proxy_talk.xml", free_udp_port(),
		    {"-s", "alice", "-key", "caller", "support", "-key", "caller_name", "Support",
		     "-au", "support", "-ap", "support-secret", "-m", "1", "-mp", std::to_string(free_udp_port()),
		     "-rtp_echo"},
		    "127.0.0.1:" + std::to_string(computer.demo.sipPort()));
	QCOMPARE(caller.wait(std::chrono::milliseconds(stepMs)), 0);
	QTRY_VERIFY2_WITH_TIMEOUT(home.count(lineReport) > lineReports, logEnd(home), stepMs);
	QCOMPARE(home.count("\"direction\":\"recipient\",\"remote\":\"sip:support@"), 0);

	QVERIFY(home.runCommand("dial *11 " + line));
	const QString noneToTake = QStringLiteral("\"state\":\"ended\",\"reason\":\"480 No call to take\"");
	QTRY_VERIFY2_WITH_TIMEOUT(home.count(noneToTake) == 1, logEnd(home), stepMs);

	Sipp otherPhone("call_uac_proxy_taken.xml", free_udp_port(),
			{"-s", "200", "-key", "caller", "alice", "-key", "caller_name", "Alice Martin",
			 "-au", "alice", "-ap", "alice-secret", "-m", "1", "-mp", std::to_string(free_udp_port()),
			 "-rtp_echo"},
			"127.0.0.1:" + std::to_string(computer.demo.sipPort()));
	QTRY_VERIFY2_WITH_TIMEOUT(home.lastProbe("call-elsewhere").value("account").toString() == line,
				  logEnd(home), stepMs);
	const QString offered = readMainWindowUntil(home, {"another phone", "200"});
	QVERIFY2(showsWords(offered, {"another phone", "200"}), qPrintable(offered));

	const QString dialled = R"("peer":"sip:*11@127.0.0.1;transport=udp","on_hold")";
	const int tries = home.count(dialled);
	QVERIFY(clickUntil(
		title, [&home] { return home.lastProbe("call-elsewhere").value("take"); },
		[&] { return home.count(dialled) > tries; }, stepMs));
	QCOMPARE(otherPhone.wait(std::chrono::milliseconds(stepMs)), 0);
	const QString takenHere = QStringLiteral("\"state\":\"established\",\"reason\":\"sip:*11@");
	QTRY_VERIFY2_WITH_TIMEOUT(home.count(takenHere) == 1, logEnd(home), stepMs);

	/* The call here hung up: the server's next word on the line finds no
	 * call anywhere, and the bar does not come back. */
	QVERIFY(callCardSettled(home, stepMs));
	const QString lineState = QString(R"("ev":"dialog.state","account":"%1","supported":true,"calls":[])").arg(line);
	const int reports = home.count(lineState), states = home.count(dialled);
	QVERIFY(clickInWindow(title, home.lastProbe("call-card").value("hangup")));
	QTRY_VERIFY2_WITH_TIMEOUT(home.count(dialled) > states && home.count(lineState) > reports,
				  logEnd(home), stepMs);
	const QString after = readWholeShot(QImage(home.takePicture()));
	QVERIFY2(!after.contains("another phone", Qt::CaseInsensitive), qPrintable(after));
}

#include "tst_demo_itest.moc"
