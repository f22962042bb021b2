// The diagnostics with the real program on an X server of its own: opened
// by --diagnostics, the network test run by a click and its summary read
// from the screen, then a report saved by a click, its ZIP checked with
// unzip and searched for the line's password.
#include "program_run.h"
#include "program_screen.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QProcess>
#include <QSettings>
#include <QtTest>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 60000;

/* The main window's X id; empty when it isn't shown. */
QString mainWindow()
{
	QProcess search;
	search.start("xdotool", {"search", "--onlyvisible", "--name", "^Sulvan Ilo$"});
	return search.waitForFinished(10000)
		       ? QString::fromUtf8(search.readAllStandardOutput()).section('\n', 0, 0).trimmed()
		       : QString();
}

/* A press of a mouse button (1: the first, 5: the wheel turned down) at
 * a point of the main window, given in its coordinates. */
bool pressIn(const QJsonArray &at, const QString &button = QStringLiteral("1"), int times = 1)
{
	const QString window = mainWindow();
	if (at.size() != 2 || window.isEmpty())
		return false;
	return QProcess::execute("xdotool", {"mousemove", "--window", window, QString::number(at[0].toInt()),
					     QString::number(at[1].toInt()), "click", "--repeat",
					     QString::number(times), button}) == 0;
}

QString findZip(const QString &under)
{
	QDirIterator it(under, {"svilo-rapport-*.zip"}, QDir::Files, QDirIterator::Subdirectories);
	return it.hasNext() ? it.next() : QString();
}

} // namespace

class TestDiagFlow : public QObject
{
	Q_OBJECT

private slots:
	void networkTestThenReport();
};

void TestDiagFlow::networkTestThenReport()
{
	QTemporaryDir userHome;
	ProgramHome home;
	home.setVariable("HOME", userHome.path());
	home.setVariable("LC_ALL", "en_CA.UTF-8");
	home.setVariable("LANG", "en_CA.UTF-8");
	/* A line whose password must never reach a report; over TCP to a
	 * port where nothing listens, its check is refused at once instead
	 * of waiting out the 32 s of an unanswered request over UDP. */
	{
		QSettings prefs(home.config() + "/sv-ilo.conf", QSettings::IniFormat);
		prefs.setValue("manual/account", QVariantMap{{"uri", "sip:alice@127.0.0.1:9"},
							     {"auth_user", "alice"},
							     {"password", "Zq8-secret-Kw"},
							     {"transport", "tcp"}});
	}
	Program program(home, {"--diagnostics"});
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe first-frame") == 1, startMs);
	QTRY_VERIFY_WITH_TIMEOUT(!home.lastProbe("diag-buttons").isEmpty(), startMs);
	/* A STUN server on loopback where nothing listens: no wait on the
	 * Internet. */
	QVERIFY(home.runCommand("core settings.set {\"key\":\"diag.stun_server\",\"value\":\"127.0.0.1:9\"}"));

	QVERIFY(pressIn(home.lastProbe("diag-buttons").value("network").toArray()));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("diag-buttons").value("steps").toInt() >= 2, stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(!home.lastProbe("diag-buttons").value("summary").toString().isEmpty(), stepMs);
	const QString summary = home.lastProbe("diag-buttons").value("summary").toString();
	/* The window as drawn: pictures until one shows the summary (the
	 * probe may report it before its frame). */
	const QStringList shown{summary.section(' ', 0, 1), "Public address"};
	const QString words = readMainWindowUntil(home, shown);
	QVERIFY2(showsWords(words, shown), qPrintable(summary + " / " + words));

	/* The report button is further down the page: the wheel brings it
	 * into the window. */
	QVERIFY(pressIn(home.lastProbe("diag-buttons").value("network").toArray(), "5", 20));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("diag-buttons").value("report").toArray().at(1).toInt() < 640,
				 stepMs);
	QVERIFY(pressIn(home.lastProbe("diag-buttons").value("report").toArray()));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("diag-buttons").value("reportState").toString(),
				  QString("saved"), stepMs);
	const QString zip = findZip(userHome.path());
	QVERIFY2(QRegularExpression("/svilo-rapport-\\d{8}-\\d{4}\\.zip$").match(zip).hasMatch(), qPrintable(zip));
	QProcess unzip;
	unzip.start("unzip", {"-t", zip});
	QVERIFY(unzip.waitForFinished(30000));
	QCOMPARE(unzip.exitCode(), 0);
	QVERIFY(QString::fromUtf8(unzip.readAllStandardOutput()).contains("info.json"));
	QProcess content;
	content.start("unzip", {"-p", zip});
	QVERIFY(content.waitForFinished(30000));
	const QByteArray all = content.readAllStandardOutput();
	QVERIFY(all.contains("\"network_test\""));
	QVERIFY(!all.contains("Zq8-secret-Kw"));
	const QString saved = readMainWindowUntil(home, {"Report saved"});
	QVERIFY2(showsWords(saved, {"Report saved"}), qPrintable(saved));
}

QTEST_GUILESS_MAIN(TestDiagFlow)
#include "tst_diag_flow_itest.moc"
