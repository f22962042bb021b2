// The files of messages, on real files and folders made here: what a send
// keeps, the chat limits, what the composer may stage and where its picker
// opens, which links may be shown, what opening a file does, and sizes as
// the screens write them.
#include "attachmentfiles.h"
#include "attachmentopen.h"
#include "catalogues.h"
#include "filesize.h"
#include "picturefiles.h"
#include "picturehosts.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

#include <sys/stat.h>

// Qt Test calls init() before each test function and each data row, so every row starts with an
// empty folder. A slot ending in _data fills the table for the test it is named after. The tests
// work on paths from file() and compare what the tested functions return, without a window or a
// service.
class TestAttachments : public QObject
{
	Q_OBJECT

private slots:
	void init();
	void sendableFiles();
	void chatLimits_data();
	void chatLimits();
	void refusalsInFrench();
	void attachable();
	void attachFolder();
	void attachmentUrl_data();
	void attachmentUrl();
	void picturesLoadByThemselvesFromTheService_data();
	void picturesLoadByThemselvesFromTheService();
	void openPlan_data();
	void openPlan();
	void deniedNames_data();
	void deniedNames();
	void openWritesTheHookFile();
	void formatSize_data();
	void formatSize();

private:
	QString file(const QString &name, qint64 size = 1000);

	// Held by pointer so that init() can replace it; replacing it also deletes the folder of the
	// test before.
	std::unique_ptr<QTemporaryDir> dir_;
};

// The variable is cleared because openWritesTheHookFile() sets it for the whole process, and
// nothing else would take it back before the next test.
void TestAttachments::init()
{
	dir_ = std::make_unique<QTemporaryDir>();
	qunsetenv("SVILO_OPEN_URL_FILE");
}

/* A real file of the given size (sparse: large ones cost no disk). */
QString TestAttachments::file(const QString &name, qint64 size)
{
	const QString path = dir_->filePath(name);
	// Lets a name carry folders of its own, such as "inbox/report.pdf".
	QDir().mkpath(QFileInfo(path).absolutePath());
	QFile f(path);
	// The content doesn't matter to these tests, only that the file exists with this size. A
	// failure just warns; the test's own comparison then shows it.
	if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
		qWarning("can't make %s", qPrintable(path));
	return path;
}

// Four of the fourteen entries are kept, in the order given. URL values, URL text and plain paths
// all end as plain paths, and the kept path with dot-dot comes back as it was written, not
// shortened.
void TestAttachments::sendableFiles()
{
	const QString photo = file("photo.jpg");
	// The signs #, % and ? have a meaning in a URL, so the path survives the trip through URL text
	// only when they are encoded and decoded as a pair.
	const QString odd = file("odd #1 100% été?.pdf");
	const QString spaced = file("with space.txt");
	const QString folder = dir_->filePath("sub");
	// Needed for the dot-dot entry too: "sub/../photo.jpg" leads to the photo only while "sub"
	// exists.
	QDir().mkpath(folder);
	const QString fifo = dir_->filePath("pipe.jpg");
	// The picture suffix makes sure that the name can't rule the pipe out, only its kind. Opening
	// a pipe to read would wait for a writer, and a send would hang there.
	QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

	const QVariantList entries = {
		QUrl::fromLocalFile(photo),                      /* a URL value */
		QUrl::fromLocalFile(odd).toString(),              /* its text */
		spaced,                                           /* a plain path */
		QUrl::fromLocalFile(folder),                      /* a folder */
		QUrl::fromLocalFile(dir_->filePath("gone.png")), /* missing */
		"https://example.com/photo.jpg",                  /* a web link */
		dir_->path() + "/sub/../photo.jpg",               /* dot-dot to a file */
		dir_->path() + "/photo.jpg\r\n",                  /* a line break after it */
		fifo,                                             /* a pipe */
		QUrl::fromLocalFile(fifo),
		"/dev/null",                                      /* a device */
		dir_->path() + "/" + QString(500, 'n') + ".jpg",  /* a name too long */
		QString(),
		QVariant(),
	};
	QCOMPARE(attachmentfiles::sendableFiles(entries),
		 QStringList({photo, odd, spaced, dir_->path() + "/sub/../photo.jpg"}));
}

