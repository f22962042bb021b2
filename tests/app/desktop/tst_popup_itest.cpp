// The real incoming-call popup process (the program started with
// "--incoming-popup") on an X server: its "ready" line and its answers as
// they are written, the end of its input ending it, a settings file too
// large kept aside unread, lines of megabytes passed over as they arrive
// (its memory bounded, its window answering), and the launcher driving
// it.
#include "incomingpopup.h"
#include "proc_status.h"
#include "svilo_store_words.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

class TestPopupIntegration : public QObject
{
	Q_OBJECT

private slots:
	void closedInputReadyThenExit();
	void aSettingsFileTooLargeIsKeptAsideUnread();
	void linesArriveAsWritten();
	void longLinesArePassedOver_data();
	void longLinesArePassedOver();
	void launcherDrivesTheRealPopup();
};

void TestPopupIntegration::closedInputReadyThenExit()
{
	QProcess popup;
	popup.start(QStringLiteral(SVILO_PROGRAM), {"--incoming-popup"});
	QVERIFY(popup.waitForStarted(10000));
	popup.closeWriteChannel();
	QVERIFY(popup.waitForFinished(30000));
	QCOMPARE(popup.exitStatus(), QProcess::NormalExit);
	QCOMPARE(popup.exitCode(), 0);
	QCOMPARE(popup.readAllStandardOutput(), QByteArray("{\"ready\":true}\n"));
}

/* The popup's own settings file (in the runtime folder) larger than a
 * state file may be: judged by its size, kept aside as it is and never
 * read; the popup starts as it does without it, and says so. */
void TestPopupIntegration::aSettingsFileTooLargeIsKeptAsideUnread()
{
	QTemporaryDir runtime;
	QVERIFY(runtime.isValid());
	const QString settingsFile = runtime.filePath("sv-ilo-popup.conf");
	const qint64 size = SVILO_STATE_FILE_MAX + 1;
	QFile file(settingsFile);
	QVERIFY(file.open(QIODevice::WriteOnly) && file.write("[General]\nui%2Ftheme=dark\n") > 0);
	QVERIFY(file.resize(size));
	file.close();

	QProcess popup;
	QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
	env.insert("XDG_RUNTIME_DIR", runtime.path());
	popup.setProcessEnvironment(env);
	popup.start(QStringLiteral(SVILO_PROGRAM), {"--incoming-popup"});
	QVERIFY(popup.waitForStarted(10000));
	popup.closeWriteChannel();
	QVERIFY(popup.waitForFinished(30000));
	QCOMPARE(popup.exitCode(), 0);
	QCOMPARE(popup.readAllStandardOutput(), QByteArray("{\"ready\":true}\n"));

	const QStringList aside = QDir(runtime.path()).entryList({"sv-ilo-popup.conf.unreadable-*"});
	QCOMPARE(aside.size(), 1);
	QCOMPARE(QFileInfo(runtime.filePath(aside.first())).size(), size);
	const QString said = QString::fromUtf8(popup.readAllStandardError());
	QVERIFY2(said.contains(settingsFile + " is larger than a state file may be: kept as"), qPrintable(said));
}

namespace {

/* Only a hung popup misses these. */
constexpr int lineMs = 60000;

/* Whether a window of that title shows on the X server. */
bool windowShows(const QString &title)
{
	return QProcess::execute("xdotool", {"search", "--onlyvisible", "--name", '^' + title + '$'}) == 0;
}

/* The next line the popup writes, while its input stays open; empty when
 * none comes. */
QByteArray nextLine(QProcess &popup)
{
	QDeadlineTimer deadline(lineMs);
	while (!popup.canReadLine() && !deadline.hasExpired())
		popup.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
	return popup.canReadLine() ? popup.readLine() : QByteArray();
}

/* The middle of the Answer button (filled in the light set's success
 * green) as the screen draws it; a null point while it isn't drawn. */
QPoint answerOnScreen()
{
	const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
		QImage::Format_RGB32);
	const QRgb green = qRgb(0x2a, 0x8f, 0x54);
	qint64 sx = 0, sy = 0, n = 0;
	for (int y = 0; y < shot.height(); y++)
		for (int x = 0; x < shot.width(); x++)
			if (reinterpret_cast<const QRgb *>(shot.constScanLine(y))[x] == green) {
				sx += x;
				sy += y;
				n++;
			}
	return n < 100 ? QPoint() : QPoint(int(sx / n), int(sy / n));
}

} // namespace

/* With both pipes open, "ready" comes before anything is sent, and an
 * answer as soon as Answer is pressed: the launcher reads each line as
 * it is written, not when the popup ends. */
