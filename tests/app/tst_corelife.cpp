// The bridge against the real core: start and stop, command numbering and
// replies, events handed over to the interface thread, the start-up
// sequence and the network watcher's command.
#include "corebridge.h"
#include "svilo.h"
#include "home_test.h"
#include "test_home.h"

#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Longest wait for the core, in milliseconds. The waits end as soon as their condition holds, so a
// generous value costs time only when a test fails.
constexpr int coreWaitMs = 10000;

// One reply as its callback saw it. The thread is recorded inside the callback, since afterwards
// nothing tells where it ran.
struct Reply {
	int id;
	bool ok;
	QThread *thread;
};

// Compares whole lines without their time, not parts of them, so the text must include the level,
// as in "warn command 0 failed: bad_json".
bool logHas(const QString &text)
{
	return TestHome::logTexts().contains(text);
}

} // namespace

class TestCoreLife : public HomeTest
{
	Q_OBJECT

private slots:
	void failedStartLogsTheCoreCode();
	void secondStartLogsTheCoreCode();
	void stopIsHarmlessTwice();
	void destructionStopsTheCore();
	void idsRunOnAfterARefusedSend();
	void stoppedCoreKeepsNoCallback();
	void repliesComeOnceInOrderOnTheInterfaceThread();
	void replyWithIdZeroCallsNothing();
	void argumentsCannotReplaceIdOrName();
	void scriptFunctionsGetTheirReply();
	void readyRunsTheStartUpSequence();
	void networkChangeReachesTheCore();
	void anUnusableCaFileIsToldAndTheCoreStarts_data();
	void anUnusableCaFileIsToldAndTheCoreStarts();
};

void TestCoreLife::failedStartLogsTheCoreCode()
{
	// A listen address with a line break in it makes the core refuse to start with EINVAL. It must
	// be set before start(); TestHome clears the SVILO_ variables again.
	qputenv("SVILO_SIP_LISTEN", "127.0.0.1:0\nx");
	CoreBridge bridge;
	QVERIFY(!bridge.start());
	QVERIFY(logHas(QString("error core start failed: %1").arg(EINVAL)));
	// A failed start must leave nothing half running: the watcher is idle and send() answers -1,
	// as before any start.
	QVERIFY(!bridge.netWatch().isActive());
	QCOMPARE(bridge.send("log.level", {{"level", "info"}}), -1);
}

void TestCoreLife::secondStartLogsTheCoreCode()
{
	CoreBridge bridge;
	QVERIFY(bridge.start());
	QVERIFY(bridge.netWatch().isActive());
	QVERIFY(!bridge.start());
	// The second start is refused with EALREADY, which is logged, but the refusal must not tear
	// down the core that is already running.
	QVERIFY(logHas(QString("error core start failed: %1").arg(EALREADY)));
	/* The core still runs for the first start. */
	QVERIFY(bridge.send("log.level", {{"level", "info"}}) > 0);
}

void TestCoreLife::stopIsHarmlessTwice()
{
	CoreBridge bridge;
	// A stop before any start must do nothing, and must not spoil the start that follows.
	bridge.stop();
	QVERIFY(bridge.start());
	// Attached after start() without missing the signal: events are handed to the interface
	// thread, and its event loop first runs inside wait().
	QSignalSpy ready(&bridge, &CoreBridge::readyChanged);
	QVERIFY(ready.wait(coreWaitMs));
	QVERIFY(bridge.ready());
	bridge.stop();
	QVERIFY(!bridge.ready());
	QVERIFY(!bridge.netWatch().isActive());
	bridge.stop();
	QCOMPARE(bridge.send("log.level", {{"level", "info"}}), -1);
}

void TestCoreLife::destructionStopsTheCore()
{
	{
		// The inner scope destroys this bridge before the second one starts. The core refuses a
		// start while it runs, so the second start succeeds only if the destructor stopped it.
		CoreBridge first;
		QVERIFY(first.start());
	}
	CoreBridge second;
	QVERIFY(second.start());
}