// The limit is 10 * 1024 * 1024 = 10485760 bytes for one file, and that size itself is still
// allowed. No row limits the sum: ten files pass whatever they weigh together, as long as each
// stays within it.
void TestAttachments::chatLimits_data()
{
	QTest::addColumn<QList<qint64>>("sizes");
	QTest::addColumn<QString>("refusal");

	const QString tooLarge = "A file is larger than 10 MB.";
	const QString tooMany = "At most 10 files per message.";
	QTest::newRow("no file") << QList<qint64>{} << "";
	QTest::newRow("10 files of 1 KB") << QList<qint64>(10, 1024) << "";
	QTest::newRow("11 files of 1 KB") << QList<qint64>(11, 1024) << tooMany;
	QTest::newRow("exactly 10 MiB") << QList<qint64>{10485760} << "";
	QTest::newRow("one byte over") << QList<qint64>{10485761} << tooLarge;
	QTest::newRow("empty file") << QList<qint64>{0} << "";
	QList<qint64> elevenWithOneLarge(11, 1024);
	// Breaks both rules at once, and not in the first file: the size refusal must win, so all
	// sizes have to be looked at before the count is reported.
	elevenWithOneLarge[7] = 10485761;
	QTest::newRow("11 files, one too large: sizes first") << elevenWithOneLarge << tooLarge;
}

void TestAttachments::chatLimits()
{
	QFETCH(QList<qint64>, sizes);
	QFETCH(QString, refusal);

	QStringList paths;
	// The refusal is worked out from paths alone, so each size of the row needs a real file behind
	// it. The index keeps the names apart.
	for (qsizetype i = 0; i < sizes.size(); ++i)
		paths << file(QString("f%1.bin").arg(i), sizes[i]);
	QCOMPARE(attachmentfiles::chatRefusal(paths), refusal);
}

// Each call breaks one rule only: one file that is a byte too large, then eleven small ones. The
// numbers must come through the translation with the French unit.
void TestAttachments::refusalsInFrench()
{
	Catalogues catalogues;
	QVERIFY(catalogues.use("fr"));
	QCOMPARE(attachmentfiles::chatRefusal({file("big.bin", 10485761)}),
		 QString("Un fichier dépasse 10 Mo."));
	QStringList eleven;
	for (int i = 0; i < 11; ++i)
		eleven << file(QString("f%1.txt").arg(i));
	QCOMPARE(attachmentfiles::chatRefusal(eleven), QString("Au plus 10 fichiers par message."));
}

