// The interface's settings files on real files: what they write is byte
// for byte what Qt's settings class writes for the same settings, and a
// file either of them wrote reads back the same in the other (tables of
// values and of files, and files drawn at random from the pieces of the
// format); whatever stands in a file's place at its first read or at a
// write (a link, a FIFO, a folder, a file too large) is kept aside and
// never read, written or waited on, the settings written whole in its
// place; changes another process wrote are kept.
#include "settingsfile.h"
#include "svilo_store_words.h"
#include "test_files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPoint>
#include <QRandomGenerator>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>

using Pairs = QList<QPair<QString, QVariant>>;

namespace {

/* The bytes of a file after Qt's settings class read it, set a key and
 * wrote it back. */
QByteArray rewrittenByQt(const QString &path, const Pairs &changes)
{
	{
		QSettings qt(path, QSettings::IniFormat);
		for (const auto &[key, value] : changes)
			qt.setValue(key, value);
		qt.sync();
		/* A format error is a line passed over, the file still written. */
		if (qt.status() == QSettings::AccessError)
			return "(not written)";
	}
	return contentOf(path);
}

QByteArray rewrittenHere(const QString &path, const Pairs &changes)
{
	{
		SettingsFile file(path);
		for (const auto &[key, value] : changes)
			if (file.setValue(key, value) != 0)
				return "(not written)";
	}
	return contentOf(path);
}

/* The same content rewritten by both with the same changes: the two
 * results, or a failure naming what differs. */
bool sameRewrite(const QByteArray &content, const Pairs &changes, QByteArray &qt, QByteArray &here)
{
	QTemporaryDir dir;
	const QString a = dir.filePath("qt.conf");
	const QString b = dir.filePath("here.conf");
	if (!content.isNull() && (!writeFile(a, content) || !writeFile(b, content)))
		return false;
	qt = rewrittenByQt(a, changes);
	here = rewrittenHere(b, changes);
	return qt == here;
}

QByteArray shown(const QByteArray &bytes)
{
	QByteArray out;
	for (const char c : bytes)
		out += (c >= ' ' && c < 0x7f && c != '\\') ? QByteArray(1, c)
							   : "\\x" + QByteArray::number(uchar(c), 16);
	return out;
}

/* A piece of a file, drawn from what the format makes of special
 * characters, lines and sections. */
QByteArray pieceOf(QRandomGenerator &random)
{
	static const char *const pieces[] = {
		"a", "Key", "b_c", "x.y", "-", " ", "\t", "\\", "/", "=", ";", ",", "\"", "@", "@@",
		"%", "%20", "%U00e9", "%UZZ", "%4", "[", "]", "[General]", "[general]", "[%General]",
		"[a b]", "[s\\t]", "[%41]", "[unclosed", "\\n", "\\x41", "\\x4", "\\0", "\\101",
		"\\?", "\\q", "\\\n", "\\\r\n", "\n", "\r", "\r\n", "\n\r", "\xc3\xa9", "\xe2\x82",
		"\xff", "\xef\xbb\xbf", "@Invalid()", "@ByteArray(x\\xff)", "@String(a\\0b)",
		"@Rect(1 2 3 4)", "@Size(5 6)", "@Point(7 8)", "@Rect(1 2)", "@Point(1 2 3)",
		"@Variant(\\0\\0\\0\\x2\\0\\0\\0\\a)", "@DateTime(\\0)", "true", "12", "1.5",
		" , ", "\"a,b\"", "\"\"", "\"; x\"",
	};
	return pieces[random.bounded(int(std::size(pieces)))];
}

QByteArray fileOf(QRandomGenerator &random)
{
	QByteArray content;
	const int lines = random.bounded(1, 12);
	for (int l = 0; l < lines; l++) {
		const int kind = random.bounded(10);
		if (kind == 0) {
			content += "[" + pieceOf(random) + pieceOf(random) + "]\n";
			continue;
		}
		if (kind == 1) {
			content += ";" + pieceOf(random) + "\n";
			continue;
		}
		const int keyParts = random.bounded(1, 3);
		for (int p = 0; p < keyParts; p++)
			content += random.bounded(3) ? QByteArray("k") + char('a' + random.bounded(4))
						     : pieceOf(random);
		content += "=";
		const int valueParts = random.bounded(0, 5);
		for (int p = 0; p < valueParts; p++)
			content += pieceOf(random);
		content += random.bounded(4) ? "\n" : pieceOf(random);
	}
	return content;
}

QString textOf(QRandomGenerator &random)
{
	static const char16_t chars[] = {u'a', u'Z', u'0', u'9', u'f', u' ', u'\t', u'\n', u'\r',
					 u'\0', u'\x1f', u'\x7f', u'"', u'\\', u';', u',', u'=', u'@',
					 u'%', u'/', u'é', u'ÿ', u'Ā', u'€', u'\xd83d', u'\xde00', u'\xfffd'};
	QString s;
	const int n = random.bounded(0, 8);
	for (int i = 0; i < n; i++)
		s += QChar(chars[random.bounded(int(std::size(chars)))]);
	return s;
}

QVariant valueOf(QRandomGenerator &random)
{
	switch (random.bounded(6)) {
	case 0:
		return textOf(random);
	case 1:
		return QStringList{textOf(random), textOf(random)};
	case 2:
		return random.bounded(2) == 1;
	case 3:
		return qint64(random.generate64());
	case 4:
		return QVariantMap{{textOf(random), textOf(random)}};
	default:
		return QStringList{};
	}
}

/* A key of one or two parts, an empty part left out as a key has none. */
QString keyOf(QRandomGenerator &random)
{
	QString key = textOf(random).remove(QLatin1Char('/'));
	if (key.isEmpty())
		key = QStringLiteral("k");
	if (random.bounded(2))
		key = QStringLiteral("s%1/").arg(random.bounded(3)) + key;
	return key;
}

} // namespace

