// The conference and agent status against the scripted core: the commands
// of the screens' actions, the conference as the core reports it (mixed
// here or in a server room with participants), and what the user is told
// when a change is refused.
#include "bridge_test.h"
#include "core_double.h"

#include <QJsonArray>
#include <QtTest>

namespace {

/* The command without its number. */
QJsonObject sentWithoutId(const QString &name)
{
	// The number in "id" is dropped so that a test can compare all that remains with a literal
	// object: a field too many fails as surely as a missing one.
	QJsonObject c = CoreDouble::lastCommand(name);
	c.remove("id");
	return c;
}

} // namespace

// The tests work bridge_ from both ends: they call one of its methods and read the command
// CoreDouble recorded, or hand it an event or an answer and read its getters and signals.
class TestConference : public BridgeTest
{
	Q_OBJECT

private slots:
	void actionsSendOneCommand_data();
	void actionsSendOneCommand();
	void serverRoomMarksItsCallAlone();
	void emptyConferenceClearsEveryRow();
	void refusedRemovalIsToldOnce();
	void coreNoticesAreShown_data();
	void coreNoticesAreShown();
	void refusedAgentStatusIsTold();
	void agentsAreTheCoresList();
};

// Each row pairs the word that picks a call in the test with the whole command expected from it,
// so "merge" also proves that no call is named in the command.
void TestConference::actionsSendOneCommand_data()
{
	QTest::addColumn<QString>("action");
	QTest::addColumn<QJsonObject>("command");
	QTest::newRow("merge") << "merge" << QJsonObject{{"cmd", "conference.merge"}};
	QTest::newRow("split") << "split" << QJsonObject{{"cmd", "conference.split"}, {"call", "c2"}};
	QTest::newRow("add") << "add" << QJsonObject{{"cmd", "conference.add"}, {"call", "c2"}};
	QTest::newRow("end") << "end" << QJsonObject{{"cmd", "conference.end"}};
	QTest::newRow("remove") << "remove"
				<< QJsonObject{{"cmd", "conference.remove"}, {"participant", "p7"}};
	QTest::newRow("agent") << "agent"
			       << QJsonObject{{"cmd", "agent.set"}, {"agent", "ag1"}, {"status", "On Break"}};
}

void TestConference::actionsSendOneCommand()
{
	QFETCH(QString, action);
	QFETCH(QJsonObject, command);
	// The last branch takes whatever isn't named above it, so a new row needs a branch of its own
	// here; without one it would send agent.set and fail on the command's name.
	if (action == "merge")
		bridge_->mergeCalls();
	else if (action == "split")
		bridge_->splitCall("c2");
	else if (action == "add")
		bridge_->addToConference("c2");
	else if (action == "end")
		bridge_->endConference();
	else if (action == "remove")
		bridge_->removeParticipant("p7");
	else
		bridge_->setAgentStatus("ag1", "On Break");
	// This counts commands of every name, so it also catches an action that sends a second,
	// unexpected one. It relies on the record being empty when the test begins.
	QCOMPARE(CoreDouble::commands().size(), 1);
	QCOMPARE(sentWithoutId(command.value("cmd").toString()), command);
}

void TestConference::serverRoomMarksItsCallAlone()
{
	// The room's call sits between two others, so a mark that spills onto a neighbour on either
	// side shows up in the last loop.
	for (const char *id : {"c1", "room", "c3"})
		CoreDouble::deliver(callEvent(id, "established", {{"dir", "out"}}));
	// Made after the three calls are delivered, so that only what the conference report causes is
	// counted.
	QSignalSpy changed(bridge_.get(), &CoreBridge::confChanged);
	const QJsonArray people{QJsonObject{{"id", "p1"}, {"name", "Me"}, {"self", true}},
				QJsonObject{{"id", "p2"}, {"name", "Ann"}},
				QJsonObject{{"id", "p3"}, {"name", "Bob"}}};
	// "calls" is empty although a conference is on: for a server room the call to mark is named by
	// "call" alone.
	CoreDouble::deliver(QJsonObject{{"ev", "conference.changed"}, {"mode", "server"},
					{"call", "room"}, {"calls", QJsonArray()},
					{"ready", true}, {"participants", people}});
	// Mode, room and participants all change with this report, yet listeners are told once.
	QCOMPARE(changed.count(), 1);
	QCOMPARE(bridge_->confMode(), QString("server"));
	QCOMPARE(bridge_->confRoomCall(), QString("room"));
	QCOMPARE(bridge_->confParticipants().size(), 3);
	QCOMPARE(bridge_->confParticipants().at(2).toMap().value("name").toString(), QString("Bob"));
	for (const char *id : {"c1", "room", "c3"})
		QCOMPARE(bridge_->calls()->get(id).value("conference").toBool(), QString(id) == "room");
}

