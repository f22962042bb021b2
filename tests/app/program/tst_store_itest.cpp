// The real program on an X server of its own, with its core's data on a
// small disk of the test's own (a tmpfs in a private mount namespace,
// linked in as the core's folder): the disk filled to its last byte, a
// setting changed, the bar saying that the change is not saved; the disk
// freed, the bar gone and the toast saying it is saved again; the setting
// in the file that the next start reads. Then files of gigabytes in the
// place of the state files and the settings file: judged by their size,
// never read, so the program starts as it does without them, says why,
// and leaves them as they were (the settings file kept aside). A link in
// the place of the settings file is kept aside as it is, never read or
// written through, whether it was there at the start or put there while
// the program runs (a link or a FIFO, then a preference changed: the
// window answers, the link's target is untouched and the settings are
// written whole). Pictures of the window are read back at each step.
#include "desktop_services.h"
#include "program_run.h"
#include "program_screen.h"
#include "small_disk.h"
#include "test_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 30000;
/* The rail: 76 pixels along the left edge; the banners begin after it. */
constexpr int railWidth = 76;

/* Whether the top of the page column is the bar's red. */
bool barShown(const ProgramHome &home)
{
	const QImage shot(home.takePicture());
	if (shot.isNull())
		return false;
	const QColor c = shot.pixelColor(shot.width() - 8, 4);
	return c.red() > 150 && c.green() < 110 && c.blue() < 110;
}

QString bannerText(const ProgramHome &home)
{
	return home.lastProbe("store-banner").value("text").toString();
}

QString settingsFileOf(const ProgramHome &home)
{
	return home.config() + "/sv-ilo.conf";
}

/* A file of the user's outside the program's folders; its folder is
 * made. */
QString elsewhereOf(const ProgramHome &home)
{
	const QString path = QFileInfo(home.logs()).path() + "/elsewhere.conf";
	QDir().mkpath(QFileInfo(path).path());
	return path;
}

} // namespace

class TestStoreFlow : public QObject
{
	Q_OBJECT

private slots:
	void aFullDiskIsSaidAndNothingIsLost();
	void filesOfGigabytesAreNotRead();
	void aLinkInPlaceOfTheSettingsFileIsNotFollowed();
	void aSettingsFileSwappedWhileRunningIsNotFollowed_data();
	void aSettingsFileSwappedWhileRunningIsNotFollowed();
};

void TestStoreFlow::aFullDiskIsSaidAndNothingIsLost()
{
	SmallDisk disk("1m");
	if (!disk.ok())
		QSKIP("no mount namespace here (needs root or user namespaces, and unshare)");
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home;
	home.setVariable("LANG", "en_CA.UTF-8");
	const QString coreDir = QFileInfo(home.logs()).path() + "/core";
	QVERIFY(QDir().mkpath(QFileInfo(coreDir).path()));
	QVERIFY(QFile::link(QString::fromStdString(disk.path()), coreDir));
	const QString value = "stun.kept.example:3478";
	{
		Program program(home, {});
		QTRY_VERIFY_WITH_TIMEOUT(home.count("probe first-frame") == 1, startMs);
		QTRY_VERIFY_WITH_TIMEOUT(home.count("probe sms {") > 0, startMs);
		QVERIFY(!barShown(home));

		QCOMPARE(disk.fill(), 0);
		QVERIFY(home.runCommand("core settings.set {\"key\":\"diag.stun_server\",\"value\":\"" +
					value + "\"}"));
		QTRY_VERIFY_WITH_TIMEOUT(bannerText(home).startsWith("Your changes aren't saved: the disk is full ("),
					 stepMs);
		QVERIFY2(bannerText(home).contains("settings-user.json"), qPrintable(bannerText(home)));
		QVERIFY(barShown(home));
		const QString words = readMainWindowUntil(home, {"changes", "saved", "disk", "full", "trying"},
							  QRect(railWidth, 0, 1040 - railWidth, 48));
		QVERIFY2(showsWords(words, {"changes", "saved", "disk", "full", "trying"}), qPrintable(words));

		disk.free();
		QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("toast").value("text").toString(),
					  QString("Your changes are saved again."), stepMs);
		QTRY_VERIFY_WITH_TIMEOUT(!barShown(home), stepMs);
	}
	QFile settings(coreDir + "/settings-user.json");
	QVERIFY(settings.open(QIODevice::ReadOnly));
	QVERIFY(settings.readAll().contains(value.toUtf8()));
}