// Staging works on URLs: the result holds URL text, and the folder where the picker may open next.
// Entries that aren't a regular file with a usable name are dropped without stopping the rest.
void TestAttachments::attachable()
{
	const QString first = file("first folder/a b.png");
	const QString second = file("b#c%d.jpg");
	const QString folder = dir_->filePath("first folder");

	const auto got = attachmentfiles::attachable({
		QUrl::fromLocalFile(folder),                   /* a folder */
		"https://example.com/x.png",                   /* a web link */
		first,                                         /* a plain path */
		QUrl::fromLocalFile(first),                    /* a URL value */
		QUrl::fromLocalFile(second).toString(),        /* a URL's text */
		"file://" + dir_->path() + "/first folder/a b.png", /* tolerant text */
		QUrl::fromLocalFile(dir_->filePath("gone.png")),
		"file:///dev/null",
		"file://" + dir_->path() + "/b#c%d.jpg\r\n",
		QUrl::fromLocalFile(dir_->path() + "/" + QString(500, 'n') + ".png"),
		"",
	});
	QCOMPARE(got.urls.size(), 3);
	// The file "first" comes back at both ends with "second" between them, so a repeated file is
	// kept rather than merged.
	QCOMPARE(QUrl(got.urls[0]).toLocalFile(), first);
	// The text has to be encoded for this to hold: a bare # would start a fragment and cut the
	// path down to "b".
	QCOMPARE(QUrl(got.urls[1]).toLocalFile(), second);
	QCOMPARE(QUrl(got.urls[2]).toLocalFile(), first);
	// The first and the last staged file are both in this folder, while the middle one isn't.
	QCOMPARE(got.folder, QFileInfo(first).absolutePath());

	/* What was staged goes back through a send unchanged. */
	QVariantList staged;
	for (const QString &u : got.urls)
		staged << u;
	QCOMPARE(attachmentfiles::sendableFiles(staged), QStringList({first, second, first}));

	// With nothing staged there is no folder to report, even though one of the entries is a folder
	// itself.
	const auto none = attachmentfiles::attachable({QUrl::fromLocalFile(folder), "x"});
	QVERIFY(none.urls.isEmpty());
	QVERIFY(none.folder.isEmpty());
}

void TestAttachments::attachFolder()
{
	/* A home of the test's own, with its Pictures folder. */
	const QString home = dir_->filePath("home");
	const QString pictures = home + "/Pictures";
	QDir().mkpath(pictures);
	// Qt finds the home folder through HOME and a renamed Pictures folder through the settings
	// under XDG_CONFIG_HOME. Both are pointed at the test's folder, so the real user's folders
	// don't count, and put back at the end.
	const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
	qputenv("HOME", home.toLocal8Bit());
	qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());

	const QString kept = dir_->filePath("kept");
	QDir().mkpath(kept);
	// From here each step takes one choice away, so the order matters: the remembered folder, then
	// Pictures, then the home folder, then an empty URL when none is left.
	QCOMPARE(attachmentfiles::attachFolder(kept), QUrl::fromLocalFile(kept));
	QCOMPARE(attachmentfiles::attachFolder(""), QUrl::fromLocalFile(pictures));
	QDir(kept).removeRecursively();
	QCOMPARE(attachmentfiles::attachFolder(kept), QUrl::fromLocalFile(pictures));
	// A path that exists but is a file is no better than one that is gone.
	QCOMPARE(attachmentfiles::attachFolder(file("a-file.txt")), QUrl::fromLocalFile(pictures));
	QDir(pictures).removeRecursively();
	QCOMPARE(attachmentfiles::attachFolder(kept), QUrl::fromLocalFile(home));
	QDir(home).removeRecursively();
	QCOMPARE(attachmentfiles::attachFolder(kept), QUrl());

	qputenv("HOME", oldHome);
	qputenv("XDG_CONFIG_HOME", oldConfig);
}

// A link wins over a path, and a link that may not be shown gives an empty URL instead of falling
// back to the path: the ftp and javascript rows carry a good path to prove it. Only an empty link
// lets the path through.
void TestAttachments::attachmentUrl_data()
{
	QTest::addColumn<QString>("url");
	QTest::addColumn<QString>("path");
	QTest::addColumn<QUrl>("shown");

	QTest::newRow("https link") << "https://files.example.com/a/b.jpg?x=1" << "/tmp/x.pdf"
				    << QUrl("https://files.example.com/a/b.jpg?x=1");
	QTest::newRow("http link, scheme in capitals") << "HTTP://example.com/b.jpg" << ""
							<< QUrl("http://example.com/b.jpg");
	// The file is there on an ordinary system, so existence isn't the reason: a message's link may
	// not name a local file at all. Local files come in through the path.
	QTest::newRow("file link to an existing file") << "file:///etc/hostname" << "" << QUrl();
	QTest::newRow("ftp link with a path") << "ftp://example.com/a.jpg" << "/tmp/x.pdf" << QUrl();
	QTest::newRow("javascript") << "javascript:alert(1)" << "/tmp/x.pdf" << QUrl();
	QTest::newRow("link without a host") << "https:///a.jpg" << "" << QUrl();
	QTest::newRow("link with a line break") << "https://example.com/a\r\nb.jpg" << "" << QUrl();
	QTest::newRow("link with a blank") << "https://example.com/a b.jpg" << "" << QUrl();
	QTest::newRow("only a path") << "" << "/tmp/x.pdf" << QUrl::fromLocalFile("/tmp/x.pdf");
	QTest::newRow("nothing") << "" << "" << QUrl();
}