void TestPopupIntegration::linesArriveAsWritten()
{
	QProcess popup;
	popup.start(QStringLiteral(SVILO_PROGRAM), {"--incoming-popup"});
	QVERIFY(popup.waitForStarted(10000));
	QCOMPARE(nextLine(popup), QByteArray("{\"ready\":true}\n"));

	popup.write(R"({"show":{"call":"c7","display":"Ann Lee","number":"5145550100",)"
		    R"("place":"","keys":"","mode":"window_center","lang":"en","dark":false}})"
		    "\n");
	QPoint answer;
	QTRY_VERIFY_WITH_TIMEOUT(!(answer = answerOnScreen()).isNull(), lineMs);
	QCOMPARE(QProcess::execute("xdotool", {"mousemove", QString::number(answer.x()),
					       QString::number(answer.y()), "click", "1"}),
		 0);
	QCOMPARE(nextLine(popup), QByteArray("{\"answer\":\"c7\"}\n"));
	QCOMPARE(popup.state(), QProcess::Running);
	QTRY_VERIFY_WITH_TIMEOUT(!windowShows("Incoming call"), lineMs);

	popup.closeWriteChannel();
	QVERIFY(popup.waitForFinished(lineMs));
	QCOMPARE(popup.exitCode(), 0);
	QCOMPARE(popup.readAll(), QByteArray());
}

/* A call's line as the launcher writes it, with that display name. */
QByteArray showLine(const QByteArray &call, const QByteArray &display)
{
	return R"({"show":{"call":")" + call + R"(","display":")" + display +
	       R"(","number":"5145550100","place":"","keys":"","mode":"window_center","lang":"en","dark":false}})"
	       "\n";
}

void TestPopupIntegration::longLinesArePassedOver_data()
{
	QTest::addColumn<qint64>("size");
	QTest::newRow("1 MB") << qint64(1);
	QTest::newRow("10 MB") << qint64(10);
	QTest::newRow("40 MB") << qint64(40);
}

/* A display name of megabytes (a fault of the program) between two calls
 * of usual size: the popup passes over its line as it arrives, says so,
 * and shows the next call; its peak memory grows by far less than the
 * line (a popup that took the line whole grows by tens of bytes per
 * byte of it). The first call shows the window once before the peak is
 * taken, so that what showing a window costs is not counted. */
void TestPopupIntegration::longLinesArePassedOver()
{
	QFETCH(qint64, size);
	constexpr long growthKb = 32 * 1024;
	QProcess popup;
	popup.start(QStringLiteral(SVILO_PROGRAM), {"--incoming-popup"});
	QVERIFY(popup.waitForStarted(10000));
	QCOMPARE(nextLine(popup), QByteArray("{\"ready\":true}\n"));
	popup.write(showLine("c1", "Ann Lee"));
	QTRY_VERIFY_WITH_TIMEOUT(windowShows("Incoming call"), lineMs);
	popup.write(R"({"close":"c1"})" "\n");
	QTRY_VERIFY_WITH_TIMEOUT(!windowShows("Incoming call"), lineMs);
	const long before = statusKb(popup.processId(), "VmHWM:");
	QVERIFY(before > 0);

	popup.write(showLine("c2", QByteArray(size << 20, 'a')));
	popup.write(showLine("c3", "Bob"));
	QTRY_VERIFY_WITH_TIMEOUT(windowShows("Incoming call"), 2 * lineMs);
	const long after = statusKb(popup.processId(), "VmHWM:");
	QVERIFY2(after - before < growthKb,
		 qPrintable(QStringLiteral("peak %1 kB, then %2 kB").arg(before).arg(after)));
	QByteArray said;
	QTRY_VERIFY_WITH_TIMEOUT((said += popup.readAllStandardError()).contains("bytes from the program skipped"),
				 lineMs);

	popup.closeWriteChannel();
	QVERIFY(popup.waitForFinished(lineMs));
	QCOMPARE(popup.exitCode(), 0);
}

/* A show, a close and a second show go to the one popup; the popup stays
 * up (no end counted) until the launcher goes, and then quits. The
 * launcher gives a popup half a second to quit at the end of its input:
 * the test lets it come up and show the second call first (a loaded
 * machine can take seconds to start it, and it reads its input only
 * once up). */
void TestPopupIntegration::launcherDrivesTheRealPopup()
{
	int ended = -1;
	{
		IncomingPopup popup(QStringLiteral(SVILO_PROGRAM), true);
		popup.show("c1", "Ann Lee", "5145550100", "Montréal, QC", "", "window_center", "fr", true);
		popup.close("c1");
		popup.show("c2", "Bob", "5145550101", "", "", "window_corner", "en", false);
		QProcess *process = popup.findChild<QProcess *>();
		QVERIFY(process);
		QVERIFY(process->waitForStarted(10000));
		QTRY_VERIFY_WITH_TIMEOUT(windowShows("Incoming call"), 30000);
		QCOMPARE(process->state(), QProcess::Running);
		QVERIFY(popup.available());
		connect(process, &QProcess::finished, this,
			[&ended](int code, QProcess::ExitStatus status) {
				ended = status == QProcess::NormalExit ? code : 99;
			});
	}
	QCOMPARE(ended, 0);
}

QTEST_MAIN(TestPopupIntegration)
#include "tst_popup_itest.moc"
