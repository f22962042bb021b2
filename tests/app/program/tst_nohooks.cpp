// The shipped program carries none of the automation of its test build:
// neither the variables that switch it on, nor the command and picture
// files it polls, nor the functions that run them. Each word is looked for
// in the program's bytes as the compiler leaves it: one byte a character
// (C strings, symbol names) and two (Qt's string literals); the test
// build has each, so that a word the reading can't find fails here.
#include <QFile>
#include <QtTest>

namespace {

QByteArray fileBytes(const QString &path)
{
	QFile f(path);
	return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool holds(const QByteArray &program, const QString &word)
{
	const QByteArray utf16(reinterpret_cast<const char *>(word.utf16()),
			       word.size() * qsizetype(sizeof(char16_t)));
	return program.contains(word.toLatin1()) || program.contains(utf16);
}

} // namespace

class TestNoHooks : public QObject
{
	Q_OBJECT

private slots:
	void shippedProgramHasNoAutomation_data();
	void shippedProgramHasNoAutomation();
};

void TestNoHooks::shippedProgramHasNoAutomation_data()
{
	QTest::addColumn<QString>("word");

	QTest::newRow("probe switch") << "SVILO_TEST_PROBE";
	QTest::newRow("preset attachments") << "SVILO_TEST_ATTACH";
	QTest::newRow("command file") << "/test-cmd";
	QTest::newRow("picture request") << "/shot-request";
	QTest::newRow("command poll") << "pollTestCommands";
	QTest::newRow("command runner") << "runTestCommand";
}

void TestNoHooks::shippedProgramHasNoAutomation()
{
	QFETCH(QString, word);
	static const QByteArray shipped = fileBytes(SVILO_PROGRAM);
	static const QByteArray testBuild = fileBytes(SVILO_TEST_BUILD);
	QVERIFY(!shipped.isEmpty());
	QVERIFY(!testBuild.isEmpty());
	QVERIFY2(holds(testBuild, word), qPrintable("the test build lacks " + word));
	QVERIFY2(!holds(shipped, word), qPrintable("the shipped program holds " + word));
}

QTEST_GUILESS_MAIN(TestNoHooks)
#include "tst_nohooks.moc"