void TestAttachments::attachmentUrl()
{
	QFETCH(QString, url);
	QFETCH(QString, path);
	QFETCH(QUrl, shown);
	QCOMPARE(attachmentopen::attachmentUrl(url, path), shown);
}

// The rows go with the hosts listed in the test below: a named host also admits its domain, an
// address admits only itself. Scheme and port have to match as well.
void TestAttachments::picturesLoadByThemselvesFromTheService_data()
{
	QTest::addColumn<QUrl>("link");
	QTest::addColumn<bool>("loads");

	QTest::newRow("the user's own file") << QUrl::fromLocalFile("/tmp/a.png") << true;
	QTest::newRow("the provisioning host") << QUrl("https://prov.sulvan.com/f/a.png") << true;
	QTest::newRow("another host of its domain") << QUrl("https://files.sulvan.com/a.png") << true;
	QTest::newRow("the domain itself") << QUrl("https://sulvan.com/a.png") << true;
	QTest::newRow("host in capitals") << QUrl("https://FILES.Sulvan.com/a.png") << true;
	// The listed address carries port 8443, so only that port is let in; the next two rows try
	// another port and the default one.
	QTest::newRow("the SMS host by its address") << QUrl("https://10.0.0.7:8443/mms/1") << true;
	QTest::newRow("the SMS host on another port") << QUrl("https://10.0.0.7:9443/mms/1") << false;
	QTest::newRow("the SMS host on https's own port") << QUrl("https://10.0.0.7/mms/1") << false;
	QTest::newRow("the provisioning host on another port") << QUrl("https://prov.sulvan.com:8443/a.png") << false;
	QTest::newRow("a host of its domain on another port") << QUrl("https://files.sulvan.com:444/a.png") << false;
	// 443 is what https uses when no port is written, so this is the same place as the link
	// without one.
	QTest::newRow("its port written out") << QUrl("https://files.sulvan.com:443/a.png") << true;
	QTest::newRow("plain http from the service") << QUrl("http://files.sulvan.com/a.png") << false;
	// Ends in the same letters as the real domain but without a dot before them: the comparison
	// has to stop at a whole label.
	QTest::newRow("a look-alike domain") << QUrl("https://evilsulvan.com/a.png") << false;
	QTest::newRow("the domain inside another") << QUrl("https://sulvan.com.evil.net/a.png") << false;
	QTest::newRow("a stranger's host") << QUrl("https://tracker.example/a.png") << false;
	QTest::newRow("another address") << QUrl("https://10.0.0.8/a.png") << false;
	QTest::newRow("no link") << QUrl() << false;
}

/* A picture from the service (or the user's own) shows by itself; any
 * other waits for a click. */
void TestAttachments::picturesLoadByThemselvesFromTheService()
{
	QFETCH(QUrl, link);
	QFETCH(bool, loads);
	QCOMPARE(picturehosts::loadsByItself(link, {"https://prov.sulvan.com", "https://10.0.0.7:8443", ""}),
		 loads);
}