class TestSettingsFile : public QObject
{
	Q_OBJECT

private slots:
	void writesAsQtsSettingsClass_data();
	void writesAsQtsSettingsClass();
	void readsAsQtsSettingsClass_data();
	void readsAsQtsSettingsClass();
	void filesAtRandomReadAndWriteTheSame();
	void anythingButAFileIsKeptAsideUnread_data();
	void anythingButAFileIsKeptAsideUnread();
	void changesOfAnotherWriterAreKept();
	void aChangeNotWrittenIsSaidAndKept();
	void filesOfOnePathAreOne();
};

void TestSettingsFile::writesAsQtsSettingsClass_data()
{
	QTest::addColumn<Pairs>("settings");
	QTest::newRow("nothing") << Pairs{};
	QTest::newRow("the program's own")
		<< Pairs{{"mode", "manual"},
			 {"audio/assistant_offered", true},
			 {"ui/language", "fr"},
			 {"voicemail/last_new", 3},
			 {"update/last_check", qint64(1767225600000)},
			 {"audio/input", QVariantMap{{"driver", "pulse"}, {"name", "Micro USB"}}},
			 {"messages/resent", QStringList{"m1", "m2"}},
			 {"messages/draft_files", QStringList{}},
			 {"messages/one", QStringList{"only"}}};
	QTest::newRow("texts that need quotes or escapes")
		<< Pairs{{"a", " lead"},
			 {"b", "trail "},
			 {"c", "x;y,z=w"},
			 {"d", "say \"hi\"\\"},
			 {"e", QString::fromLatin1("nul\0" "1f", 6)},
			 {"f", "tab\tline\nret\rbell\a"},
			 {"g", "@starts"},
			 {"h", ""},
			 {"i", "été €uro 😀 \x7f"}};
	QTest::newRow("keys that need escapes")
		<< Pairs{{"a key", 1},
			 {"per%cent", 2},
			 {"été/clé", 3},
			 {"general/x", 4},
			 {"a/b/c", 5},
			 {"_-.", 6}};
	QTest::newRow("typed values")
		<< Pairs{{"bytes", QByteArray("a\xff\0z", 4)},
			 {"rect", QRect(1, 2, 3, 4)},
			 {"size", QSize(5, 6)},
			 {"point", QPoint(7, 8)},
			 {"time", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)},
			 {"none", QVariant()},
			 {"real", 1.5},
			 {"list", QVariantList{1, "two", QVariantMap{{"k", "v"}}}}};
}

