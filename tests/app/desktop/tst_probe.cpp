// The automation of the program's test build: switched on by its
// variables, commands read from the logs folder's "test-cmd" file and
// pictures taken on "shot-request", each written as a probe line of the
// interface log (with a scripted core); and raising the window.
#include "core_double.h"
#include "corebridge.h"
#include "scripted_test.h"
#include "testhooks.h"
#include "windowraise.h"

#include <QFile>
#include <QQuickWindow>
#include <QtTest>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
	QFile f(path);
	QVERIFY(f.open(QIODevice::WriteOnly));
	f.write(bytes);
}

QStringList probeLines(const QString &tag)
{
	QStringList lines;
	for (const QString &l : TestHome::logTexts())
		if (l.startsWith("probe " + tag + " "))
			lines << l.mid(7 + tag.size());
	return lines;
}

} // namespace

class TestProbe : public ScriptedTest
{
	Q_OBJECT

private slots:
	void init();
	void attachFromTheEnvironment_data();
	void attachFromTheEnvironment();
	void commands_data();
	void commands();
	void coreCommandIsSent();
	void fileIsReadOnce();
	void picturesOfVisibleWindows();
	void raisingShowsAndRestores();

private:
	QString logs() const { return TestHome::dataDir() + "/logs"; }
};

void TestProbe::init()
{
	ScriptedTest::init();
	/* Set, even empty, the switch turns the hooks on. */
	qputenv("SVILO_TEST_PROBE", "");
	prepareTestHooks();
}

void TestProbe::attachFromTheEnvironment_data()
{
	QTest::addColumn<QByteArray>("value");
	QTest::addColumn<QStringList>("paths");

	QTest::newRow("unset") << QByteArray() << QStringList();
	QTest::newRow("empty part dropped") << QByteArray("/a/b.png||/c d.pdf")
					    << QStringList{"/a/b.png", "/c d.pdf"};
}

void TestProbe::attachFromTheEnvironment()
{
	QFETCH(QByteArray, value);
	QFETCH(QStringList, paths);
	if (value.isNull())
		qunsetenv("SVILO_TEST_ATTACH");
	else
		qputenv("SVILO_TEST_ATTACH", value);
	prepareTestHooks();
	CoreBridge core;
	QVERIFY(core.probing());
	QCOMPARE(core.testAttach(), paths);
}

void TestProbe::commands_data()
{
	QTest::addColumn<QByteArray>("file");
	QTest::addColumn<QStringList>("records");

	QTest::newRow("core command")
		<< QByteArray("core dnd.get\n")
		<< QStringList{"{\"line\":\"core dnd.get\",\"ok\":true}"};
	QTest::newRow("core command with bad JSON is still sent")
		<< QByteArray("core dnd.get {oops\n")
		<< QStringList{"{\"line\":\"core dnd.get {oops\",\"ok\":true}"};
	QTest::newRow("method without argument")
		<< QByteArray("clearMissedCalls\n")
		<< QStringList{"{\"line\":\"clearMissedCalls\",\"ok\":true}"};
	QTest::newRow("method with the wrong number of words")
		<< QByteArray("clearMissedCalls now please\n")
		<< QStringList{"{\"line\":\"clearMissedCalls now please\",\"ok\":false}"};
	QTest::newRow("method with two words")
		<< QByteArray("setSetting ui.theme\ncopyText hello\n")
		<< QStringList{"{\"line\":\"setSetting ui.theme\",\"ok\":false}",
			       "{\"line\":\"copyText hello\",\"ok\":true}"};
	QTest::newRow("unknown method and blank line")
		<< QByteArray("noSuchThing\n   \n")
		<< QStringList{"{\"line\":\"noSuchThing\",\"ok\":false}"};
}

void TestProbe::commands()
{
	QFETCH(QByteArray, file);
	QFETCH(QStringList, records);
	CoreBridge core;
	QVERIFY(core.start());
	writeFile(logs() + "/test-cmd", file);
	pollTestCommands(&core);
	QCOMPARE(probeLines("test-cmd"), records);
}

void TestProbe::coreCommandIsSent()
{
	CoreBridge core;
	QVERIFY(core.start());
	CoreDouble::clearCommands();
	writeFile(logs() + "/test-cmd", "core dnd.get\ncore settings.set {\"key\":\"a\",\"value\":1}\n");
	pollTestCommands(&core);
	QCOMPARE(CoreDouble::commandNames(), (QStringList{"dnd.get", "settings.set"}));
	QCOMPARE(CoreDouble::lastCommand("dnd.get").size(), 2);
	QCOMPARE(CoreDouble::lastCommand("settings.set").value("key").toString(), QString("a"));
}

void TestProbe::fileIsReadOnce()
{
	CoreBridge core;
	writeFile(logs() + "/test-cmd", "clearMissedCalls\n");
	pollTestCommands(&core);
	QVERIFY(!QFile::exists(logs() + "/test-cmd"));
	pollTestCommands(&core);
	QCOMPARE(probeLines("test-cmd").size(), 1);
}

void TestProbe::picturesOfVisibleWindows()
{
	CoreBridge core;
	QQuickWindow first, hidden, second;
	first.setTitle("first");
	second.setTitle("second");
	first.setColor(Qt::red);
	first.resize(40, 30);
	second.resize(40, 30);
	first.show();
	second.show();
	QVERIFY(QTest::qWaitForWindowExposed(&first));
	QVERIFY(QTest::qWaitForWindowExposed(&second));
	writeFile(logs() + "/shot-request", "");
	pollTestCommands(&core);
	pollTestCommands(&core);
	const QStringList shots = probeLines("shot");
	QCOMPARE(shots.size(), 2);
	QVERIFY(shots[0].contains("shot-0.png") && shots[0].contains("\"title\":\"first\""));
	QVERIFY(shots[1].contains("shot-1.png") && shots[1].contains("\"title\":\"second\""));
	QCOMPARE(probeLines("shots"), QStringList{R"({"titles":["first","second"]})"});
	const QImage picture(logs() + "/shot-0.png");
	QCOMPARE(picture.pixelColor(5, 5), QColor(Qt::red));
}

void TestProbe::raisingShowsAndRestores()
{
	CoreBridge core;
	QQuickWindow window;
	raiseWindow(&window, &core);
	QVERIFY(window.isVisible());
	window.showMinimized();
	raiseWindow(&window, &core);
	QVERIFY(!(window.windowStates() & Qt::WindowMinimized));
	/* The log's masking hides whatever follows "token=". */
	const QStringList log = TestHome::logTexts();
	QCOMPARE(log.filter(QRegularExpression("^info raise: visible=0 active=0 minimized=0 token=\\S+ platform=offscreen$")).size(), 1);
	QCOMPARE(log.filter(QRegularExpression("^info raise: visible=1 active=0 minimized=1 ")).size(), 1);
	QTRY_VERIFY(TestHome::logTexts().filter("after 300 ms").size() == 2);
}

QTEST_MAIN(TestProbe)
#include "tst_probe.moc"