void TestStoreFlow::filesOfGigabytesAreNotRead()
{
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home;
	home.setVariable("LANG", "en_CA.UTF-8");
	const QString data = QFileInfo(home.logs()).path();
	QVERIFY(QDir().mkpath(data + "/core"));
	const QString settingsFile = settingsFileOf(home);
	const QStringList huge = {data + "/core/contacts.json", data + "/core/settings-user.json",
				  data + "/history.json", settingsFile};
	const qint64 size = qint64(2) << 30;
	for (const QString &path : huge) {
		QFile f(path);
		QVERIFY(f.open(QIODevice::ReadWrite));
		if (f.size() == 0)
			QVERIFY(f.write("{}") == 2);
		QVERIFY(f.resize(size));
	}

	Program program(home, {});
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe first-frame") == 1, startMs);
	QTRY_VERIFY_WITH_TIMEOUT(bannerText(home).contains("it is too large"), startMs);
	const QString words = readMainWindowUntil(home, {"read", "too", "large"}, QRect());
	QVERIFY2(showsWords(words, {"read", "too", "large"}), qPrintable(words));

	/* Each left whole: the state files in their places, the settings
	 * file beside its own. */
	for (const QString &path : huge.mid(0, 3))
		QCOMPARE(QFileInfo(path).size(), size);
	const QStringList aside = QDir(home.config()).entryList({"sv-ilo.conf.unreadable-*"});
	QCOMPARE(aside.size(), 1);
	QCOMPARE(QFileInfo(home.config() + "/" + aside.first()).size(), size);
	QVERIFY(QFileInfo(settingsFile).size() < size);
	QTRY_VERIFY_WITH_TIMEOUT(home.count("sv-ilo.conf is larger than a state file may be") == 1, stepMs);
}

/* The settings file made a link to a file of the user's elsewhere: the
 * program starts without it, says so, and neither reads nor writes that
 * file; the link is kept aside as it was, and whatever the program writes
 * of its settings goes to a file of its own in its place. */
void TestStoreFlow::aLinkInPlaceOfTheSettingsFileIsNotFollowed()
{
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home;
	home.setVariable("LANG", "en_CA.UTF-8");
	const QString settingsFile = settingsFileOf(home);
	const QString elsewhere = elsewhereOf(home);
	QVERIFY(QFile::rename(settingsFile, elsewhere));
	QVERIFY(QFile::link(elsewhere, settingsFile));
	QFile target(elsewhere);
	QVERIFY(target.open(QIODevice::ReadOnly));
	const QByteArray before = target.readAll();
	target.close();
	const QDateTime changed = QFileInfo(elsewhere).lastModified();

	{
		Program program(home, {});
		QTRY_VERIFY_WITH_TIMEOUT(home.count("probe first-frame") == 1, startMs);
		QTRY_VERIFY_WITH_TIMEOUT(home.count("sv-ilo.conf is a link: kept as") == 1, stepMs);
	}

	QVERIFY(target.open(QIODevice::ReadOnly));
	QCOMPARE(target.readAll(), before);
	QCOMPARE(QFileInfo(elsewhere).lastModified(), changed);
	const QStringList aside = QDir(home.config()).entryList({"sv-ilo.conf.unreadable-*"}, QDir::Files | QDir::System);
	QCOMPARE(aside.size(), 1);
	QCOMPARE(QFileInfo(home.config() + "/" + aside.first()).symLinkTarget(), elsewhere);
	QVERIFY(!QFileInfo(settingsFile).isSymLink());
}