void TestSettingsFile::writesAsQtsSettingsClass()
{
	QFETCH(Pairs, settings);
	QByteArray qt, here;
	QVERIFY2(sameRewrite(QByteArray(), settings, qt, here),
		 qPrintable("Qt's:\n" + shown(qt) + "\nhere:\n" + shown(here)));

	/* What each wrote reads back the same in the other. */
	QTemporaryDir dir;
	QVERIFY(writeFile(dir.filePath("here.conf"), qt) && writeFile(dir.filePath("qt.conf"), here));
	const SettingsFile readHere(dir.filePath("here.conf"));
	const QSettings readByQt(dir.filePath("qt.conf"), QSettings::IniFormat);
	for (const auto &[key, value] : settings)
		QCOMPARE(readHere.value(key), readByQt.value(key));
}

void TestSettingsFile::readsAsQtsSettingsClass_data()
{
	QTest::addColumn<QByteArray>("content");
	QTest::newRow("as written") << QByteArray("[General]\nmode=manual\n\n[audio]\nassistant_offered=true\n");
	QTest::newRow("sections out of order, written in their order")
		<< QByteArray("[zeta]\na=1\n\n[General]\nb=2\n\n[alpha]\nc=3\n");
	QTest::newRow("comments, blanks and lines that are no key")
		<< QByteArray("; a comment\n\n  [ui]  \n  theme = dark ; trailing\nnot a key\n;=x\n");
	QTest::newRow("a section twice, a key twice")
		<< QByteArray("[a]\nx=1\n[b]\ny=2\n[a]\nx=3\nz=4\n");
	QTest::newRow("Windows line ends and a byte-order mark")
		<< QByteArray("\xef\xbb\xbf[s]\r\nk=v\r\nl=w\r\n");
	QTest::newRow("a byte-order mark before a key")
		<< QByteArray("\xef\xbb\xbf , =1\n[s]\nk=v\n");
	QTest::newRow("quotes across lines, continued lines")
		<< QByteArray("a=\"one\ntwo\"\nb=three\\\nfour\nc=\"x\" y \"z\"\n");
	QTest::newRow("escapes")
		<< QByteArray("a=\\x41\\101\\n\\q\\?\\x\nb=\\x4g\nc=trail\\t  \nd=end\\");
	QTest::newRow("lists and typed items")
		<< QByteArray("a=1, 2 ,3\nb=@Invalid()\nc=x, @Invalid()\nd=@@at, b\ne=\"a,b\", c\n");
	QTest::newRow("odd sections")
		<< QByteArray("[%General]\na=1\n[general]\nb=2\n[unclosed\nc=3\n[a%20b\\c]\nd=4\n");
	QTest::newRow("bytes that are no UTF-8")
		<< QByteArray("a=\xff\xfe\nb=\xc3\nc=\xe2\x82\xac\n\xff=1\n");
	QTest::newRow("only a comment") << QByteArray("; nothing\n");
	QTest::newRow("empty") << QByteArray("");
}

void TestSettingsFile::readsAsQtsSettingsClass()
{
	QFETCH(QByteArray, content);
	QByteArray qt, here;
	QVERIFY2(sameRewrite(content, {{"zz/marker", 1}}, qt, here),
		 qPrintable("Qt's:\n" + shown(qt) + "\nhere:\n" + shown(here)));
}

/* Files drawn from the pieces of the format, each read and written back
 * with two changes by both; the same seed each run. */
