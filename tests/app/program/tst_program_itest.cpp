// The real program, as a person starts it: on an X server of its own
// (Xvfb) inside a private session bus that carries the tests' own desktop
// services (notifications and the portal). Checks the hand-over of a
// second start, the window's colours in pictures taken through the
// automation hook (a few points, not whole images), the live change of
// the desktop's scheme, notifications and racing first starts.
#include "desktop_services.h"
#include "instancechannel.h"
#include "program_run.h"

#include <QFile>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtTest>

namespace {

constexpr int startMs = 60000;

QColor at(const QString &file, int x, int y)
{
	return QImage(file).pixelColor(x, y);
}

} // namespace

class TestProgramIntegration : public QObject
{
	Q_OBJECT

private slots:
	void secondStartHandsOver_data();
	void secondStartHandsOver();
	void windowThemeAndHandOver();
	void racingFirstStartsKeepOneInstance();
};

void TestProgramIntegration::secondStartHandsOver_data()
{
	QTest::addColumn<QStringList>("args");
	QTest::addColumn<QByteArray>("line");

	QTest::newRow("number") << QStringList{"123"} << QByteArray("dial 123\n");
	QTest::newRow("diagnostics and a number") << QStringList{"--diagnostics", "123"}
						  << QByteArray("diagnostics\n");
	QTest::newRow("minimized") << QStringList{"--minimized"} << QByteArray("raise\n");
}

void TestProgramIntegration::secondStartHandsOver()
{
	QFETCH(QStringList, args);
	QFETCH(QByteArray, line);
	ProgramHome home;
	/* The test plays the running instance. */
	QLocalServer running;
	QVERIFY(running.listen(home.instanceName()));
	Program second(home, args, "offscreen");
	QVERIFY(running.waitForNewConnection(startMs));
	/* The second start hands its line over and ends. How fast is a
	 * benchmark's figure (bench_program). */
	QLocalSocket *socket = running.nextPendingConnection();
	QByteArray got;
	while (!got.endsWith('\n') && socket->waitForReadyRead(startMs))
		got += socket->readAll();
	QCOMPARE(got, line);
	QVERIFY(second.process().waitForFinished(startMs));
	QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
	QCOMPARE(second.process().exitCode(), 0);
	QVERIFY(!QFile::exists(home.logs() + "/svilo.log"));
}

void TestProgramIntegration::windowThemeAndHandOver()
{
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	QVERIFY(desktop.tell("scheme 1"));
	ProgramHome home;
	Program first(home, {});
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe first-frame") == 1, startMs);
	QTRY_VERIFY_WITH_TIMEOUT(home.count("\"ev\":\"core.ready\"") == 1, startMs);
	QCOMPARE(home.count("probe line-dot"), 1);
	QTRY_VERIFY(home.count("probe sms {") > 0);

	/* Dark from the portal: rail and page in the dark set's colours. */
	QString shot = home.takePicture();
	QVERIFY(!shot.isEmpty());
	QCOMPARE(at(shot, 38, 400).name(), QString("#0b1422"));
	QCOMPARE(at(shot, 500, 600).name(), QString("#10161f"));

	/* The desktop turns light: followed live. */
	QVERIFY(desktop.tell("scheme 2"));
	QTRY_COMPARE_WITH_TIMEOUT(at(home.takePicture(), 38, 400).name(), QString("#162d50"), startMs);
	shot = home.takePicture();
	QVERIFY(!shot.isEmpty());
	QCOMPARE(at(shot, 38, 400).name(), QString("#162d50"));
	QCOMPARE(at(shot, 500, 600).name(), QString("#f5f7fa"));

	/* A second start with a number hands it over and raises the window
	 * once. */
	const int raisesBefore = home.count("info raise: visible=");
	Program second(home, {"123"}, "offscreen");
	QVERIFY(second.process().waitForFinished(20000));
	QCOMPARE(second.process().exitCode(), 0);
	QTRY_COMPARE(home.count("info raise: visible="), raisesBefore + 1);

	/* A chat message goes to the desktop's notification service; a click
	 * on it raises the window at the messages page. */
	QVERIFY(home.runCommand("chatArrived Ann Hello"));
	QTRY_VERIFY_WITH_TIMEOUT(!desktop.notifications().isEmpty(), 20000);
	QCOMPARE(desktop.notifications().constFirst(), QString("1\tAnn\tHello\t10000"));
	QVERIFY(desktop.tell("click 1"));
	QTRY_COMPARE(home.count("info raise: visible="), raisesBefore + 2);
}

void TestProgramIntegration::racingFirstStartsKeepOneInstance()
{
	ProgramHome home;
	Program a(home, {}, "offscreen");
	Program b(home, {}, "offscreen");
	/* One of them hands over ("raise") and ends; the other runs on and
	 * still holds the name. */
	QTRY_VERIFY_WITH_TIMEOUT(a.process().state() == QProcess::NotRunning ||
					 b.process().state() == QProcess::NotRunning,
				 startMs);
	QProcess &ended = a.process().state() == QProcess::NotRunning ? a.process() : b.process();
	QProcess &running = &ended == &a.process() ? b.process() : a.process();
	QCOMPARE(ended.exitCode(), 0);
	/* The one running serves the name: a hand-over reaches it, and it
	 * still runs after answering. */
	QCOMPARE(handToRunningInstance(home.instanceName(), "raise\n"), HandOver::Accepted);
	QCOMPARE(running.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestProgramIntegration)
#include "tst_program_itest.moc"