// A refused send returns -1 but still uses up its number: the refused one takes 1, so the next two
// get 2 and 3. send() and command() draw on the same count. No event loop runs in between, so the
// start-up commands take no numbers here.
void TestCoreLife::idsRunOnAfterARefusedSend()
{
	CoreBridge bridge;
	QCOMPARE(bridge.send("log.level", {{"level", "info"}}), -1);
	QVERIFY(bridge.start());
	QCOMPARE(bridge.send("log.level", {{"level", "info"}}), 2);
	QCOMPARE(bridge.command("log.level", {{"level", "info"}}), 3);
}

void TestCoreLife::stoppedCoreKeepsNoCallback()
{
	CoreBridge bridge;
	auto token = std::make_shared<int>(0);
	bool called = false;
	QCOMPARE(bridge.send("log.level", {},
			     [token, &called](const QJsonObject &) { called = true; }),
		 -1);
	// The callback's captured copy raises the count while the function exists. A count of 1 shows
	// that the refused send let go of the function and its captures, instead of keeping them for a
	// reply that can't come.
	QCOMPARE(token.use_count(), 1);
	QVERIFY(!called);
}

void TestCoreLife::repliesComeOnceInOrderOnTheInterfaceThread()
{
	CoreBridge bridge;
	QVERIFY(bridge.start());
	QList<Reply> replies;
	const auto record = [&replies](const QJsonObject &r) {
		replies << Reply{r.value("id").toInt(), r.value("ok").toBool(),
				 QThread::currentThread()};
	};
	// A braced list is evaluated from left to right, so the commands go out in this order and
	// ids.at(i) belongs to command i. The second fails for its name and the third for its level.
	const QList<int> ids = {
		bridge.send("log.level", {{"level", "debug"}}, record),
		bridge.send("no.such_command", {}, record),
		bridge.send("log.level", {{"level", "loud"}}, record),
		bridge.send("log.level", {{"level", "info"}}, record),
	};
	QTRY_COMPARE_WITH_TIMEOUT(replies.size(), ids.size(), coreWaitMs);

	/* A last command: its reply comes after any late duplicate. */
	bool last = false;
	bridge.send("log.level", {{"level", "info"}},
		    [&last](const QJsonObject &) { last = true; });
	QTRY_VERIFY_WITH_TIMEOUT(last, coreWaitMs);

	// Counted again after the last command's reply: a reply delivered twice would have made the
	// list longer than the four ids.
	QCOMPARE(replies.size(), ids.size());
	for (int i = 0; i < ids.size(); ++i) {
		QCOMPARE(replies.at(i).id, ids.at(i));
		QCOMPARE(replies.at(i).thread, QThread::currentThread());
	}
	QCOMPARE(replies.at(0).ok, true);
	QCOMPARE(replies.at(1).ok, false);
	QCOMPARE(replies.at(2).ok, false);
	QVERIFY(logHas(QString("warn command %1 failed: unknown_command").arg(ids.at(1))));
}

void TestCoreLife::replyWithIdZeroCallsNothing()
{
	CoreBridge bridge;
	QVERIFY(bridge.start());
	int calls = 0;
	const int id = bridge.send("log.level", {{"level", "info"}},
				   [&calls](const QJsonObject &) { ++calls; });
	// Goes straight to the core, past the bridge's numbering. The text can't be parsed, so the
	// failure is reported under id 0, which belongs to no waiting function.
	QCOMPARE(svilo_command("{not json"), 0);
	bool last = false;
	bridge.send("log.level", {{"level", "info"}},
		    [&last](const QJsonObject &) { last = true; });
	QTRY_VERIFY_WITH_TIMEOUT(last, coreWaitMs);
	QVERIFY(id > 0);
	// The first command's own reply is the one call counted; the reply with id 0 came before the
	// last reply and must not have added another.
	QCOMPARE(calls, 1);
	QVERIFY(logHas("warn command 0 failed: bad_json"));
}

void TestCoreLife::argumentsCannotReplaceIdOrName()
{
	CoreBridge bridge;
	QVERIFY(bridge.start());
	QJsonObject reply;
	// The arguments collide with the fields that the bridge fills in itself. Had the given name
	// won, the command would fail as unknown; had 99 won, the reply would not find its function.
	const int id = bridge.send("log.level",
				   {{"id", 99}, {"cmd", "no.such"}, {"level", "warn"}},
				   [&reply](const QJsonObject &r) { reply = r; });
	QTRY_VERIFY_WITH_TIMEOUT(!reply.isEmpty(), coreWaitMs);
	QCOMPARE(reply.value("id").toInt(), id);
	QVERIFY(reply.value("ok").toBool());
}

