// The interface log: what the masking hides, the line format, the file's
// rights and its rotation by size.
#include "corebridge.h"
#include "test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks the log by what it returns or leaves on disk. Masking is tested on redact() alone, one
// input and expected output per data row; the other tests build a TestHome, then a bridge, write
// through log() and read the files back. Order matters there: the size limit goes into
// SVILO_LOG_MAX, and odd entries go to the log's path, before the bridge exists. A file that can't
// be opened reads as empty, so it looks like an empty one.
QByteArray fileBytes(const QString &path)
{
	QFile f(path);
	return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestLog : public QObject
{
	Q_OBJECT

private slots:
	void redact_data();
	void redact();
	void lineFormatAndRights();
	void rotation_data();
	void rotation();
	void thingsAtThePathAreReplaced_data();
	void thingsAtThePathAreReplaced();
	void aFloodKeepsTheOlderHistory();
};

void TestLog::redact_data()
{
	QTest::addColumn<QString>("text");
	QTest::addColumn<QString>("logged");

	QTest::newRow("authorization header")
		<< "Authorization: Digest username=a, response=b"
		<< "Authorization: <redacted>";
	QTest::newRow("proxy-authorization in lower case")
		<< "proxy-authorization:x" << "proxy-authorization: <redacted>";
	QTest::newRow("header inside a SIP message")
		<< "REGISTER sip:a SIP/2.0\nAuthorization: Digest nonce=1\nVia: x"
		<< "REGISTER sip:a SIP/2.0\nAuthorization: <redacted>\nVia: x";
	QTest::newRow("header name not at the line start")
		<< "via x Authorization: y" << "via x Authorization: y";
	// Neither the escaped quote nor the semicolon ends the value; the surrounding quotes are
	// masked along with it.
	QTest::newRow("quoted password with an escaped quote")
		<< R"({"password":"a\"b;c","user":"bob"})"
		<< R"({"password":<redacted>,"user":"bob"})";
	QTest::newRow("quoted secret with spacing")
		<< R"({"device_secret" : "s e c"})" << R"({"device_secret" : <redacted>})";
	QTest::newRow("token in a query string")
		<< "token=abc&x=1" << "token=<redacted>&x=1";
	QTest::newRow("prefixed token in a query string")
		<< "/cb?refresh_token=abc&x=1" << "/cb?refresh_token=<redacted>&x=1";
	QTest::newRow("access token as a JSON key")
		<< R"({"access_token":"eyJ0","n":1})" << R"({"access_token":<redacted>,"n":1})";
	QTest::newRow("ha1 up to the separator")
		<< "ha1=0a1b2c;user=x" << "ha1=<redacted>;user=x";
	// With no closing quote there is no sure end, so the mask runs to the end of the text and
	// takes the comma too.
	QTest::newRow("quote that never closes")
		<< R"({"password":"abc,)" << R"({"password":<redacted>)";
	QTest::newRow("bearer value")
		<< "Bearer abc,def" << "Bearer <redacted>,def";
	QTest::newRow("bearer in a JSON header value")
		<< R"({"auth":"bearer x.y.z"})" << R"({"auth":"bearer <redacted>"})";
	// Here password has no separator after it, and the s in tokens keeps it from matching token.
	QTest::newRow("words without a value stay")
		<< "the password is wrong; tokens=3" << "the password is wrong; tokens=3";
	QTest::newRow("SDES key, lifetime and MKI stay")
		<< "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:WVNfX19zZW1jdGw+/==|2^20|1:4\r\nm=video"
		<< "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:<redacted>|2^20|1:4\r\nm=video";
	QTest::newRow("two SDES keys")
		<< "inline:QUJD;INLINE:REVG|2^31" << "inline:<redacted>;INLINE:<redacted>|2^31";
	// In a raw string \r\n are backslashes and letters, not line ends, so each key has to stop at
	// the backslash.
	QTest::newRow("keys in a JSON event")
		<< R"({"msg":"inline:Zm9v\r\na=key-mgmt:mikey AQAF/w==\r\n"})"
		<< R"({"msg":"inline:<redacted>\r\na=key-mgmt:mikey <redacted>\r\n"})";
	QTest::newRow("key-management data")
		<< "a=key-mgmt:mikey AQAFgM0XflABAAAAAAAAAAAAAAsAyO/e+w==\r\n"
		<< "a=key-mgmt:mikey <redacted>\r\n";
	QTest::newRow("inline without a key stays")
		<< "display: inline: true" << "display: inline: true";
}