void TestSettingsFile::filesAtRandomReadAndWriteTheSame()
{
	QRandomGenerator random(20260301);
	for (int n = 0; n < 200; n++) {
		const QByteArray content = fileOf(random);
		const Pairs changes{{keyOf(random), valueOf(random)}, {keyOf(random), valueOf(random)}};
		QByteArray qt, here;
		QVERIFY2(sameRewrite(content, changes, qt, here),
			 qPrintable(QStringLiteral("file %1:\n%2\nQt's:\n%3\nhere:\n%4")
					    .arg(n)
					    .arg(QString::fromLatin1(shown(content)), QString::fromLatin1(shown(qt)),
						 QString::fromLatin1(shown(here)))));
	}
}

/* What can stand in the file's place, at its first read and later, at a
 * write: all but a regular file of a state file's size goes aside as it
 * is, the file a link leads to untouched, and the settings are written
 * whole in its place. */
void TestSettingsFile::anythingButAFileIsKeptAsideUnread_data()
{
	QTest::addColumn<QString>("what");
	QTest::addColumn<bool>("atWrite");
	QTest::addColumn<int>("err");
	QTest::addColumn<QString>("says");
	for (const bool atWrite : {false, true}) {
		const char *when = atWrite ? "at a write" : "at the first read";
		QTest::addRow("a file, %s", when) << "file" << atWrite << 0 << "";
		QTest::addRow("nothing, %s", when) << "none" << atWrite << 0 << "";
		QTest::addRow("a link, %s", when) << "link" << atWrite << ELOOP << "is a link: kept as";
		QTest::addRow("a FIFO, %s", when) << "fifo" << atWrite << EINVAL << "is not a file that can be read";
		QTest::addRow("a folder, %s", when) << "folder" << atWrite << EISDIR << "is not a file that can be read";
		QTest::addRow("too large, %s", when) << "large" << atWrite << EFBIG << "is larger than a state file may be";
	}
}

void TestSettingsFile::anythingButAFileIsKeptAsideUnread()
{
	QFETCH(QString, what);
	QFETCH(bool, atWrite);
	QFETCH(int, err);
	QFETCH(QString, says);
	QTemporaryDir dir;
	const QString path = dir.filePath("sv-ilo.conf");
	const QString target = dir.filePath("elsewhere.txt");
	const QByteArray other = "[General]\nother=1\n";
	const QByteArray mine = "[General]\nmode=manual\n\n[audio]\nassistant_offered=true\n";
	QVERIFY(writeFile(target, other));
	const auto plant = [&] {
		if (what == "file")
			return writeFile(path, mine);
		if (what == "link")
			return QFile::link(target, path);
		if (what == "fifo")
			return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
		if (what == "folder")
			return QDir().mkpath(path);
		if (what == "large")
			return writeFile(path, other) && QFile(path).resize(SVILO_STATE_FILE_MAX + 1);
		return true;
	};

	std::unique_ptr<SettingsFile> file;
	QString told;
	if (atWrite) {
		QVERIFY(writeFile(path, mine));
		file = std::make_unique<SettingsFile>(path);
		QVERIFY(QFile::remove(path));
		QVERIFY(plant());
		QStringList news;
		QObject owner;
		file->tellTo(&owner, [&news](const QString &text) { news << text; });
		QCOMPARE(file->setValue("ui/language", "fr"), 0);
		told = news.value(0);
		QCOMPARE(news.size(), err ? 1 : 0);
		/* The settings whole, written in its place. */
		const QSettings written(path, QSettings::IniFormat);
		QCOMPARE(written.value("mode"), QVariant("manual"));
		QCOMPARE(written.value("audio/assistant_offered"), QVariant("true"));
		QCOMPARE(written.value("ui/language"), QVariant("fr"));
		QVERIFY(!written.contains("other"));
	} else {
		QVERIFY(plant());
		file = std::make_unique<SettingsFile>(path);
		QCOMPARE(file->keptAside().err, err);
		QCOMPARE(file->value("mode"), what == "file" ? QVariant("manual") : QVariant());
		QVERIFY(!file->contains("other"));
		if (err)
			told = SettingsFile::asideText(path, file->keptAside());
	}

	QCOMPARE(contentOf(target), other);
	const QStringList aside = QDir(dir.path()).entryList({"sv-ilo.conf.unreadable-*"},
							       QDir::AllEntries | QDir::System | QDir::Hidden);
	QCOMPARE(aside.size(), err ? 1 : 0);
	if (!err)
		return;
	const QFileInfo kept(dir.filePath(aside.first()));
	QCOMPARE(kept.isSymLink(), what == "link");
	QCOMPARE(kept.isDir(), what == "folder");
	QVERIFY2(told.startsWith(path + " " + says) && told.contains(kept.filePath()), qPrintable(told));
	QCOMPARE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink(), atWrite);
}

