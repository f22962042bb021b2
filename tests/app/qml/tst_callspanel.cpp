// The calls column against the scripted core: its counts, heading and
// group actions for each mix of calls and conference, the muted banner and
// its one-click unmute, the people of a server room, the call whose in-call
// keypad takes typed digits, the one clock of all cards, and the newest
// call kept in view.
#include "callscreen_test.h"
#include "core_double.h"
#include "posted_work.h"
#include "quick_timer.h"

#include <QAccessible>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

using Calls = QList<QPair<QString, QJsonObject>>;

// Gives the arguments of the commands with this name, in the order they were recorded, as compact
// JSON. Without "id" and "cmd" a test can compare whole strings and need not know the request's
// number. QJsonObject sorts its keys, so the text is stable: a mute reads
// {"call":"c1","mute":false}.
QStringList commandsOf(const QString &name)
{
	QStringList out;
	for (const QJsonObject &c : CoreDouble::commands())
		if (c.value("cmd").toString() == name) {
			QJsonObject args = c;
			args.remove("id");
			args.remove("cmd");
			out << QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
		}
	return out;
}

} // namespace

class TestCallsPanel : public CallScreenTest
{
	Q_OBJECT

private slots:
	void init();
	void groupActions_data();
	void groupActions();
	void groupActionsReachTheCore();
	void serverRoomPeople();
	void cardsShowTheirCallsSpamMark();
	void mutedBanner_data();
	void mutedBanner();
	void unmuteLiftsTheSystemMuteFirst();
	void mutedCallsFollowTheRows();
	void keypadCallFollowsTheCards();
	void oneClockForAllCards();
	void newCallIsKeptInView();
	void frenchTexts();

private:
	QQuickItem *panel() const { return item("panel"); }
	QQuickItem *card(const QString &call) const;
	QJsonObject report() const { return probe(panel(), "calls-panel"); }
	void establish(const Calls &calls);
	void muteCall(const QString &call);
};

// The panel is shown before any call exists, so the tests also cover how it follows calls that
// arrive later.
void TestCallsPanel::init()
{
	CallScreenTest::init();
	QVERIFY(show("Window { width: 400; height: 760\n"
		     "  CallsPanel { objectName: 'panel'; anchors.fill: parent } }"));
}

// Finds a call's card among the list's content items. Null means that the layout did not finish or
// that no card has this call. Children without a callId read as an empty string and match no call.
QQuickItem *TestCallsPanel::card(const QString &call) const
{
	/* The list makes its cards when it lays itself out. */
	if (!QQuickTest::qWaitForPolish(window_))
		return nullptr;
	QQuickItem *list = item("callList");
	const QList<QQuickItem *> items = list->property("contentItem").value<QQuickItem *>()->childItems();
	for (QQuickItem *item : items)
		if (item->property("callId").toString() == call)
			return item;
	return nullptr;
}

// A "state" among the extra fields replaces the default, so despite the name a call can also start
// as incoming or outgoing. For {"c2", {{"state", "incoming"}}} the call is reported as incoming,
// and the fields are passed along too. The places are settled once, after all the calls are in.
void TestCallsPanel::establish(const Calls &calls)
{
	for (const auto &[call, extra] : calls)
		callState(call, extra.value("state").toString("established"), extra);
	settlePlaces();
}

// Both halves are needed: the request to mute and the core's answer to it. Tests that count
// commands clear them afterwards, since this leaves a call.mute behind.
void TestCallsPanel::muteCall(const QString &call)
{
	core_->setMute(call, true);
	CoreDouble::answer("call.mute", {{"ok", true}});
}

