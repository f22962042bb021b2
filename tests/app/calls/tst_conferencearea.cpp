// The conference alone over a fake link and a calls model of its own: the
// command of each action, the calls it marks in or out from the core's
// report (a mix here, a room on the server, a report with parts missing),
// and what the user is told when the core turns a change down.
#include "conference.h"
#include "fake_link.h"
#include "jsonlistmodel.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {

// Three established calls that all start out marked as in the conference. A report therefore has
// to take marks away as well as leave them: with "c1" and "c3" listed, "c2" must lose its own.
struct ConferenceRig {
	ConferenceRig()
	{
		for (const char *id : {"c1", "c2", "c3"})
			calls.upsert({{"call", id}, {"state", "established"}, {"conference", true}});
	}
	bool in(const char *call) const { return calls.get(call).value("conference").toBool(); }

	FakeLink link;
	JsonListModel calls{"call", {"call", "state", "conference"}};
	// Declared last because it is built from link and calls: members are constructed in this order
	// and destroyed in reverse, so both outlive it.
	Conference conference{link, calls};
};

} // namespace

class TestConferenceArea : public QObject
{
	Q_OBJECT

private slots:
	void eachActionSendsItsCommand();
	void theReportMarksTheCalls_data();
	void theReportMarksTheCalls();
	void refusalsAreTold();
};

void TestConferenceArea::eachActionSendsItsCommand()
{
	struct Case {
		std::function<void(Conference &)> act;
		const char *cmd;
		QJsonObject args;
	};
	// The order matters: the test runs the actions from top to bottom and compares the n-th
	// command sent with the n-th entry.
	const Case cases[] = {
		{[](Conference &c) { c.merge(); }, "conference.merge", {}},
		{[](Conference &c) { c.split("c2"); }, "conference.split", {{"call", "c2"}}},
		{[](Conference &c) { c.add("c3"); }, "conference.add", {{"call", "c3"}}},
		{[](Conference &c) { c.end(); }, "conference.end", {}},
		{[](Conference &c) { c.removeParticipant("p7"); }, "conference.remove", {{"participant", "p7"}}},
	};
	ConferenceRig rig;
	// One rig serves all five actions and nothing is answered in between, so each has to send its
	// command without waiting for the reply to the one before.
	for (const Case &c : cases)
		c.act(rig.conference);
	// QCOMPARE returns from the test when the sizes differ, so the loop below can't index past the
	// end of cases.
	QCOMPARE(rig.link.sent().size(), qsizetype(std::size(cases)));
	for (qsizetype i = 0; i < rig.link.sent().size(); ++i) {
		QCOMPARE(rig.link.sent().at(i).cmd, QString::fromLatin1(cases[i].cmd));
		QCOMPARE(rig.link.sent().at(i).args, cases[i].args);
	}
}

void TestConferenceArea::theReportMarksTheCalls_data()
{
	QTest::addColumn<QJsonObject>("report");
	// Written in the order c1, c2, c3, because the test collects the marked calls in that order
	// and joins them with blanks: "c1 c3", not "c3 c1".
	QTest::addColumn<QString>("marked"); /* the calls in, joined */
	QTest::addColumn<QString>("mode");
	QTest::addColumn<int>("participants");

	QTest::newRow("mixed here") << QJsonObject{{"mode", "local"}, {"calls", QJsonArray{"c1", "c3"}}}
				    << "c1 c3" << "local" << 0;
	// There is no "calls" key at all here; the mark on "c2" comes from "call".
	QTest::newRow("a room on the server")
		<< QJsonObject{{"mode", "server"}, {"call", "c2"},
			       {"participants", QJsonArray{QJsonObject{{"id", "p1"}}, QJsonObject{{"id", "p2"}}}}}
		<< "c2" << "server" << 2;
	// The unknown call is passed over, and the three known ones still lose their marks because the
	// report doesn't list them.
	QTest::newRow("a call nobody lists") << QJsonObject{{"calls", QJsonArray{"ghost"}}} << "" << "local" << 0;
	QTest::newRow("over: nothing listed") << QJsonObject{} << "" << "local" << 0;
	// A string where an array belongs counts as an empty list, so "c1" isn't marked even though
	// the text matches its id.
	QTest::newRow("calls that are no list") << QJsonObject{{"calls", "c1"}} << "" << "local" << 0;
}

void TestConferenceArea::theReportMarksTheCalls()
{
	QFETCH(QJsonObject, report);
	QFETCH(QString, marked);
	QFETCH(QString, mode);
	QFETCH(int, participants);

	ConferenceRig rig;
	QSignalSpy changed(&rig.conference, &Conference::changed);
	// The event's name is added here so that the rows hold just the parts that differ, down to an
	// empty object.
	report.insert("ev", "conference.changed");
	QVERIFY(rig.link.speak(report));

	QStringList in;
	for (const char *call : {"c1", "c2", "c3"})
		if (rig.in(call))
			in << call;
	QCOMPARE(in.join(' '), marked);
	/* No row is made for a call the model doesn't list. */
	QCOMPARE(rig.calls.count(), 3);
	QCOMPARE(rig.conference.mode(), mode);
	// A report without "call" gives an empty string on the right, so in those rows the room's call
	// has to be empty too.
	QCOMPARE(rig.conference.roomCall(), report.value("call").toString());
	QCOMPARE(rig.conference.participants().size(), participants);
	QCOMPARE(changed.count(), 1);
}

void TestConferenceArea::refusalsAreTold()
{
	ConferenceRig rig;
	// Two removals are left open, then one is accepted and the other refused. Only the refusal may
	// add a notice, which is why four replies and events lead to three texts.
	rig.conference.removeParticipant("p1");
	rig.conference.removeParticipant("p2");
	QVERIFY(rig.link.answer("conference.remove"));
	QVERIFY(rig.link.answer("conference.remove", {}, "not_found"));
	// Neither this event nor the next carries a code or reason; the texts must come out whole
	// without them.
	QVERIFY(rig.link.speak({{"ev", "conference.remove_failed"}, {"participant", "p3"}}));
	QVERIFY(rig.link.speak({{"ev", "conference.fallback"}}));
	QCOMPARE(rig.link.notices(), (QStringList{"Could not remove that person.",
						  "That person was no longer in the conference.",
						  "No conference on the server: the calls are mixed on this computer."}));
}

// The guiless main creates a QCoreApplication, which is enough here: the test uses signals and
// data but no windows.
QTEST_GUILESS_MAIN(TestConferenceArea)
#include "tst_conferencearea.moc"