void TestCoreLife::scriptFunctionsGetTheirReply()
{
	CoreBridge bridge;
	QJSEngine engine;
	// A QObject without a parent may otherwise be owned by the script engine and deleted by its
	// garbage collector, while this one lives on the stack.
	QJSEngine::setObjectOwnership(&bridge, QJSEngine::CppOwnership);
	engine.globalObject().setProperty("Core", engine.newQObject(&bridge));
	QVERIFY(bridge.start());

	// The second command passes a string where a function belongs: it must still get its number
	// and raise no script error. The fourth leaves out arguments and function. Two functions
	// remain, so got ends with two entries.
	const QJSValue ids = engine.evaluate(
		"var got = [];"
		"[Core.command('log.level', {level: 'warn'}, function (r) { got.push(r.ok); }),"
		" Core.command('no.such', {}, 'not a function'),"
		" Core.command('log.level', {level: 'nope'}, function (r) { got.push(r.error); }),"
		" Core.command('core.dnd')]");
	QVERIFY2(!ids.isError(), qPrintable(ids.toString()));
	QCOMPARE(ids.property(0).toInt(), 1);
	QCOMPARE(ids.property(1).toInt(), 2);
	QTRY_COMPARE_WITH_TIMEOUT(engine.evaluate("got.length").toInt(), 2, coreWaitMs);
	QCOMPARE(engine.evaluate("got[0]").toBool(), true);
	QCOMPARE(engine.evaluate("got[1]").toString(), QString("failed"));
}

void TestCoreLife::readyRunsTheStartUpSequence()
{
	CoreBridge bridge;
	QThread *readyThread = nullptr;
	connect(&bridge, &CoreBridge::readyChanged, this,
		[&readyThread] { readyThread = QThread::currentThread(); });
	QSignalSpy update(&bridge, &CoreBridge::updateCheckRequested);
	QVERIFY(bridge.start());
	// By the time the update check is asked for with the reason "startup", the bridge must already
	// be ready.
	QVERIFY(update.wait(coreWaitMs));
	QCOMPARE(update.first().at(0).toString(), QString("startup"));
	QVERIFY(bridge.ready());
	QCOMPARE(readyThread, QThread::currentThread());

	/* Every command of the sequence is answered, in order, before a
	 * command sent after it; the answers the core can't give yet come
	 * back as failures, which the bridge only logs. */
	int last = 0;
	const int sentinel = bridge.send("log.level", {{"level", "info"}},
					 [&last](const QJsonObject &r) { last = r.value("id").toInt(); });
	QTRY_VERIFY_WITH_TIMEOUT(last == sentinel, coreWaitMs);
	QList<int> answered;
	const QStringList texts = TestHome::logTexts();
	for (const QString &t : texts) {
		// Log lines that aren't events are skipped; mid(6) below cuts off "event " and leaves the
		// JSON.
		if (!t.startsWith("event "))
			continue;
		const QJsonObject ev = QJsonDocument::fromJson(t.mid(6).toUtf8()).object();
		if (ev.value("ev").toString() == "result")
			answered << ev.value("id").toInt();
		else if (ev.value("ev").toString() == "core.ready")
			QVERIFY(answered.isEmpty());
	}
	/* Replies may have sent more commands (the language once the
	 * settings came): those are answered later still. */
	QVERIFY(sentinel > 10);
	QVERIFY(answered.size() >= sentinel);
	// Numbers start at 1, so entry 0 must be 1, entry 1 must be 2, and so on up to the sentinel. A
	// missing, repeated or swapped reply breaks the row; entries after the sentinel are not
	// compared.
	for (int i = 0; i < sentinel; ++i)
		QCOMPARE(answered.at(i), i + 1);
}