void TestCallsPanel::groupActions_data()
{
	QTest::addColumn<Calls>("calls");
	QTest::addColumn<QJsonObject>("conf");
	QTest::addColumn<QString>("heading");
	QTest::addColumn<int>("established");
	QTest::addColumn<int>("conference");
	QTest::addColumn<bool>("merge");
	QTest::addColumn<bool>("end");
	QTest::addColumn<QString>("hint"); /* empty: hidden */

	// No extra fields, so establish() makes it an established call.
	const QJsonObject up;
	const QJsonArray people{QJsonObject{{"id", "sip:me@pbx"}, {"name", "Me"}, {"self", true}},
				QJsonObject{{"id", "sip:ann@pbx"}, {"name", "Ann"}},
				QJsonObject{{"id", "sip:bob@pbx"}, {"name", "Bob"}}};
	const QString merge = "Merge puts everyone in one conference.";
	const QString join = "Join adds a call to the conference.";

	// Across these rows Merge is offered when there are at least two established calls and one of
	// them is outside the conference: 2 calls with 0 in it, or 3 with 2, but not 2 with 2. End is
	// offered whenever the conference count is above 0.
	QTest::newRow("one call") << Calls{{"c1", up}} << QJsonObject()
				  << "Calls" << 1 << 0 << false << false << "";
	QTest::newRow("two calls") << Calls{{"c1", up}, {"c2", up}} << QJsonObject()
				   << "Calls" << 2 << 0 << true << false << merge;
	QTest::newRow("conference of two and a third call")
		<< Calls{{"c1", up}, {"c2", up}, {"c3", up}}
		<< QJsonObject{{"calls", QJsonArray{"c1", "c2"}}}
		<< "Conference (2)" << 3 << 2 << true << true << join;
	QTest::newRow("every call in the conference")
		<< Calls{{"c1", up}, {"c2", up}} << QJsonObject{{"calls", QJsonArray{"c1", "c2"}}}
		<< "Conference (2)" << 2 << 2 << false << true << "";
	QTest::newRow("held conference still counts")
		<< Calls{{"c1", {{"on_hold", true}}}, {"c2", {{"on_hold", true}}}}
		<< QJsonObject{{"calls", QJsonArray{"c1", "c2"}}}
		<< "Conference (2)" << 2 << 2 << false << true << "";
	// The conference lists c2 and c3, but neither is established, so its count is 0, the heading
	// stays plain and End is not offered.
	QTest::newRow("ringing and outgoing calls never count")
		<< Calls{{"c1", up}, {"c2", {{"state", "incoming"}}}, {"c3", {{"state", "outgoing"}}}}
		<< QJsonObject{{"calls", QJsonArray{"c2", "c3"}}}
		<< "Calls" << 1 << 0 << false << false << "";
	// A room on the server is counted by its participants, yourself included: one call, three
	// people. With no list it still counts 1, as the next row shows.
	QTest::newRow("server room with two others")
		<< Calls{{"c1", up}}
		<< QJsonObject{{"mode", "server"}, {"call", "c1"}, {"participants", people}}
		<< "Conference on the server (3)" << 1 << 3 << false << true << "";
	QTest::newRow("server room, nobody listed")
		<< Calls{{"c1", up}} << QJsonObject{{"mode", "server"}, {"call", "c1"}}
		<< "Conference on the server (1)" << 1 << 1 << false << true << "";
}

void TestCallsPanel::groupActions()
{
	QFETCH(Calls, calls);
	QFETCH(QJsonObject, conf);
	QFETCH(QString, heading);
	QFETCH(int, established);
	QFETCH(int, conference);
	QFETCH(bool, merge);
	QFETCH(bool, end);
	QFETCH(QString, hint);

	establish(calls);
	// Without a conference no event is sent at all, so those rows test the panel as it stands
	// before any news of one.
	if (!conf.isEmpty())
		deliver("conference.changed", conf);

	const QJsonObject r = report();
	QCOMPARE(r.value("established").toInt(), established);
	QCOMPARE(r.value("conference").toInt(), conference);
	// The report has null where an action is not offered, and its position otherwise.
	QCOMPARE(!r.value("merge").isNull(), merge);
	QCOMPARE(!r.value("end").isNull(), end);
	QVERIFY(!r.value("add").isNull());
	QCOMPARE(textOf("heading"), heading);
	// A hidden hint compares as an empty string, so text left in an invisible item does not count.
	QCOMPARE(item("hint")->isVisible() ? textOf("hint") : QString(), hint);
	// The people's section shows for the one row that lists others in a server room. The test keys
	// on the heading, so a change to that row's text has to be made here too.
	QCOMPARE(item("participants")->isVisible(), heading == "Conference on the server (3)");
	for (const auto &[call, extra] : calls)
		QCOMPARE(card(call)->property("conferenceExists").toBool(), conference >= 2);
}

