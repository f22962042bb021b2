// "Turn off" on the forwarding bar while the after-call panel narrows the
// pages, in the real program with the demo's services, as the README tells
// it: the line "alice" forwarded to extension 200 (by the keypad's code,
// or in the forwarding dialog and then a call), the after-call panel left
// open past its own close with the pointer resting in the window (on the
// bar's button), then the click. The forward goes off by the codes, the
// program lives on, and the bar is gone from what the window draws; in
// English and in French, at the smallest window and at the screen's full
// width.
#include "demo_run.h"
#include "program_run.h"
#include "program_screen.h"

#include <QProcess>
#include <QtTest>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 60000;

const QString title = QStringLiteral("Sulvan Ilo");

/* Whether the program still runs, for a failure's message. */
QByteArray exitOf(Program &program)
{
	QProcess &p = program.process();
	return p.state() == QProcess::Running
		       ? QByteArray("running")
		       : QStringLiteral("ended: status %1, code %2").arg(p.exitStatus()).arg(p.exitCode()).toUtf8();
}

} // namespace

class TestForwardOffIntegration : public QObject
{
	Q_OBJECT

private slots:
	void turnOffBesideTheAfterCallPanel_data();
	void turnOffBesideTheAfterCallPanel();

private:
	/* Forwarding to extension 200 set in the dialog opened from the
	 * keypad page, then a call to Bob Tremblay (busy): its number. */
	QString forwardInDialogThenCall(const ProgramHome &home);
};

void TestForwardOffIntegration::turnOffBesideTheAfterCallPanel_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QSize>("size");
	QTest::addColumn<bool>("byDialog");
	QTest::addColumn<QStringList>("barWords");
	QTest::addColumn<QStringList>("pageWords");
	QTest::addColumn<QString>("forwardLink");

	const QSize smallest(760, 560), full(1280, 800);
	const QStringList en{"forwarded", "extension 200"}, fr{"renvoy", "poste 200"};
	const QStringList enPage{"Keypad"}, frPage{"Clavier"};
	const QString enLink("Call forwarding"), frLink("Renvoi d’appels");
	QTest::newRow("English, smallest, keypad code") << "en" << smallest << false << en << enPage << enLink;
	QTest::newRow("English, full width, dialog") << "en" << full << true << en << enPage << enLink;
	QTest::newRow("French, smallest, dialog") << "fr" << smallest << true << fr << frPage << frLink;
	QTest::newRow("French, full width, keypad code") << "fr" << full << false << fr << frPage << frLink;
}

QString TestForwardOffIntegration::forwardInDialogThenCall(const ProgramHome &home)
{
	const auto dialog = [&home](const char *key) { return home.lastProbe("forward-dialog").value(key); };
	if (!QTest::qWaitFor([&] { return home.lastProbe("dialer-forward").value("pos").isArray(); }, stepMs) ||
	    !clickUntil(title, [&] { return home.lastProbe("dialer-forward").value("pos"); },
			[&] { return dialog("internal").isArray(); }, stepMs) ||
	    !clickUntil(title, [&] { return dialog("internal"); },
			[&] { return dialog("mode").toString() == "internal" && dialog("extension").isArray(); },
			stepMs) ||
	    !clickInWindow(title, dialog("extension")) ||
	    QProcess::execute("xdotool", {"type", "--delay", "20", "200"}) != 0)
		return {};
	const int results = home.count(R"("ev":"forward.result")");
	if (!clickInWindow(title, dialog("save")) ||
	    !QTest::qWaitFor([&] { return home.count(R"("ev":"forward.result")") > results; }, stepMs) ||
	    !home.runCommand("dial 102"))
		return {};
	return QStringLiteral("102");
}

void TestForwardOffIntegration::turnOffBesideTheAfterCallPanel()
{
	QFETCH(QString, language);
	QFETCH(QSize, size);
	QFETCH(bool, byDialog);
	QFETCH(QStringList, barWords);
	QFETCH(QStringList, pageWords);
	QFETCH(QString, forwardLink);

	DemoComputer computer;
	QVERIFY(computer.started(language, "light"));
	ProgramHome &home = computer.home;
	QVERIFY(activateDemo(home, title, startMs));
	QVERIFY(onWindow(title, {"windowsize", "%1", QString::number(size.width()), QString::number(size.height())}));

	/* Forwarded, and the after-call panel of the last call open beside
	 * the pages. */
	QString number = QStringLiteral("**102#200");
	if (byDialog)
		number = forwardInDialogThenCall(home);
	else
		QVERIFY(home.runCommand("dial " + number));
	QVERIFY(!number.isEmpty());
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("after-call").value("number").toString(), number, stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("forward-banner").value("text").toString().contains("200"),
				 stepMs);
	const QString account = home.lastProbe("forward-banner").value("account").toString();
	QVERIFY(!account.isEmpty());

	/* The pointer rests on the bar's Turn off until the panel's own close
	 * is due: the pointer in the window alone holds it open. */
	QVERIFY(pointInWindow(title, home.lastProbe("forward-banner").value("off")));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("after-call").value("idleDue").toBool(), stepMs);
	QCOMPARE(home.lastProbe("after-call").value("number").toString(), number);
	QVERIFY(!home.lastProbe("after-call").value("touched").toBool());

	const QString off = QString(R"("ev":"forward.state","account":"%1","supported":false,"mode":"off")")
				    .arg(account);
	const int offBefore = home.count(off);
	QVERIFY(clickInWindow(title, home.lastProbe("forward-banner").value("off")));
	QTRY_VERIFY2_WITH_TIMEOUT(home.count(off) > offBefore, exitOf(*computer.program), stepMs);
	/* The bar stays under the pointer, saying the forward is off, until
	 * the pointer leaves it and the page that its going would move up
	 * (for the rail). */
	QVERIFY(onWindow(title, {"mousemove", "--window", "%1", "30", QString::number(size.height() - 8)}));

	/* Alive past the forward's end: a command carried out after it, the
	 * keypad's link no longer telling a forward, and the window drawn
	 * without the bar. */
	QVERIFY2(home.runCommand("clearMissedCalls"), exitOf(*computer.program));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("dialer-forward").value("text").toString(), forwardLink, stepMs);
	const QString shown = readPicturesUntil([&home] { return home.takePicture(); }, readWholeShot,
						[&](const QString &text) {
							return showsWords(text, pageWords) &&
							       !showsWords(text, {barWords[0]}) &&
							       !showsWords(text, {barWords[1]});
						});
	QVERIFY2(showsWords(shown, pageWords) && !showsWords(shown, {barWords[0]}) &&
			 !showsWords(shown, {barWords[1]}),
		 qPrintable(shown));
	QVERIFY2(computer.program->process().state() == QProcess::Running, exitOf(*computer.program));
}

QTEST_GUILESS_MAIN(TestForwardOffIntegration)
#include "tst_forwardoff_itest.moc"
