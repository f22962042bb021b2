// The shipped program carries none of the automation of its test build:
// neither the variables that switch it on or point the updater at a test
// feed, nor the command and picture files it polls, nor the functions that
// run them, nor the writer of the screens' probe reports. Each word is looked for
// in the program's bytes as the compiler leaves it: one byte a character
// (C strings, symbol names) and two (Qt's string literals); the test
// build has each that it still uses, so that a word the reading can't find
// fails here.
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
	QTest::addColumn<bool>("inTestBuild");

	QTest::newRow("probe switch") << "SVILO_TEST_PROBE" << true;
	QTest::newRow("preset attachments") << "SVILO_TEST_ATTACH" << true;
	QTest::newRow("command file") << "/test-cmd" << true;
	QTest::newRow("picture request") << "/shot-request" << true;
	QTest::newRow("command poll") << "pollTestCommands" << true;
	QTest::newRow("command runner") << "runTestCommand" << true;
	QTest::newRow("report writer") << "ProbeLogWriter" << true;
	QTest::newRow("report writer's switch") << "enableTestHooks" << true;
	QTest::newRow("test update feed") << "SVILO_UPDATE_FEED" << true;
	QTest::newRow("test update authority") << "SVILO_UPDATE_CA" << true;
	QTest::newRow("test update key") << "SVILO_UPDATE_KEY" << true;
	QTest::newRow("test update hosts") << "SVILO_UPDATE_HOSTS" << true;
	/* The tests set the quality test's length on the bridge itself. */
	QTest::newRow("quality test length") << "SVILO_QUALITY_TEST_SECONDS" << false;
}

void TestNoHooks::shippedProgramHasNoAutomation()
{
	QFETCH(QString, word);
	QFETCH(bool, inTestBuild);
	static const QByteArray shipped = fileBytes(SVILO_PROGRAM);
	static const QByteArray testBuild = fileBytes(SVILO_TEST_BUILD);
	QVERIFY(!shipped.isEmpty());
	QVERIFY(!testBuild.isEmpty());
	QVERIFY2(holds(testBuild, word) == inTestBuild,
		 qPrintable("the test build " + QString(inTestBuild ? "lacks " : "holds ") + word));
	QVERIFY2(!holds(shipped, word), qPrintable("the shipped program holds " + word));
}

QTEST_GUILESS_MAIN(TestNoHooks)
#include "tst_nohooks.moc"