void TestCallsPanel::groupActionsReachTheCore()
{
	// The signal is declared in QML, where the compiler can't see it, so the string form of the
	// connection is needed.
	QSignalSpy add(panel(), SIGNAL(addCallRequested()));
	establish({{"c1", {}}, {"c2", {}}});
	QVERIFY(clickAt(report().value("add")));
	QCOMPARE(add.count(), 1);

	// Setting the calls up may have sent commands of its own. Clearing here and again before End
	// lets each check compare the whole list.
	CoreDouble::clearCommands();
	QVERIFY(clickAt(report().value("merge")));
	QCOMPARE(CoreDouble::commandNames(), QStringList{"conference.merge"});
	/* The bridge asks for the calls again when the conference changes. */
	deliver("conference.changed", {{"calls", QJsonArray{"c1", "c2"}}});
	// With both calls inside there is nobody left to merge, so the button must go.
	QVERIFY(report().value("merge").isNull());
	CoreDouble::clearCommands();
	QVERIFY(clickAt(report().value("end")));
	QCOMPARE(CoreDouble::commandNames(), QStringList{"conference.end"});
}

void TestCallsPanel::serverRoomPeople()
{
	establish({{"c1", {}}});
	deliver("conference.changed",
	      {{"mode", "server"}, {"call", "c1"},
	       {"participants", QJsonArray{QJsonObject{{"id", "sip:me@pbx"}, {"self", true}},
					  QJsonObject{{"id", "sip:ann@pbx"}, {"name", "Ann"}},
					  QJsonObject{{"id", "sip:anon@pbx"}, {"name", ""}}}}});

	QQuickItem *section = item("participants");
	QVERIFY(section->isVisible());
	QStringList names, removeNames;
	QList<QQuickItem *> removes;
	for (QQuickItem *row : section->childItems()) {
		// The section also has children that are not rows of people; rows are told by their model
		// data.
		if (!row->property("modelData").isValid())
			continue;
		QQuickItem *remove = item("remove", row);
		// Reaches the name by its place, as the first child of the row's first child. A change to
		// the row's layout breaks this line though the panel may still be right.
		names << row->childItems().first()->childItems().first()->property("text").toString();
		removes << remove;
		removeNames << QAccessible::queryAccessibleInterface(remove)->text(QAccessible::Name);
	}
	// Your own entry gets no row. A person without a name is shown as "Participant", while the
	// button's accessible name uses the empty name as it is, which leaves "Remove " with its
	// trailing space.
	QCOMPARE(names, (QStringList{"Ann", "Participant"}));
	QCOMPARE(removeNames, (QStringList{"Remove Ann", "Remove "}));
	CoreDouble::clearCommands();
	// The person without a name is the telling case: the command must carry the id, since the name
	// could not say who is meant.
	click(removes.at(1));
	QCOMPARE(commandsOf("conference.remove"), QStringList{"{\"participant\":\"sip:anon@pbx\"}"});
	QCOMPARE(CoreDouble::commandNames(), QStringList{"conference.remove"});
}

void TestCallsPanel::mutedBanner_data()
{
	QTest::addColumn<QJsonObject>("mic");
	QTest::addColumn<bool>("callMuted");
	QTest::addColumn<QJsonValue>("text"); /* null: no banner */

	const QJsonObject headset{{"name", "alsa_input.usb"}, {"description", "USB Headset"}, {"muted", true}};
	const QJsonObject nameless{{"name", "alsa_input.pci"}, {"muted", true}};
	const QJsonObject open{{"name", "alsa_input.pci"}, {"description", "Built-in"}, {"muted", false}};
	const QString system = "The microphone is muted in the system: nobody hears you.";

	QTest::newRow("system mute with a description")
		<< headset << false
		<< QJsonValue("The microphone “USB Headset” is muted in the system: nobody hears you.");
	QTest::newRow("system mute without a description") << nameless << false << QJsonValue(system);
	QTest::newRow("calls muted only") << open << true << QJsonValue("You are muted: nobody hears you.");
	QTest::newRow("system mute wins over the calls") << nameless << true << QJsonValue(system);
	QTest::newRow("nothing muted") << open << false << QJsonValue();
	// An empty object makes the test deliver no microphone event, so this row covers the time
	// before the core has reported one.
	QTest::newRow("no microphone reported") << QJsonObject() << false << QJsonValue();
}

