// The interface log: what the masking hides, the line format, the file's
// rights and its rotation by size.
#include "corebridge.h"
#include "test_home.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {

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
	QTest::newRow("quote that never closes")
		<< R"({"password":"abc,)" << R"({"password":<redacted>)";
	QTest::newRow("bearer value")
		<< "Bearer abc,def" << "Bearer <redacted>,def";
	QTest::newRow("bearer in a JSON header value")
		<< R"({"auth":"bearer x.y.z"})" << R"({"auth":"bearer <redacted>"})";
	QTest::newRow("words without a value stay")
		<< "the password is wrong; tokens=3" << "the password is wrong; tokens=3";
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
	QCOMPARE(lines.at(0).mid(24), QString("info hello Bearer <redacted>"));
	QCOMPARE(lines.at(1).mid(24), QString("event two"));
	QCOMPARE(lines.at(2), QString("lines"));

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

	/* A second rotation replaces the older generation. */
	for (int more = 0; !fileBytes(older).contains(" info next\n"); ++more) {
		QVERIFY(more < 100);
		bridge.log("info", QString(100, 'y'));
	}
	QVERIFY(!fileBytes(older).contains("line 1 "));
}

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