/* Another process's write (a file renamed in, or one written in place)
 * is read again before a write here: both changes stay. */
void TestSettingsFile::changesOfAnotherWriterAreKept()
{
	QTemporaryDir dir;
	const QString path = dir.filePath("sv-ilo.conf");
	QVERIFY(writeFile(path, "[General]\nmode=manual\n"));
	SettingsFile file(path);
	QCOMPARE(file.setValue("ui/theme", "dark"), 0);

	QVERIFY(writeFile(path + ".new", contentOf(path) + "\n[update]\nenabled=true\n"));
	QVERIFY(QFile::remove(path) && QFile::rename(path + ".new", path));
	QCOMPARE(file.setValue("ui/language", "fr"), 0);
	QFile inPlace(path);
	QVERIFY(inPlace.open(QIODevice::Append) && inPlace.write("feed_url=https://a.example/F\n") > 0);
	inPlace.close();
	QCOMPARE(file.remove("ui/theme"), 0);

	const QSettings written(path, QSettings::IniFormat);
	QCOMPARE(written.allKeys(),
		 (QStringList{"mode", "ui/language", "update/enabled", "update/feed_url"}));
	QCOMPARE(file.value("update/feed_url"), QVariant("https://a.example/F"));
	QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

/* A write that fails (its folder's name taken by a file) is said where
 * the owner asked, or as a warning once the owner is gone; the changes
 * stay and are written with the next change that can be. */
void TestSettingsFile::aChangeNotWrittenIsSaidAndKept()
{
	QTemporaryDir dir;
	const QString path = dir.filePath("sub/sv-ilo.conf");
	QVERIFY(writeFile(dir.filePath("sub"), "x"));
	SettingsFile file(path);
	QStringList news;
	{
		QObject owner;
		file.tellTo(&owner, [&news](const QString &text) { news << text; });
		QCOMPARE(file.setValue("ui/theme", "dark"), ENOTDIR);
	}
	QCOMPARE(news, QStringList{"settings file " + path + " not written (Not a directory); ui/theme kept for this run"});
	QCOMPARE(file.value("ui/theme"), QVariant("dark"));
	QTest::ignoreMessage(QtWarningMsg, qPrintable("sv-ilo: settings file " + path +
						      " not written (Not a directory); mode kept for this run"));
	QCOMPARE(file.setValue("mode", "manual"), ENOTDIR);

	QVERIFY(QFile::remove(dir.filePath("sub")));
	QCOMPARE(file.setValue("ui/language", "fr"), 0);
	const QSettings written(path, QSettings::IniFormat);
	QCOMPARE(written.allKeys(), (QStringList{"mode", "ui/language", "ui/theme"}));
}

/* Two of one path read what either writes; a third made after the file
 * changed reads it again, as a new one of Qt's settings class does. */
void TestSettingsFile::filesOfOnePathAreOne()
{
	QTemporaryDir dir;
	const QString path = dir.filePath("sub/folder/sv-ilo.conf");
	SettingsFile a(path);
	SettingsFile b(dir.filePath("sub//folder/./sv-ilo.conf"));
	QCOMPARE(a.setValue("//ui///theme/", "dark"), 0);
	QCOMPARE(b.value("ui/theme"), QVariant("dark"));
	QVERIFY(b.contains("ui/theme"));
	QCOMPARE(b.remove("ui"), 0);
	QVERIFY(!a.contains("ui/theme"));

	QSettings(path, QSettings::IniFormat).setValue("mode", "managed");
	const SettingsFile c(path);
	QCOMPARE(a.value("mode"), QVariant("managed"));
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