void TestCallsPanel::mutedBanner()
{
	QFETCH(QJsonObject, mic);
	QFETCH(bool, callMuted);
	QFETCH(QJsonValue, text);

	establish({{"c1", {}}});
	if (!mic.isEmpty())
		deliver("audio.mic", mic);
	if (callMuted)
		muteCall("c1");

	const QJsonObject r = report();
	// Compares JSON values and not strings: without a banner the report must hold an explicit
	// null, as a missing key would read as undefined and not be equal. The unmute button has to
	// come and go with the banner.
	QCOMPARE(r.value("muted"), text);
	QCOMPARE(r.value("unmute").isNull(), text.isNull());
}

void TestCallsPanel::unmuteLiftsTheSystemMuteFirst()
{
	// Three calls with the middle one left unmuted, so unmuting must pick out c1 and c3 and send
	// nothing for c2.
	establish({{"c1", {}}, {"c2", {}}, {"c3", {}}});
	deliver("audio.mic", {{"name", "alsa_input.usb"}, {"description", "USB Headset"}, {"muted", true}});
	muteCall("c1");
	muteCall("c3");
	CoreDouble::clearCommands();

	QVERIFY(clickAt(report().value("unmute")));
	// The order is part of the check: the system's mute goes first, then the calls in the order of
	// their rows. The first command names the microphone that was reported.
	QCOMPARE(CoreDouble::commandNames(),
		 (QStringList{"audio.unmute", "call.mute", "call.mute"}));
	QCOMPARE(commandsOf("audio.unmute"), QStringList{"{\"name\":\"alsa_input.usb\"}"});
	QCOMPARE(commandsOf("call.mute"),
		 (QStringList{"{\"call\":\"c1\",\"mute\":false}", "{\"call\":\"c3\",\"mute\":false}"}));

	/* The banner stays until the system and each call report unmuted. */
	CoreDouble::reply("call.mute", {{"ok", true}});
	QCoreApplication::processEvents();
	QVERIFY(!report().value("muted").isNull());
	// With the system's mute gone the banner falls back to the text for muted calls. At least one
	// call still counts as muted, so it must not vanish yet.
	deliver("audio.mic", {{"name", "alsa_input.usb"}, {"description", "USB Headset"}, {"muted", false}});
	QCOMPARE(report().value("muted").toString(), QString("You are muted: nobody hears you."));
}

void TestCallsPanel::mutedCallsFollowTheRows()
{
	establish({{"c1", {}}, {"c2", {}}});
	muteCall("c1");
	muteCall("c2");
	QCOMPARE(panel()->property("mutedCalls").toStringList(), (QStringList{"c1", "c2"}));
	// A later state event for the same call says nothing about its mute, and must not drop it from
	// the list.
	callState("c1", "established", {{"on_hold", true}});
	QCOMPARE(panel()->property("mutedCalls").toStringList(), (QStringList{"c1", "c2"}));
	// The list is read right after the event, so an ended call has to leave it at once.
	callState("c2", "ended", {{"code", 200}});
	QCOMPARE(panel()->property("mutedCalls").toStringList(), QStringList{"c1"});
}

