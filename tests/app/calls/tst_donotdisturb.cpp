// Do-not-disturb alone over a fake link: the state it takes from the core's
// reports and replies, and what the user's switch asks of the core.
#include "donotdisturb.h"
#include "fake_link.h"

#include <QSignalSpy>
#include <QtTest>

class TestDoNotDisturb : public QObject
{
	Q_OBJECT

private slots:
	void reportsAndRepliesSetTheState();
	void aReportWithoutActiveOrUnchangedSaysNothing();
	// Qt Test pairs this with the test of the same name by its _data ending and runs that test
	// once for each row; renaming one of the two without the other breaks the pairing.
	void theSwitchAsksTheCore_data();
	void theSwitchAsksTheCore();
};

void TestDoNotDisturb::reportsAndRepliesSetTheState()
{
	FakeLink link;
	DoNotDisturb dnd(link);
	QSignalSpy changed(&dnd, &DoNotDisturb::changed);

	dnd.refresh();
	QCOMPARE(link.sentNames(), QStringList{"dnd.get"});
	// The answer to dnd.get has no "ev" but carries the same fields as a dnd.state report, and all
	// three must be taken with a single change signal.
	QVERIFY(link.answer("dnd.get", {{"active", true}, {"mode", "schedule"}, {"until", 1700000000}}));
	QVERIFY(dnd.active());
	QCOMPARE(dnd.mode(), QStringLiteral("schedule"));
	QCOMPARE(dnd.until(), 1700000000);
	QCOMPARE(changed.count(), 1);

	// A report is the whole state and not a patch: mode and until are left out here, so they fall
	// back to "off" and 0 instead of keeping "schedule" and 1700000000.
	QVERIFY(link.speak({{"ev", "dnd.state"}, {"active", false}}));
	QVERIFY(!dnd.active());
	QCOMPARE(dnd.mode(), QStringLiteral("off"));
	QCOMPARE(dnd.until(), 0);
	QCOMPARE(changed.count(), 2);
}

void TestDoNotDisturb::aReportWithoutActiveOrUnchangedSaysNothing()
{
	FakeLink link;
	DoNotDisturb dnd(link);
	QVERIFY(link.speak({{"ev", "dnd.state"}, {"active", true}, {"mode", "on"}}));
	// The spy starts after the first report, so the change that report made isn't counted below.
	QSignalSpy changed(&dnd, &DoNotDisturb::changed);

	// Without "active" the whole report is dropped, its mode too: "off" must not replace the "on"
	// held.
	link.speak({{"ev", "dnd.state"}, {"mode", "off"}});
	link.speak({{"ev", "dnd.state"}, {"active", true}, {"mode", "on"}});
	dnd.refresh();
	// The third argument is the error; a refused question leaves the last known state standing.
	link.answer("dnd.get", {}, QStringLiteral("busy"));

	QCOMPARE(changed.count(), 0);
	QVERIFY(dnd.active());
	QCOMPARE(dnd.mode(), QStringLiteral("on"));
}

void TestDoNotDisturb::theSwitchAsksTheCore_data()
{
	QTest::addColumn<QJsonObject>("report");
	QTest::addColumn<bool>("on");
	QTest::addColumn<QString>("asked"); /* empty: nothing asked */

	QTest::newRow("off, switched on") << QJsonObject{{"active", false}, {"mode", "off"}} << true << "on";
	QTest::newRow("on, switched off") << QJsonObject{{"active", true}, {"mode", "on"}} << false << "off";
	QTest::newRow("on, switched on again") << QJsonObject{{"active", true}, {"mode", "on"}} << true << "";
	QTest::newRow("off, switched off again") << QJsonObject{{"active", false}, {"mode", "off"}} << false << "";
	// Being active isn't enough to skip the request: the mode is "schedule", so switching on still
	// asks for "on".
	QTest::newRow("schedule in force, switched on")
		<< QJsonObject{{"active", true}, {"mode", "schedule"}} << true << "on";
	// Here too the mode decides: nothing is active now, but "off" has to be asked for to replace
	// the schedule.
	QTest::newRow("schedule resting, switched off")
		<< QJsonObject{{"active", false}, {"mode", "schedule"}} << false << "off";
}

void TestDoNotDisturb::theSwitchAsksTheCore()
{
	QFETCH(QJsonObject, report);
	QFETCH(bool, on);
	QFETCH(QString, asked);

	FakeLink link;
	DoNotDisturb dnd(link);
	// The state is put in directly, without a message over the link, so whatever settingsAsked()
	// holds afterwards comes from set().
	dnd.take(report);
	dnd.set(on);

	if (asked.isEmpty()) {
		QVERIFY(link.settingsAsked().isEmpty());
		return;
	}
	// QCOMPARE leaves the function when it fails, so first() below is never called on an empty
	// list.
	QCOMPARE(link.settingsAsked().size(), 1);
	QCOMPARE(link.settingsAsked().first().first, QStringLiteral("dnd.mode"));
	QCOMPARE(link.settingsAsked().first().second.toString(), asked);
}

QTEST_GUILESS_MAIN(TestDoNotDisturb)
#include "tst_donotdisturb.moc"