void TestLog::redact()
{
	QFETCH(QString, text);
	QFETCH(QString, logged);
	QCOMPARE(CoreBridge::redact(text), logged);
}

void TestLog::lineFormatAndRights()
{
	TestHome home;
	CoreBridge bridge;
	bridge.log("info", "hello Bearer abc");
	bridge.log("event", "two\nlines");

	QFile f(TestHome::logFile());
	QVERIFY(f.open(QIODevice::ReadOnly));
	const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
	const QRegularExpression stamp(
		R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} )");
	QVERIFY2(stamp.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
	// The stamp takes 23 characters and a blank, so the text starts at index 24.
	QCOMPARE(lines.at(0).mid(24), QString("info hello Bearer <redacted>"));
	QCOMPARE(lines.at(1).mid(24), QString("event two"));
	QCOMPARE(lines.at(2), QString("lines"));

	// Qt reports the owner's rights also as those of the current user, hence both sets. The mask
	// keeps the group and other bits in the comparison, so this demands exactly 0700; the log file
	// below must be 0600.
	QCOMPARE(QFileInfo(TestHome::dataDir()).permissions() & 0x7777,
		 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
			 QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
	QCOMPARE(QFileInfo(TestHome::dataDir() + "/logs").permissions() & 0x7777,
		 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
			 QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
	QCOMPARE(QFileInfo(TestHome::logFile()).permissions() & 0x7777,
		 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
			 QFile::WriteUser);
}

// limit is what the setting must come to: 500 is raised to 1024, and text that is no number gives
// 1024 as well.
void TestLog::rotation_data()
{
	QTest::addColumn<QByteArray>("setting");
	QTest::addColumn<qint64>("limit");

	QTest::newRow("floor") << QByteArray("500") << qint64(1024);
	QTest::newRow("own value") << QByteArray("5000") << qint64(5000);
	QTest::newRow("not a number") << QByteArray("lots") << qint64(1024);
}

void TestLog::rotation()
{
	QFETCH(QByteArray, setting);
	QFETCH(qint64, limit);

	TestHome home;
	qputenv("SVILO_LOG_MAX", setting);
	CoreBridge bridge;
	const QString older = TestHome::logFile() + ".1";

	int n = 0;
	qint64 before = 0;
	// before is the size just ahead of the latest line, so after the loop it and the older file's
	// size bracket the limit. With limit 1024, nine lines of 97 bytes and one of 98 make 971; the
	// eleventh brings 1069 and rotates.
	while (!QFile::exists(older)) {
		before = QFileInfo(TestHome::logFile()).size();
		bridge.log("info", QString("line %1 %2").arg(++n).arg(QString(60, 'x')));
		QVERIFY(n < 1000);
	}
	/* The line that crossed the limit closes the older generation. */
	QVERIFY(before <= limit);
	QVERIFY(QFileInfo(older).size() > limit);
	QVERIFY(TestHome::logTexts().isEmpty());
	const QByteArray last = QString("line %1 %2\n").arg(n).arg(QString(60, 'x')).toUtf8();
	QVERIFY(fileBytes(older).endsWith(last));

	bridge.log("info", "next");
	QCOMPARE(TestHome::logTexts(), QStringList{"info next"});

	/* A second rotation replaces the older generation (distinct lines: a
	 * flood of one line would be collapsed). */
	for (int more = 0; !fileBytes(older).contains(" info next\n"); ++more) {
		QVERIFY(more < 100);
		bridge.log("info", QString("%1 %2").arg(more).arg(QString(100, 'y')));
	}
	QVERIFY(!fileBytes(older).contains("line 1 "));
}

void TestLog::thingsAtThePathAreReplaced_data()
{
	QTest::addColumn<QString>("kind");
	QTest::newRow("link to a file") << "symlink";
	QTest::newRow("link to nothing yet") << "dangling";
	QTest::newRow("hard link") << "hardlink";
	QTest::newRow("FIFO") << "fifo";
}

/* What another program may leave where the log goes is removed and
 * replaced by a new file: what it leads to is never written or changed,
 * and the log tells. */
void TestLog::thingsAtThePathAreReplaced()
{
	QFETCH(QString, kind);
	TestHome home;
	QTemporaryDir elsewhere;
	const QByteArray outside = QFile::encodeName(elsewhere.filePath("outside.txt"));
	// Left uncreated: opening the dangling link for writing with creation would make this file,
	// which is checked below.
	const QByteArray missing = QFile::encodeName(elsewhere.filePath("made.txt"));
	{
		QFile f(QString::fromLocal8Bit(outside));
		QVERIFY(f.open(QIODevice::WriteOnly));
		f.write("outside\n");
	}
	QVERIFY(QDir().mkpath(TestHome::dataDir() + "/logs"));
	const QByteArray at = QFile::encodeName(TestHome::logFile());
	// The hard link shares its inode with outside.txt, so truncating or writing it in place would
	// show there. The FIFO has no reader, so a plain blocking open for writing would hang.
	if (kind == "symlink")
		QCOMPARE(symlink(outside.constData(), at.constData()), 0);
	else if (kind == "dangling")
		QCOMPARE(symlink(missing.constData(), at.constData()), 0);
	else if (kind == "hardlink")
		QCOMPARE(link(outside.constData(), at.constData()), 0);
	else
		QCOMPARE(mkfifo(at.constData(), 0644), 0);

	CoreBridge bridge;
	bridge.log("info", "written here");

	QCOMPARE(fileBytes(QString::fromLocal8Bit(outside)), QByteArray("outside\n"));
	QVERIFY(!QFile::exists(QString::fromLocal8Bit(missing)));
	const QFileInfo log(TestHome::logFile());
	// isFile() follows links, so a link to a file would pass it; hence this separate check.
	QVERIFY(!log.isSymLink());
	QVERIFY(log.isFile());
	QCOMPARE(log.permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner |
						     QFile::ReadUser | QFile::WriteUser);
	const QStringList texts = TestHome::logTexts();
	QCOMPARE(texts.size(), 2);
	QVERIFY2(texts.at(0).startsWith("warn log: " + TestHome::logFile() +
					" was not a plain file"),
		 qPrintable(texts.at(0)));
	QCOMPARE(texts.at(1), QString("info written here"));
}

/* A headset reporting without end: its lines are collapsed into counts,
 * the history before them stays in the current file, and every line is
 * either written or counted. */
void TestLog::aFloodKeepsTheOlderHistory()
{
	TestHome home;
	qputenv("SVILO_LOG_MAX", "65536");
	// Written in full, each line would take 45 bytes, about 13.5 MB against a limit of 64 KiB.
	const int flood = 300000;
	{
		// The bridge ends with this block, so counts still pending must be in the file before it
		// is read.
		CoreBridge bridge;
		for (int i = 0; i < 20; i++)
			bridge.log("info", QString("history %1").arg(i));
		// Two texts alternate, so comparing a line only with the one before it would collapse
		// nothing.
		for (int i = 0; i < flood; i++)
			bridge.log("headset", i % 2 ? QStringLiteral("hs1 hook = 1")
						    : QStringLiteral("hs1 hook = 0"));
	}
	QVERIFY(!QFile::exists(TestHome::logFile() + ".1"));
	QVERIFY(QFileInfo(TestHome::logFile()).size() < 16384);
	const QStringList texts = TestHome::logTexts();
	for (int i = 0; i < 20; i++)
		QCOMPARE(texts.at(i), QString("info history %1").arg(i));
	qint64 written = 0, counted = 0;
	// The number leaves out lines already written: one plain line and a count of 4 stand for five
	// calls. A counted line therefore adds its number only, not itself.
	const QRegularExpression repeated(R"( \[repeated (\d+) more times\]$)");
	for (const QString &t : texts) {
		if (!t.startsWith("headset "))
			continue;
		const QRegularExpressionMatch m = repeated.match(t);
		if (m.hasMatch())
			counted += m.captured(1).toLongLong();
		else
			written++;
	}
	QVERIFY(counted > 0);
	QCOMPARE(written + counted, qint64(flood));
}

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