void TestCallsPanel::cardsShowTheirCallsSpamMark()
{
	/* The mark is a field of the call's row, not a role: the column
	 * hands it to each card. */
	establish({{"c1", {}}, {"c2", {{"spam", "confirmed"}}}});
	QVERIFY(!item("spamBadge", card("c1"))->isVisible());
	QVERIFY(item("spamBadge", card("c2"))->isVisible());
	// The mark arrives on a card that already exists, so the card has to follow a change of its
	// row and not just read it when made.
	callState("c1", "established", {{"spam", "mine"}, {"on_hold", true}});
	QVERIFY(item("spamBadge", card("c1"))->isVisible());
}

void TestCallsPanel::keypadCallFollowsTheCards()
{
	/* Room for both cards with a keypad open: the list does not scroll
	 * to show the second pad, which would bring the first card's pad
	 * where its keypad button was. */
	window_->setHeight(1200);
	establish({{"c1", {}}, {"c2", {}}});
	// Asks the card for its button's position before each click, because an open keypad moves the
	// cards below it. A failed QVERIFY in the lambda returns from the lambda alone: the failure is
	// recorded, but the test goes on.
	const auto toggleKeypad = [this](const QString &call) {
		QVERIFY(clickAt(probe(card(call), "call-card", call).value("keypad")));
	};

	toggleKeypad("c1");
	QCOMPARE(panel()->property("dtmfCall").toString(), QString("c1"));
	toggleKeypad("c2");
	QCOMPARE(panel()->property("dtmfCall").toString(), QString("c2"));
	// Confirms that the height set above was enough. If the cards grow taller, this fails here and
	// not as a stray click further down.
	QVERIFY(item("callList")->property("contentHeight").toReal() <= item("callList")->height());
	// Closing the first pad must leave the typed digits with c2, whose pad is the one still open.
	toggleKeypad("c1");
	QCOMPARE(panel()->property("dtmfCall").toString(), QString("c2"));
	QVERIFY(!item("dtmfPad", card("c1"))->isVisible());

	/* Gone as soon as the call ends, before its card goes. */
	callState("c2", "ended", {{"code", 200}});
	// The ended call's card is still there with its pad visible, so the panel can't go by the open
	// pad alone: digits typed now must have no call to go to.
	QVERIFY(card("c2"));
	QCOMPARE(panel()->property("dtmfCall").toString(), QString());
	QVERIFY(item("dtmfPad", card("c2"))->isVisible());
}

void TestCallsPanel::oneClockForAllCards()
{
	establish({{"c1", {}}});
	/* The first call a second old when the second comes. */
	QTRY_VERIFY_WITH_TIMEOUT(
		item("subtitle", card("c1"))->property("text").toString().contains(QRegularExpression("^0:0[1-4]$")),
		5000);
	establish({{"c2", {}}});
	// Waits for a tick after the second call has come, so that both cards are compared on a value
	// the clock reached while both were there.
	const double before = panel()->property("now").toDouble();
	QTRY_VERIFY_WITH_TIMEOUT(panel()->property("now").toDouble() > before, 3000);
	const double now = panel()->property("now").toDouble();
	QCOMPARE(card("c1")->property("now").toDouble(), now);
	QCOMPARE(card("c2")->property("now").toDouble(), now);
	/* The clock is the monotonic one, which the answers are noted on: a
	 * step of the wall clock moves no call's time. */
	QVERIFY2(qAbs(core_->monotonicMs() - now) < 3000, qPrintable(QString::number(now, 'f', 0)));
	// The clock must not lag behind the moment the call was established, or its elapsed time would
	// start below zero.
	QVERIFY(now >= core_->calls()->get("c1").value("established_mono").toDouble());
	/* The card's title is the number: its subtitle is the clock alone. */
	QVERIFY(item("subtitle", card("c1"))->property("text").toString().contains(QRegularExpression("^0:0[1-4]$")));

	/* No calls, no ticks. */
	callState("c1", "ended", {{"code", 200}});
	callState("c2", "ended", {{"code", 200}});
	// An ended call's row stays for a while, so the test waits until the rows are gone before it
	// looks at the timer.
	QTRY_COMPARE_WITH_TIMEOUT(core_->calls()->count(), 0, 5000);
	/* The clock's timer stopped with the last call. */
	const QObject *clock = quickTimer(panel(), 1000);
	// Checked first, since the next line reads through the pointer.
	QVERIFY(clock);
	QCOMPARE(clock->property("running").toBool(), false);
}