namespace {

/* At its end, lets go of a program that waits to open the FIFO at path
 * (a program that opens it for reading waits for a writer): a reader and
 * writer at once, which never waits, comes and goes. */
struct FifoRelease {
	const QString path;
	~FifoRelease()
	{
		struct stat st;
		const QByteArray name = QFile::encodeName(path);
		if (lstat(name.constData(), &st) != 0 || !S_ISFIFO(st.st_mode))
			return;
		const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
		if (fd >= 0)
			::close(fd);
	}
};

} // namespace

void TestStoreFlow::aSettingsFileSwappedWhileRunningIsNotFollowed_data()
{
	QTest::addColumn<QString>("what");
	QTest::addColumn<QString>("says");
	QTest::newRow("a link") << "link" << "sv-ilo.conf is a link: kept as";
	QTest::newRow("a FIFO") << "fifo" << "sv-ilo.conf is not a file that can be read";
}

/* The settings file replaced while the program runs, then managed set-up
 * chosen (which stores the mode): the program neither writes through the
 * link nor waits on the FIFO; it keeps the thing aside, says so, and
 * writes its settings whole in its place, its window answering. */
void TestStoreFlow::aSettingsFileSwappedWhileRunningIsNotFollowed()
{
	QFETCH(QString, what);
	QFETCH(QString, says);
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home;
	home.setVariable("LANG", "en_CA.UTF-8");
	const QString settingsFile = settingsFileOf(home);
	const QString elsewhere = elsewhereOf(home);
	const QByteArray other = "[General]\nother=1\n";
	QVERIFY(writeFile(elsewhere, other));

	QStringList keys;
	{
		Program program(home, {});
		QTRY_VERIFY_WITH_TIMEOUT(home.count("probe first-frame") == 1, startMs);
		keys = QSettings(settingsFile, QSettings::IniFormat).allKeys();
		QVERIFY2(keys.contains("mode") && keys.contains("audio/assistant_offered"), qPrintable(keys.join(' ')));
		QVERIFY(QFile::remove(settingsFile));
		if (what == "link")
			QVERIFY(QFile::link(elsewhere, settingsFile));
		else
			QCOMPARE(mkfifo(QFile::encodeName(settingsFile).constData(), 0600), 0);
		const FifoRelease release{settingsFile};

		QVERIFY(home.runCommand("chooseManaged"));
		QTRY_VERIFY_WITH_TIMEOUT(home.count(says) == 1, stepMs);
		QVERIFY(!home.takePicture().isEmpty());
	}

	QCOMPARE(contentOf(elsewhere), other);
	const QSettings written(settingsFile, QSettings::IniFormat);
	QVERIFY(!QFileInfo(settingsFile).isSymLink());
	QCOMPARE(written.value("mode"), QVariant("managed"));
	QCOMPARE(written.value("audio/assistant_offered"), QVariant("true"));
	for (const QString &key : std::as_const(keys))
		QVERIFY2(written.contains(key), qPrintable(key));
	QVERIFY(!written.contains("other"));
	const QStringList aside = QDir(home.config()).entryList({"sv-ilo.conf.unreadable-*"}, QDir::AllEntries | QDir::System);
	QCOMPARE(aside.size(), 1);
	const QString kept = home.config() + "/" + aside.first();
	struct stat st;
	QCOMPARE(lstat(QFile::encodeName(kept).constData(), &st), 0);
	if (what == "link")
		QCOMPARE(QFileInfo(kept).symLinkTarget(), elsewhere);
	else
		QVERIFY(S_ISFIFO(st.st_mode));
}

QTEST_MAIN(TestStoreFlow)
#include "tst_store_itest.moc"
