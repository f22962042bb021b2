// The real incoming-call popup process (the program started with
// "--incoming-popup") on an X server: its "ready" line, the end of its
// input ending it, and the launcher driving it.
#include "incomingpopup.h"

#include <QProcess>
#include <QtTest>

class TestPopupIntegration : public QObject
{
	Q_OBJECT

private slots:
	void closedInputReadyThenExit();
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

namespace {

/* Whether a window of that title shows on the X server. */
bool windowShows(const QString &title)
{
	return QProcess::execute("xdotool", {"search", "--onlyvisible", "--name", '^' + title + '$'}) == 0;
}

} // namespace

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