void TestCoreLife::networkChangeReachesTheCore()
{
	const QString net = home_->path() + "/net";
	// Makes the watcher read the addresses from a file, which the test can rewrite to play a
	// change of network.
	qputenv("SVILO_NETWATCH_FILE", net.toLocal8Bit());
	QFile f(net);
	QVERIFY(f.open(QIODevice::WriteOnly));
	f.write("en0=10.0.0.1");
	f.close();

	CoreBridge bridge;
	QVERIFY(bridge.start());
	const int before = bridge.send("log.level", {{"level", "info"}});
	QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
	f.write("en0=10.0.0.2");
	f.close();
	bridge.netWatch().poll();
	bridge.netWatch().poll();
	QVERIFY(logHas("info network changed (addresses): net.changed"));

	// The watcher's command takes the number after before, as no event loop has run to let another
	// command in: if before is 1, its reply has id 2.
	const QString answered =
		QString("event {\"ev\":\"result\",\"id\":%1,\"ok\":true}").arg(before + 1);
	QTRY_VERIFY_WITH_TIMEOUT(logHas(answered), coreWaitMs);
}

/* The CA file named to the core can't be used: the core starts all the
 * same, the log says why, and the user is told once it is ready; a file
 * that can be used (the system's bundle) is never told. */
void TestCoreLife::anUnusableCaFileIsToldAndTheCoreStarts_data()
{
	QTest::addColumn<QString>("name");
	QTest::addColumn<QString>("why");
	QTest::newRow("too large") << "large.pem" << "it is larger than 4 MB";
	QTest::newRow("missing") << "none.pem" << "it doesn't exist";
	QTest::newRow("a folder") << "folder.pem" << "it isn't a file";
	QTest::newRow("a FIFO") << "fifo.pem" << "it isn't a file";
	QTest::newRow("no certificate") << "junk.pem" << "it holds no certificate";
	QTest::newRow("the system's bundle") << "" << "";
}

void TestCoreLife::anUnusableCaFileIsToldAndTheCoreStarts()
{
	QFETCH(QString, name);
	QFETCH(QString, why);
	const QString path = home_->path() + "/" + name;
	QFile file(path);
	// Only these two names get content here. "none.pem" is never made, and the folder and the FIFO
	// have their own steps below.
	if (name == "large.pem" || name == "junk.pem") {
		QVERIFY(file.open(QIODevice::WriteOnly));
		// The shift binds tighter than the conditional: junk.pem gets 9 bytes, large.pem 5 << 20 =
		// 5242880, which is over 4 MB.
		QVERIFY(file.write(QByteArray(name == "junk.pem" ? 9 : 5 << 20, '#')) > 0);
		file.close();
	}
	if (name == "folder.pem")
		QVERIFY(QDir().mkpath(path));
	// Opening a FIFO for reading normally blocks until a writer comes, and none does here, so this
	// row also shows that the start doesn't hang on one.
	if (name == "fifo.pem")
		QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
	if (!name.isEmpty())
		qputenv("SVILO_CA_FILE", QFile::encodeName(path));

	CoreBridge bridge;
	QSignalSpy notices(&bridge, &CoreBridge::notice);
	QVERIFY(bridge.start());
	QTRY_VERIFY_WITH_TIMEOUT(bridge.ready(), coreWaitMs);
	bool answered = false;
	// A round trip after ready: what the core reported before this reply has been handled once it
	// arrives, so the counts below are final.
	bridge.send("log.level", {{"level", "info"}},
		    [&answered](const QJsonObject &) { answered = true; });
	QTRY_VERIFY_WITH_TIMEOUT(answered, coreWaitMs);

	const QStringList told = TestHome::logTexts().filter("not used (");
	if (why.isEmpty()) {
		QCOMPARE(notices.size(), 0);
		QVERIFY2(told.isEmpty(), qPrintable(told.join('\n')));
		return;
	}
	QCOMPARE(notices.size(), 1);
	QCOMPARE(notices.first().first().toString(),
		 QString("The certificate file %1 isn't used (%2): only the system's "
			 "certificate authorities are trusted.").arg(path, why));
	QCOMPARE(told.size(), 1);
	// Only the start of the line is compared; the reason that the log gives in parentheses is left
	// open.
	QVERIFY2(told.first().startsWith("warn CA file " + path + " not used ("), qPrintable(told.first()));
}

QTEST_GUILESS_MAIN(TestCoreLife)
#include "tst_corelife.moc"
