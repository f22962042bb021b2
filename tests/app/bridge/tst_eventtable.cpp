// The event table alone: which rows an event reaches (its exact name's, in
// the order they were added, else every family's it belongs to), and one
// that no row takes.
#include "eventhub.h"

#include <QtTest>

// Each test fills a fresh EventHub with handlers that append to a local list, dispatches one
// event, then checks that list and what dispatch returned. The table-driven test runs once per
// data row against the same four registrations, so a row's expected list must follow the order of
// those add calls.
class TestEventTable : public QObject
{
	Q_OBJECT

private slots:
	void rowsTakeTheirEvents_data();
	void rowsTakeTheirEvents();
	void rowsOfOneNameRunInOrder();
};

void TestEventTable::rowsTakeTheirEvents_data()
{
	QTest::addColumn<QString>("event");
	QTest::addColumn<QStringList>("reached");
	QTest::addColumn<bool>("taken");

	QTest::newRow("exact name") << "prov.check_sync" << QStringList{"prov.check_sync"} << true;
	QTest::newRow("exact beats family") << "prov.state" << QStringList{"prov.state"} << true;
	QTest::newRow("family") << "prov.pairing" << QStringList{"prov."} << true;
	QTest::newRow("nested families") << "prov.signin.list" << QStringList{"prov.", "prov.signin."} << true;
	// Without the trailing dot, "prov" matches neither "prov." nor "prov.signin.", so dispatch
	// returns false.
	QTest::newRow("a family's own name is no member") << "prov" << QStringList{} << false;
	QTest::newRow("unknown") << "call.state" << QStringList{} << false;
}

void TestEventTable::rowsTakeTheirEvents()
{
	QFETCH(QString, event);
	QFETCH(QStringList, reached);
	QFETCH(bool, taken);

	EventHub hub;
	QStringList seen;
	// The name is captured by value because the loop variable changes on each pass; by reference,
	// the handlers would be left with a dangling one.
	for (const char *name : {"prov.check_sync", "prov.state", "prov.", "prov.signin."})
		hub.add(name, [&seen, name](const QJsonObject &) { seen << QLatin1String(name); });
	const bool took = hub.dispatch(event, {{"ev", event}});

	QCOMPARE(seen, reached);
	QCOMPARE(took, taken);
}

void TestEventTable::rowsOfOneNameRunInOrder()
{
	EventHub hub;
	QStringList order;
	hub.add("conference.changed", [&](const QJsonObject &) { order << "flags"; });
	hub.add("conference.changed", [&](const QJsonObject &ev) {
		order << ev.value("mode").toString();
	});
	// This prefix also fits "conference.changed", so "family" missing from the result proves that
	// exact rows shut it out.
	hub.add("conference.", [&](const QJsonObject &) { order << "family"; });

	QVERIFY(hub.dispatch("conference.changed", {{"mode", "server"}}));
	QCOMPARE(order, (QStringList{"flags", "server"}));
}

QTEST_GUILESS_MAIN(TestEventTable)
#include "tst_eventtable.moc"
