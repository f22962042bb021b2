// A full command queue in the core is back-pressure, not a refusal: the
// bridge keeps the commands it could not hand over, in order, and offers
// them again until the core takes them (with a scripted core).
#include "core_double.h"
#include "corebridge.h"
#include "scripted_test.h"

#include <QtTest>

#include <cerrno>

class TestCommandQueue : public ScriptedTest
{
	Q_OBJECT

private slots:
	void fullQueueKeepsEveryCommandInOrder();
	void repliesReachTheirFunctionsAfterTheWait();
	void otherRefusalsAreReported();
	void stopDropsWhatWaits();
};

void TestCommandQueue::fullQueueKeepsEveryCommandInOrder()
{
	CoreBridge core;
	QVERIFY(core.start());
	CoreDouble::refuseCommands(5, EAGAIN);
	const int a = core.send("a.one");
	const int b = core.send("a.two");
	const int c = core.command("a.three");
	QVERIFY(a > 0 && b > a && c > b);
	QCOMPARE(CoreDouble::commandNames(), QStringList());
	QTRY_COMPARE(CoreDouble::commandNames(), (QStringList{"a.one", "a.two", "a.three"}));
	const QList<QJsonObject> sent = CoreDouble::commands();
	QCOMPARE(sent[0].value("id").toInt(), a);
	QCOMPARE(sent[2].value("id").toInt(), c);
}

void TestCommandQueue::repliesReachTheirFunctionsAfterTheWait()
{
	CoreBridge core;
	QVERIFY(core.start());
	CoreDouble::refuseCommands(2, EAGAIN);
	QJsonObject reply;
	core.send("dnd.get", {}, [&reply](const QJsonObject &r) { reply = r; });
	QTRY_COMPARE(CoreDouble::commandNames(), QStringList{"dnd.get"});
	CoreDouble::answer("dnd.get", {{"ok", true}, {"data", QJsonObject{{"active", true}}}});
	QVERIFY(reply.value("ok").toBool());
	QVERIFY(reply.value("data").toObject().value("active").toBool());
}

void TestCommandQueue::otherRefusalsAreReported()
{
	CoreBridge core;
	QVERIFY(core.start());
	CoreDouble::refuseCommands(1, EINVAL);
	bool called = false;
	QCOMPARE(core.send("x.y", {}, [&called](const QJsonObject &) { called = true; }), -1);
	QCOMPARE(core.send("x.z"), 2);
	QCOMPARE(CoreDouble::commandNames(), QStringList{"x.z"});
	QVERIFY(!called);
}

void TestCommandQueue::stopDropsWhatWaits()
{
	CoreBridge core;
	QVERIFY(core.start());
	CoreDouble::refuseCommands(1000000, EAGAIN);
	bool called = false;
	core.send("a.b", {}, [&called](const QJsonObject &) { called = true; });
	core.stop();
	CoreDouble::refuseCommands(0, 0);
	/* Started again: whatever still waited would go out before this. */
	QVERIFY(core.start());
	QVERIFY(core.send("c.d") > 0);
	QTRY_VERIFY(!CoreDouble::commandNames().isEmpty());
	QCOMPARE(CoreDouble::commandNames(), QStringList{"c.d"});
	QVERIFY(!called);
}

QTEST_GUILESS_MAIN(TestCommandQueue)
#include "tst_commandqueue.moc"
