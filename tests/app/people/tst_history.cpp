// The history alone over a fake link: the row an ended call leaves (missed,
// declined, answered elsewhere, answered), the row of a call that
// do-not-disturb held back, the missed-call count kept in the preferences,
// and the switch to the service's call log.
#include "contacts.h"
#include "fake_link.h"
#include "history.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestHistory : public QObject
{
	Q_OBJECT

private slots:
	void init();
	void anEndedCallLeavesItsRow_data();
	void anEndedCallLeavesItsRow();
	void aHeldBackCallIsMissed();
	void theCallLogTakesOverOnceOn();

private:
	QTemporaryDir dir_;
};

void TestHistory::init()
{
	QVERIFY(dir_.isValid());
	QFile::remove(dir_.filePath("history.json"));
}

void TestHistory::anEndedCallLeavesItsRow_data()
{
	QTest::addColumn<QJsonObject>("call");
	QTest::addColumn<qint64>("establishedMs");
	QTest::addColumn<bool>("declined");
	QTest::addColumn<bool>("missed");
	QTest::addColumn<bool>("elsewhere");
	QTest::addColumn<bool>("wasDeclined");

	const QJsonObject in{{"call", "c1"}, {"dir", "in"}, {"peer", "sip:5145550100@pbx"}};
	QJsonObject pulled = in;
	pulled.insert("elsewhere", true);
	const QJsonObject out{{"call", "c1"}, {"dir", "out"}, {"peer", "sip:5145550100@pbx"}};
	/* The core counts an answered call's seconds. */
	QJsonObject talked = in;
	talked.insert("duration", 5);
	const qint64 answered = QDateTime::currentMSecsSinceEpoch() - 5000;
	/* Answered 5 s ago, the clock then set back ten minutes. */
	const qint64 answeredAhead = answered + 600000;

	QTest::newRow("unanswered in: missed") << in << qint64(0) << false << true << false << false;
	QTest::newRow("declined in") << in << qint64(0) << true << false << false << true;
	QTest::newRow("answered elsewhere") << pulled << qint64(0) << false << false << true << false;
	QTest::newRow("answered in") << talked << answered << true << false << false << false;
	QTest::newRow("answered in, clock set back") << talked << answeredAhead << true << false << false
						    << false;
	QTest::newRow("unanswered out") << out << qint64(0) << false << false << false << false;
}

void TestHistory::anEndedCallLeavesItsRow()
{
	QFETCH(QJsonObject, call);
	QFETCH(qint64, establishedMs);
	QFETCH(bool, declined);
	QFETCH(bool, missed);
	QFETCH(bool, elsewhere);
	QFETCH(bool, wasDeclined);

	FakeLink link;
	Contacts contacts(link, dir_.path());
	link.speak({{"ev", "directory.changed"}, {"name", "Acme"},
		    {"entries", QJsonArray{QJsonObject{{"name", "Reception"}, {"number", "514-555-0100"}}}}});
	History history(link, contacts, dir_.path());
	QSignalSpy ended(&history, &History::callEnded);
	QSignalSpy missedChanged(&history, &History::missedChanged);

	history.addEnded(call, establishedMs, declined);

	QCOMPARE(history.local().count(), 1);
	const QJsonObject row = history.local().rows().first();
	QCOMPARE(row.value("number").toString(), QStringLiteral("5145550100"));
	QCOMPARE(row.value("name").toString(), QStringLiteral("Reception"));
	QCOMPARE(row.value("missed").toBool(), missed);
	QCOMPARE(row.value("elsewhere").toBool(), elsewhere);
	QCOMPARE(row.value("declined").toBool(), wasDeclined);
	QCOMPARE(row.value("duration").toInteger(), establishedMs ? 5 : 0);
	QCOMPARE(ended.count(), 1);
	QCOMPARE(history.missedCalls(), missed ? 1 : 0);
	QCOMPARE(missedChanged.count(), missed ? 1 : 0);
	QCOMPARE(link.prefs().value("missed").toInt(), missed ? 1 : 0);

	/* Kept in the file, newest first, for the next start. */
	History again(link, contacts, dir_.path());
	again.load();
	QCOMPARE(again.local().rows(), history.local().rows());
}

void TestHistory::aHeldBackCallIsMissed()
{
	FakeLink link;
	link.setPref("missed", 2);
	Contacts contacts(link, dir_.path());
	History history(link, contacts, dir_.path());
	QCOMPARE(history.missedCalls(), 2);

	QVERIFY(link.speak({{"ev", "call.dnd"}, {"peer", "sip:201@pbx"}, {"peer_name", "Alice"},
			    {"account", "l1"}, {"at", 1700000000}}));
	const QJsonObject row = history.local().rows().first();
	QCOMPARE(row.value("id").toString(), QStringLiteral("dnd:1700000000:201"));
	QCOMPARE(row.value("name").toString(), QStringLiteral("Alice"));
	QVERIFY(row.value("missed").toBool());
	QVERIFY(row.value("dnd").toBool());
	QCOMPARE(history.missedCalls(), 3);

	history.clearMissed();
	QCOMPARE(history.missedCalls(), 0);
	QCOMPARE(link.prefs().value("missed").toInt(), 0);
}

void TestHistory::theCallLogTakesOverOnceOn()
{
	FakeLink link;
	Contacts contacts(link, dir_.path());
	History history(link, contacts, dir_.path());
	QSignalSpy source(&history, &History::sourceChanged);
	QSignalSpy callLog(&history, &History::callLogChanged);
	QVERIFY(history.shown() == &history.local());

	QVERIFY(link.speak({{"ev", "calllog.changed"}}));
	QCOMPARE(link.lastArgs("calllog.list").value("limit").toInt(), 100);
	QVERIFY(link.answer("calllog.list", {{"enabled", true},
					     {"entries", QJsonArray{QJsonObject{{"id", "r1"}}}}}));
	QVERIFY(history.callLogEnabled());
	QCOMPARE(source.count(), 1);
	QCOMPARE(callLog.count(), 1);
	QCOMPARE(history.shown()->count(), 1);

	/* A refused list turns it off again. */
	history.refreshCallLog();
	QVERIFY(link.answer("calllog.list", {}, QStringLiteral("offline")));
	QVERIFY(!history.callLogEnabled());
	QCOMPARE(source.count(), 2);
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