void TestCallsPanel::newCallIsKeptInView()
{
	// Low enough that four cards don't fit, which makes the list scroll.
	window_->setHeight(420);
	auto *list = item("callList");
	const auto atEnd = [list] {
		// The last scroll position is the content's height less the view's, moved by originY,
		// which a ListView may shift from 0. With 900 of content in a view of 300 and an origin of
		// 0 it is 600. Content shorter than the view gives a negative end, taken as 0. Less than a
		// pixel off still counts as the end.
		const double end = list->property("contentHeight").toDouble() - list->height() +
				   list->property("originY").toDouble();
		return qAbs(list->property("contentY").toDouble() - std::max(end, 0.0)) < 1;
	};
	for (const QString call : {"c1", "c2", "c3", "c4"})
		callState(call, "incoming");
	// Without this wait atEnd() would hold trivially, while the content still fits and both sides
	// are 0.
	QTRY_VERIFY(list->property("contentHeight").toDouble() > list->height());
	QTRY_VERIFY(atEnd());

	/* The newest card grows into a call with its row of tools. */
	callState("c4", "established");
	QTRY_VERIFY(atEnd());

	/* Once the user drags, growth leaves the view where it is. */
	const QPoint from = list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint();
	QTest::mousePress(window_, Qt::LeftButton, {}, from);
	// Small steps with a delay, so that the list takes them as a drag. Pulling the content down
	// moves the view back towards the first calls, away from the end.
	for (int dy = 10; dy <= 120; dy += 10)
		QTest::mouseMove(window_, from + QPoint(0, dy), 10);
	QTest::mouseRelease(window_, Qt::LeftButton, {}, from + QPoint(0, 120));
	// The list may glide on after the release. The position to compare with is read once it has
	// come to rest.
	QTRY_VERIFY(!list->property("moving").toBool());
	const double kept = list->property("contentY").toDouble();
	QVERIFY(!atEnd());
	// Grows a card by the same change that moved the view for c4 above; the drag in between is
	// what must make the difference.
	callState("c3", "established");
	/* A move to the end would be posted by now, and laid out. */
	QVERIFY(postedWorkDone());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(list->property("contentY").toDouble(), kept);

	/* A new call brings the end back. */
	callState("c5", "outgoing", {{"dir", "out"}});
	QTRY_VERIFY(atEnd());
}

void TestCallsPanel::frenchTexts()
{
	// The panel is already on screen from init(), so its texts have to follow a change of language
	// while it runs.
	core_->setLanguageMode("fr");
	establish({{"c1", {}}, {"c2", {}}});
	deliver("audio.mic", {{"name", "alsa_input.usb"}, {"description", "Casque"}, {"muted", true}});
	QCOMPARE(textOf("heading"), QString("Appels"));
	QCOMPARE(textOf("hint"), QString("Fusionner réunit tout le monde dans une conférence."));
	QCOMPARE(textOf("addButton"), QString("Ajouter un appel"));
	QCOMPARE(textOf("unmuteButton"), QString("Réactiver le micro"));
	// French sets its spaces inside the guillemets and before the colon as non-breaking ones. They
	// are written as escapes here because they look like plain spaces in the source.
	QCOMPARE(report().value("muted").toString(),
		 QString("Le micro «\u00a0Casque\u00a0» est coupé dans le système\u00a0: personne ne vous entend."));
	// The count in the heading and the End button come with the conference, so they are checked
	// after its event.
	deliver("conference.changed", {{"calls", QJsonArray{"c1", "c2"}}});
	QCOMPARE(textOf("heading"), QString("Conférence (2)"));
	QCOMPARE(textOf("endButton"), QString("Terminer la conférence"));
}

// QTEST_MAIN supplies main(), which sets up the application and runs the class's private slots as
// tests. The class is declared in a source file, so its generated moc code has to be included
// after it.
QTEST_MAIN(TestCallsPanel)
#include "tst_callspanel.moc"
