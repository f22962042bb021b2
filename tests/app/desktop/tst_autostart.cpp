// Start at login: the XDG autostart entry follows the core setting
// "ui.auto_start" (with a scripted core reporting the settings), and the
// AppImage's desktop integration.
#include "autostart.h"
#include "core_double.h"
#include "corebridge.h"
#include "scripted_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QtTest>

namespace {

/* The core's report of its settings: "ui.auto_start" at value, and the
 * theme (another key) at theme. */
void reportAutoStart(const QJsonValue &value, const QString &theme = QStringLiteral("system"))
{
	// Wraps a value as the settings event carries it: the value under "v", with a lock flag and a
	// source beside it.
	const auto entry = [](const QJsonValue &v) {
		return QJsonObject{{"v", v}, {"lock", false}, {"src", "user"}};
	};
	// Both keys go out in each report. A test can so change "ui.theme" alone and still deliver a
	// settings event, with "ui.auto_start" as it was.
	CoreDouble::deliver(QJsonObject{
		{"ev", "settings.changed"},
		{"settings", QJsonObject{{"ui.auto_start", entry(value)}, {"ui.theme", entry(theme)}}}});
}

// Counts the lines that contain the text, so a short text such as "start with the session" counts
// the "on" and the "off" lines, info and warn alike.
int logLinesWith(const QString &text)
{
	int n = 0;
	for (const QString &line : TestHome::logTexts())
		n += line.contains(text);
	return n;
}

// A file that can't be opened reads as empty, so a missing entry fails the check that follows
// instead of needing one of its own.
QByteArray readAll(const QString &path)
{
	QFile f(path);
	return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The tests reach the entry in two ways: connectSync() with reportAutoStart() goes through the
// core's settings event and is logged, while AutoStart::set() writes directly and logs nothing.
// APPIMAGE decides which program path the entry names, so changing it between two steps makes the
// entry on disk look like another program's.
class TestAutoStart : public ScriptedTest
{
	Q_OBJECT

private slots:
	void init();
	void nothingBeforeTheCoreReports();
	void onWritesOneEntryAndLogsIt();
	void offRemovesTheEntry();
	void offWhenAbsentIsQuiet();
	void entryOfAnotherProgramIsNotSet();
	void staleEntryMendedAtTheNextReport();
	void failedWriteTriedAgainAtTheNextReport();
	void execArgument_data();
	void execArgument();
	void ampersandPathIsEscapedAndRecognised();
	void appImageIntegration();

private:
	void connectSync(CoreBridge &core);
};

void TestAutoStart::init()
{
	ScriptedTest::init();
	// The entry's path is built from this variable, which keeps the tests out of the user's own
	// autostart folder.
	qputenv("XDG_CONFIG_HOME", (home_->path() + "/config").toLocal8Bit());
	// Some tests leave APPIMAGE set. Left over, it would end up in the Exec line of the next
	// test's entry.
	qunsetenv("APPIMAGE");
}

/* As the program follows it. */
void TestAutoStart::connectSync(CoreBridge &core)
{
	// Following is set up before the core starts, so that no report can pass unheard in between.
	followAutoStart(&core);
	QVERIFY(core.start());
}

void TestAutoStart::nothingBeforeTheCoreReports()
{
	CoreBridge core;
	// The core isn't started and has reported nothing. The sync must not take the unknown setting
	// for "off" and remove this entry.
	QVERIFY(AutoStart::set(true));
	syncAutoStart(&core);
	QVERIFY(QFile::exists(AutoStart::entry()));
	QCOMPARE(logLinesWith("start with the session"), 0);
}

void TestAutoStart::onWritesOneEntryAndLogsIt()
{
	CoreBridge core;
	connectSync(core);
	reportAutoStart(true);
	QVERIFY(AutoStart::isSet());
	QCOMPARE(AutoStart::entry(), home_->path() + "/config/autostart/com.sulvan.ilo.desktop");
	const QByteArray entry = readAll(AutoStart::entry());
	QVERIFY(entry.startsWith("[Desktop Entry]\n"));
	// The line feeds at both ends tie the match to one whole line: a TryExec line, or further
	// arguments after --minimized, would not match.
	QVERIFY(entry.contains("\nExec=" + AutoStart::program().toUtf8() + " --minimized\n"));
	QCOMPARE(logLinesWith("info start with the session on: " + AutoStart::entry()), 1);
	// The same report again finds the entry right, so the count of log lines stays at 1.
	reportAutoStart(true);
	QCOMPARE(logLinesWith("start with the session"), 1);
}

void TestAutoStart::offRemovesTheEntry()
{
	CoreBridge core;
	connectSync(core);
	reportAutoStart(true);
	reportAutoStart(false);
	QVERIFY(!QFile::exists(AutoStart::entry()));
	QCOMPARE(logLinesWith("info start with the session off: " + AutoStart::entry()), 1);
}

void TestAutoStart::offWhenAbsentIsQuiet()
{
	CoreBridge core;
	connectSync(core);
	reportAutoStart(false);
	QCOMPARE(logLinesWith("start with the session"), 0);
	// Removing an entry that isn't there counts as success.
	QVERIFY(AutoStart::set(false));
}

void TestAutoStart::entryOfAnotherProgramIsNotSet()
{
	qputenv("APPIMAGE", "/opt/old/Sulvan.AppImage");
	QVERIFY(AutoStart::set(true));
	qputenv("APPIMAGE", "/opt/new/Sulvan.AppImage");
	// The file still exists, but it names the old path: isSet() asks for an entry of this program,
	// not for just any entry.
	QVERIFY(!AutoStart::isSet());
	CoreBridge core;
	connectSync(core);
	reportAutoStart(true);
	QVERIFY(AutoStart::isSet());
	QVERIFY(readAll(AutoStart::entry()).contains("Exec=/opt/new/Sulvan.AppImage --minimized"));
}

/* An entry that another program path wrote while this one runs (an
 * older install's start) is written again at the next report of the
 * settings, whatever key it changed. */
void TestAutoStart::staleEntryMendedAtTheNextReport()
{
	CoreBridge core;
	connectSync(core);
	reportAutoStart(true);
	QVERIFY(AutoStart::isSet());

	qputenv("APPIMAGE", "/opt/old/Sulvan.AppImage");
	QVERIFY(AutoStart::set(true));
	// The program path is again the one that the first report wrote, so the file with the old path
	// no longer matches it.
	qunsetenv("APPIMAGE");
	QVERIFY(!AutoStart::isSet());

	// Only the theme differs from the first report ("system" to "dark"). A follower that waited
	// for a change of its own key would leave the stale entry.
	reportAutoStart(true, "dark");
	QVERIFY(AutoStart::isSet());
	// One line for the first write and one for the mending; the direct set() between them logs
	// nothing.
	QCOMPARE(logLinesWith("info start with the session on: " + AutoStart::entry()), 2);
}

/* A write that failed (a file stands where the entry's folder goes) is
 * tried again at the next report of the settings, whatever key it
 * changed, once the way is clear. */
void TestAutoStart::failedWriteTriedAgainAtTheNextReport()
{
	const QString folder = QFileInfo(AutoStart::entry()).absolutePath();
	// Only the parent is made, so that the blocker can take the autostart folder's own name as a
	// plain file.
	QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
	QFile blocker(folder);
	QVERIFY(blocker.open(QIODevice::WriteOnly));
	blocker.close();

	CoreBridge core;
	connectSync(core);
	reportAutoStart(true);
	QVERIFY(!AutoStart::isSet());
	QVERIFY(logLinesWith("warn start with the session on: " + AutoStart::entry() + " (failed)") > 0);

	QVERIFY(QFile::remove(folder));
	reportAutoStart(true, "dark");
	QVERIFY(AutoStart::isSet());
	// The failed try was logged as a warning, so the one success is the only info line.
	QCOMPARE(logLinesWith("info start with the session on: " + AutoStart::entry()), 1);
}

void TestAutoStart::execArgument_data()
{
	QTest::addColumn<QString>("path");
	QTest::addColumn<QString>("argument");

	QTest::newRow("plain") << "/opt/sv-ilo" << "/opt/sv-ilo";
	QTest::newRow("blank") << "/opt/Sulvan Ilo/sv-ilo" << "\"/opt/Sulvan Ilo/sv-ilo\"";
	QTest::newRow("ampersand") << "/opt/R&D/sv-ilo" << "\"/opt/R&D/sv-ilo\"";
	// The dollar and the quote each get two backslashes in the file: one from quoting the
	// argument, doubled because a desktop entry's string values escape the backslash itself.
	QTest::newRow("dollar and quote") << "/opt/a$b\"c" << "\"/opt/a\\\\$b\\\\\"c\"";
}

void TestAutoStart::execArgument()
{
	QFETCH(QString, path);
	QFETCH(QString, argument);
	QCOMPARE(AutoStart::execArgument(path), argument);
}

void TestAutoStart::ampersandPathIsEscapedAndRecognised()
{
	qputenv("APPIMAGE", "/opt/R&D/Sulvan Ilo.AppImage");
	CoreBridge core;
	connectSync(core);
	reportAutoStart(true);
	QVERIFY(readAll(AutoStart::entry())
			.contains("\nExec=\"/opt/R&D/Sulvan Ilo.AppImage\" --minimized\n"));
	// The entry holds the path in quotes, so isSet() has to compare it in its quoted form.
	// Otherwise the entry would look foreign, and the second report below would write and log
	// again.
	QVERIFY(AutoStart::isSet());
	reportAutoStart(true);
	QCOMPARE(logLinesWith("start with the session"), 1);
}

void TestAutoStart::appImageIntegration()
{
	const QString appDir = home_->path() + "/appdir";
	const QString data = home_->path() + "/share";
	QDir().mkpath(appDir + "/usr/share/icons/hicolor/48x48/apps");
	QDir().mkpath(appDir + "/usr/share/applications");
	QFile icon(appDir + "/usr/share/icons/hicolor/48x48/apps/sv-ilo.png");
	QVERIFY(icon.open(QIODevice::WriteOnly));
	icon.write("png");
	icon.close();
	QFile entry(appDir + "/usr/share/applications/sv-ilo.desktop");
	QVERIFY(entry.open(QIODevice::WriteOnly));
	// The blank line, the %u and the TryExec line are there to be kept: the comparison below
	// allows only the program in the Exec line to change.
	entry.write("[Desktop Entry]\nName=Sulvan Ilo\n\nExec=sv-ilo %u\nTryExec=sv-ilo\n");
	entry.close();
	qputenv("APPIMAGE", "/opt/Sulvan.AppImage");
	qputenv("APPDIR", appDir.toLocal8Bit());
	qputenv("XDG_DATA_HOME", data.toLocal8Bit());

	integrateAppImage();
	QCOMPARE(readAll(data + "/icons/hicolor/48x48/apps/sv-ilo.png"), QByteArray("png"));
	QCOMPARE(readAll(data + "/applications/com.sulvan.ilo.desktop"),
		 QByteArray("[Desktop Entry]\nName=Sulvan Ilo\n\nExec=/opt/Sulvan.AppImage %u\nTryExec=sv-ilo\n"));
	// Taken after the first integration. The second one finds the same files and must leave the
	// icon folder's time as it is.
	const QDateTime before = QFileInfo(data + "/icons/hicolor").lastModified();
	QVERIFY(!writeIfChanged(data + "/icons/hicolor/48x48/apps/sv-ilo.png", "png"));
	integrateAppImage();
	QCOMPARE(QFileInfo(data + "/icons/hicolor").lastModified(), before);
	// init() doesn't clear APPDIR, so it is taken away here.
	qunsetenv("APPDIR");
}

// Files, the environment and the log are all these tests touch, so an application without a GUI is
// enough and no display is needed.
QTEST_GUILESS_MAIN(TestAutoStart)
#include "tst_autostart.moc"