void TestConference::emptyConferenceClearsEveryRow()
{
	for (const char *id : {"c1", "c2"})
		CoreDouble::deliver(callEvent(id, "established", {{"dir", "out"}}));
	// Both rows get the mark first; without that, the checks after the second report would pass on
	// rows that never had one.
	CoreDouble::deliver(QJsonObject{{"ev", "conference.changed"}, {"mode", "local"},
					{"calls", QJsonArray{"c1", "c2"}}});
	QVERIFY(bridge_->calls()->get("c1").value("conference").toBool());
	// This report carries no mode, call or participants. The getters must then give "local" and
	// empty values.
	CoreDouble::deliver(QJsonObject{{"ev", "conference.changed"}, {"calls", QJsonArray()}});
	for (const char *id : {"c1", "c2"})
		QCOMPARE(bridge_->calls()->get(id).value("conference").toBool(), false);
	QCOMPARE(bridge_->confMode(), QString("local"));
	QVERIFY(bridge_->confParticipants().isEmpty());
	QVERIFY(bridge_->confRoomCall().isEmpty());
}

void TestConference::refusedRemovalIsToldOnce()
{
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	bridge_->removeParticipant("p2");
	// A removal can fail twice over: in the answer to the command, as here, or later through an
	// event of its own. The two have different texts, and each is told once.
	CoreDouble::answer("conference.remove", {{"ok", false}, {"error", "not_found"}});
	QCOMPARE(noticesOf(notice), QStringList{"Could not remove that person."});
	CoreDouble::deliver(QJsonObject{{"ev", "conference.remove_failed"}, {"participant", "p2"},
					{"code", "404"}});
	// The list holds both texts because noticesOf leaves the spy's records in place. The extra
	// parentheses keep the comma inside the braces from splitting the macro's arguments.
	QCOMPARE(noticesOf(notice), (QStringList{"Could not remove that person.",
						 "That person was no longer in the conference."}));
	bridge_->removeParticipant("p3");
	CoreDouble::answer("conference.remove", {{"ok", true}});
	// Still the two notices from before: a removal that succeeds says nothing.
	QCOMPARE(notice.count(), 2);
}

void TestConference::coreNoticesAreShown_data()
{
	QTest::addColumn<QJsonObject>("event");
	QTest::addColumn<QString>("text");
	// The reason "503" isn't part of the expected text, whereas the agent row below expects its
	// code in brackets.
	QTest::newRow("fallback") << QJsonObject{{"ev", "conference.fallback"}, {"reason", "503"}}
				  << "No conference on the server: the calls are mixed on this computer.";
	QTest::newRow("agent refused by the service")
		<< QJsonObject{{"ev", "agent.failed"}, {"agent", "ag1"}, {"code", "unreachable"}}
		<< "The agent status didn't change (unreachable).";
}

void TestConference::coreNoticesAreShown()
{
	QFETCH(QJsonObject, event);
	QFETCH(QString, text);
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	CoreDouble::deliver(event);
	QCOMPARE(noticesOf(notice), QStringList{text});
}

void TestConference::refusedAgentStatusIsTold()
{
	// The list is filled before the spies exist, so the count of agentsChanged further down covers
	// the refused change alone.
	CoreDouble::deliver(QJsonObject{{"ev", "agent.changed"},
					{"agents", QJsonArray{QJsonObject{{"id", "ag1"}, {"status", "Available"}}}}});
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	QSignalSpy agents(bridge_.get(), &CoreBridge::agentsChanged);
	// "ag9" isn't in the list delivered above, yet the command is expected to go out: the refusal
	// comes from the core's answer.
	bridge_->setAgentStatus("ag9", "On Break");
	CoreDouble::answer("agent.set", {{"ok", false}, {"error", "not_found"}});
	QCOMPARE(noticesOf(notice), QStringList{"The agent status didn't change (not_found)."});
	// A refusal must leave the list as it was, with no signal, and "ag1" keeps the status the core
	// last reported.
	QCOMPARE(agents.count(), 0);
	QCOMPARE(bridge_->agents().at(0).toMap().value("status").toString(), QString("Available"));
}

void TestConference::agentsAreTheCoresList()
{
	// The test calls no action of the bridge before it answers agent.list, so the bridge has to
	// ask for the list by itself.
	QSignalSpy changed(bridge_.get(), &CoreBridge::agentsChanged);
	CoreDouble::deliver({{"ev", "core.ready"}});
	// Both agents have extension 201 and differ by id. A list keyed by extension would end up with
	// one entry instead of two.
	const QJsonArray two{QJsonObject{{"id", "ag1"}, {"extension", "201"}, {"status", "Available"}},
			     QJsonObject{{"id", "ag2"}, {"extension", "201"}, {"status", "Logged Out"},
					 {"pending", true}}};
	CoreDouble::answer("agent.list", {{"ok", true}, {"data", QJsonObject{{"agents", two}}}});
	QCOMPARE(changed.count(), 1);
	QCOMPARE(bridge_->agents().size(), 2);
	QVERIFY(bridge_->agents().at(1).toMap().value("pending").toBool());
	// The event carries the full list at its top level, not under "data" as the answer does, and
	// replaces what was there: an empty array leaves no agents.
	CoreDouble::deliver(QJsonObject{{"ev", "agent.changed"}, {"agents", QJsonArray()}});
	QCOMPARE(changed.count(), 2);
	QVERIFY(bridge_->agents().isEmpty());
}

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after it;
// otherwise the test's meta-object would be missing at link time.
QTEST_MAIN(TestConference)
#include "tst_conference.moc"