// A name of "-" stands for a file that doesn't exist and an empty name for no path at all.
// "folder" means that the file is shown in its folder instead of being opened, the answer for
// anything that could run.
void TestAttachments::openPlan_data()
{
	QTest::addColumn<QString>("url");
	QTest::addColumn<QString>("name");
	QTest::addColumn<bool>("executable");
	/* What is opened: "link", "file", "folder" or "" for nothing. */
	QTest::addColumn<QString>("opens");
	QTest::addColumn<QString>("warning");

	QTest::newRow("report.pdf") << "" << "report.pdf" << false << "file" << "";
	QTest::newRow("setup.EXE") << "" << "setup.EXE" << false << "folder" << "";
	QTest::newRow("Start.desktop") << "" << "Start.desktop" << false << "folder" << "";
	QTest::newRow("tool.AppImage") << "" << "tool.AppImage" << false << "folder" << "";
	// The suffix is harmless here; the execute permission alone changes the answer.
	QTest::newRow("executable notes.txt") << "" << "notes.txt" << true << "folder" << "";
	// A missing file gives nothing to open and no warning, unlike a refused link or a message with
	// neither.
	QTest::newRow("missing file") << "" << "-" << false << "" << "";
	QTest::newRow("web link") << "https://example.com/a.jpg" << "" << false << "link" << "";
	// The suffix rule is for local files; a web link is passed on as it is.
	QTest::newRow("web link to an installer") << "https://example.com/setup.exe" << "" << false
						  << "link" << "";
	// The file exists and could be opened, yet the refused link doesn't fall back to it.
	QTest::newRow("file link") << "file:///etc/passwd" << "report.pdf" << false << ""
				   << "attachment not opened: file";
	QTest::newRow("ftp link") << "ftp://example.com/a" << "report.pdf" << false << ""
				  << "attachment not opened: ftp";
	QTest::newRow("no scheme") << "example.com/a" << "" << false << ""
				   << "attachment not opened: ";
	// The warning carries the scheme alone, so a line break in a link can't add a line of its own
	// to the log.
	QTest::newRow("line break in the link") << "https://x.example/a\nwarn fake line" << "" << false
						<< "" << "attachment not opened: https";
	QTest::newRow("nothing at all") << "" << "" << false << "" << "attachment not opened: ";
}

void TestAttachments::openPlan()
{
	QFETCH(QString, url);
	QFETCH(QString, name);
	QFETCH(bool, executable);
	QFETCH(QString, opens);
	QFETCH(QString, warning);

	QString path;
	if (name == "-")
		path = dir_->filePath("gone.pdf");
	else if (!name.isEmpty())
		path = file("inbox/" + name);
	// Must come after the file is made, as permissions are set on an existing file.
	if (executable)
		QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

	const attachmentopen::Plan plan = attachmentopen::plan(url, path);
	QCOMPARE(plan.warning, warning);
	if (opens == "link")
		QCOMPARE(plan.target, QUrl(url));
	else if (opens == "file")
		QCOMPARE(plan.target, QUrl::fromLocalFile(path));
	else if (opens == "folder")
		QCOMPARE(plan.target, QUrl::fromLocalFile(dir_->filePath("inbox")));
	else
		QVERIFY(plan.target.isEmpty());
}

void TestAttachments::deniedNames_data()
{
	QTest::addColumn<QString>("name");
	QTest::addColumn<bool>("denied");

	const char *const denied[] = {
		"exe", "com", "bat", "cmd", "msi", "msp", "scr", "pif", "lnk",
		"url", "js", "jse", "vbs", "vbe", "wsf", "wsh", "ps1", "hta",
		"jar", "reg", "cpl", "dll", "sh", "bash", "run", "desktop",
		"appimage", "py", "pl", "rb", "command", "app", "pkg", "dmg",
	};
	// The suffix serves as the row's name too, so a failure tells which one is missing.
	for (const char *suffix : denied)
		QTest::newRow(suffix) << QString("file.") + suffix << true;
	QTest::newRow("capitals") << "SETUP.Exe" << true;
	// Only what follows the last dot counts, so an "exe" in the middle doesn't matter.
	QTest::newRow("two suffixes, last counts") << "photo.exe.jpg" << false;
	// Everything after the dot is taken as the suffix, even when nothing stands before it.
	QTest::newRow("hidden script") << ".sh" << true;
	QTest::newRow("picture") << "photo.jpg" << false;
	QTest::newRow("no suffix") << "exe" << false;
	// The whole suffix is compared: "shx" isn't denied for starting with "sh".
	QTest::newRow("near miss") << "file.shx" << false;
	QTest::newRow("ends with a dot") << "file." << false;
}

void TestAttachments::deniedNames()
{
	QFETCH(QString, name);
	QFETCH(bool, denied);
	QCOMPARE(attachmentopen::deniedName(name), denied);
}

// With the variable set, open() leaves the URL's text in the named file, where a test can read it,
// and its result tells whether that worked.
void TestAttachments::openWritesTheHookFile()
{
	const QString hook = dir_->filePath("opened.txt");
	qputenv("SVILO_OPEN_URL_FILE", hook.toLocal8Bit());

	QVERIFY(attachmentopen::open(QUrl("https://example.com/a-rather-long/link.jpg")));
	QCOMPARE(picturefiles::read(hook), "https://example.com/a-rather-long/link.jpg");

	/* Replaced whole. */
	const QUrl folder = QUrl::fromLocalFile(dir_->filePath("Été"));
	QVERIFY(attachmentopen::open(folder));
	// The whole content is compared, so anything left of the first link would show. The accents
	// have to be written as UTF-8.
	QCOMPARE(QString::fromUtf8(picturefiles::read(hook)), folder.toString());

	// The hook's folder doesn't exist, so the file can't be made and open() has to report failure.
	qputenv("SVILO_OPEN_URL_FILE", dir_->filePath("no/such/folder/x").toLocal8Bit());
	QVERIFY(!attachmentopen::open(folder));
}

// A unit is 1024 of the one before: 1536 / 1024 = 1.5 and 10485760 / 1048576 = 10.0. One decimal
// is kept, with a comma and "o" for octet in French.
void TestAttachments::formatSize_data()
{
	QTest::addColumn<double>("bytes");
	QTest::addColumn<QString>("language");
	QTest::addColumn<QString>("text");

	QTest::newRow("1536, English") << 1536.0 << "en" << "1.5 kB";
	QTest::newRow("1536, French") << 1536.0 << "fr" << QString("1,5 ko");
	QTest::newRow("fraction dropped") << 1536.99 << "en" << "1.5 kB";
	QTest::newRow("10 MiB") << 10485760.0 << "en" << "10.0 MB";
	QTest::newRow("10 MiB, French") << 10485760.0 << "fr" << QString("10,0 Mo");
	QTest::newRow("5 GiB") << 5368709120.0 << "en" << "5.0 GB";
	// Only "en" itself gives English: a longer locale name is treated like any other language.
	QTest::newRow("other language is French") << 2048.0 << "en_US" << QString("2,0 ko");
	// NaN is neither below nor above 0, so a plain range check lets it pass; it needs an answer of
	// its own.
	QTest::newRow("no number") << std::nan("") << "en" << "0 bytes";
	QTest::newRow("below 0") << -1536.0 << "en" << "0 bytes";
	// Such a value doesn't fit a 64-bit integer, and converting it unchecked is undefined in C++.
	// Held at the largest one, about 2^63, it gives 2^63 / 2^60 = 8.0 EB.
	QTest::newRow("beyond every size") << 1e300 << "en" << "8.0 EB";
	QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "en" << "8.0 EB";
}

void TestAttachments::formatSize()
{
	QFETCH(double, bytes);
	QFETCH(QString, language);
	QFETCH(QString, text);
	QCOMPARE(filesize::formatSize(bytes, language), text);
}

// The class with Q_OBJECT is declared in this .cpp, so its generated code has to be included
// below, where the class is known.
QTEST_MAIN(TestAttachments)
#include "tst_attachments.moc"
