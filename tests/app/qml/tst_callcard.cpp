// The call card and its in-call tools against the scripted core: the state
// and party it shows for each row, which controls each state offers, what
// a click hands to the core, and the keypad, transfer, text, park,
// conference and voicemail-caller tools.
#include "callscreen_test.h"
#include "core_double.h"
#include "core_words.h"

#include <QJsonArray>
#include <QQmlContext>
#include <QSignalSpy>
#include <QStyleHints>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

using Events = QList<QJsonObject>;

/* The card's call is "c1" from Ann Lee at 5551234 unless fields say else. */
QJsonObject callEv(const QString &state, const QJsonObject &fields = {})
{
	// The base is an incoming call on account "a"; a test of an outgoing call must itself set
	// "dir" to "out".
	QJsonObject ev{{"ev", "call.state"}, {"call", "c1"}, {"state", state}, {"account", "a"},
		       {"dir", "in"}, {"peer", "sip:5551234@127.0.0.1"}, {"peer_name", "Ann Lee"}};
	// insert() replaces a key that is already there, so fields win over the base and even over the
	// state argument: {{"call", "c2"}} makes the same call under another id.
	for (auto it = fields.begin(); it != fields.end(); ++it)
		ev.insert(it.key(), it.value());
	return ev;
}

// The fields are taken by value, so the caller's object stays as it was. "ev" is written last and
// wins over a key of that name in them.
QJsonObject ev(const QString &name, QJsonObject fields)
{
	fields.insert("ev", name);
	return fields;
}

// These are keys of the card's report. shownTools() answers in this order, so an expected list has
// to be written in it too: "mute" before "hold", "stats" before "hangup".
const QStringList tools{"answer", "decline", "cancel", "mute", "hold", "keypad",
			"transfer", "sms", "park", "split", "join", "stats", "hangup"};

// Lists the names whose value in the report isn't null, in the order of names. A key that the
// report lacks gives an undefined value, for which isNull() is false, so a misspelt name would
// count as shown: the report has to write null for each control that it hides.
QStringList shownTools(const QJsonObject &report, const QStringList &names = tools)
{
	QStringList out;
	for (const QString &name : names)
		if (!report.value(name).isNull())
			out << name;
	return out;
}

// The key as the core's "keys.state" lists it. Without a label the text is empty, and the park
// menu then writes "Park" for it.
QJsonObject parkKey(int slot, const QString &state, const QString &label = QString())
{
	return {{"slot", slot}, {"mode", "park"}, {"state", state}, {"label", label}};
}

} // namespace

// Qt Test calls init() before each test function and before each row of a _data function, so every
// row begins with a newly shown window. Most tests deliver events as the core would, then read the
// card through its report or its named items, and click at the places that the report gives.
class TestCallCard : public CallScreenTest
{
	Q_OBJECT

private slots:
	void init();
	void stateText_data();
	void stateText();
	void party_data();
	void party();
	void anotherLineIsNamedByItsLine_data();
	void anotherLineIsNamedByItsLine();
	void spamBadge_data();
	void spamBadge();
	void serverRoomTitle();
	void placeUnderTheNumber();
	void controlsByState_data();
	void controlsByState();
	void actionsReachTheCore_data();
	void actionsReachTheCore();
	void muteFollowsTheRow();
	void controlsKeepTheirPlaces();
	void heldLook();
	void toolsByCall_data();
	void toolsByCall();
	void inCallKeypad();
	void transferChoices();
	void transferExtension_data();
	void transferExtension();
	void transferActions();
	void park_data();
	void park();
	void voicemailCaller_data();
	void voicemailCaller();
	void voicemailCallBack();
	void statisticsToggle();
	void endedCardStaysThenGoes();
	void extensionToDialOnTheKeypad();
	void cardInAListOutlivesItsRow();
	void frenchTexts();

private:
	// Looked up again on each call, because the card goes some time after its call has ended; the
	// result is null from then on.
	QQuickItem *card() const;
	// A picture of the card at this moment. A copy kept in a variable doesn't follow later events
	// or clicks, so tests ask again after each change.
	QJsonObject report() const { return probe(card(), "call-card", "c1"); }
	// The line under the title: number, place and state text, with "  ·  " between the parts that
	// are there.
	QString subtitle() const { return textOf("subtitle", card()); }
	void deliver(const Events &events);
	/* The host's clock, that many ms after the call was answered. */
	void setElapsed(qint64 ms);
	void openTransfer();
	void enableTexts();
};

void TestCallCard::init()
{
	CallScreenTest::init();
	/* A card reads its row until it goes, and never after. */
	QTest::failOnWarning(QRegularExpression(QStringLiteral("TypeError")));
	// The host gives the card what it takes from outside: the row, the spam mark, the clock and
	// whether a conference exists. The object name is built from the call's id, which is how
	// card() finds "card_c1". The spam binding reads model.state just to be worked out again when
	// the state changes: item(index) is a plain method call, which tells a binding nothing of
	// later changes.
	QVERIFY(show("Window { id: host; width: 440; height: 1000\n"
		     "  property real now: 0\n"
		     "  property bool conferenceExists: false\n"
		     "  Column { width: 420; spacing: 10\n"
		     "    Repeater { model: Core.calls\n"
		     "      CallCard { required property var model; required property int index\n"
		     "        objectName: 'card_' + model.call; width: 420; call: model\n"
		     "        spam: { model.state; return String(Core.calls.item(index).spam || '') }\n"
		     "        now: host.now; conferenceExists: host.conferenceExists } } } }"));
}

QQuickItem *TestCallCard::card() const
{
	return item("card_c1");
}

// Delivers the events in order, then settles the place lookup that a number brings. Tests that
// look at the card before the lookup is answered, such as placeUnderTheNumber(), call
// CoreDouble::deliver() themselves.
void TestCallCard::deliver(const Events &events)
{
	for (const QJsonObject &e : events)
		CoreDouble::deliver(e);
	settlePlaces();
}

// Works only for a call that has been answered. The host's clock is set relative to the answer, so
// 59900 puts it 59.9 s after, and -5000 puts it 5 s before.
void TestCallCard::setElapsed(qint64 ms)
{
	/* The call's time is counted on the monotonic clock. */
	const double at = core_->calls()->get("c1").value("established_mono").toDouble();
	// A row with no answer time gives 0 here. A failed check leaves just this helper, and the
	// calling test runs on with the failure recorded.
	QVERIFY(at > 0);
	window_->setProperty("now", at + double(ms));
}

// The button opens and closes the row by turns, so the row must be closed before this call; a
// second call in a row would close it, and the check on the field would fail.
void TestCallCard::openTransfer()
{
	QVERIFY(clickAt(report().value("transfer")));
	QVERIFY(!report().value("xferField").isNull());
}

// The card's text button depends on this setting of the core as well as on the number called, so
// the tests that expect the button turn it on first.
void TestCallCard::enableTexts()
{
	setTexts(true);
	QVERIFY(core_->smsEnabled());
}

// elapsedMs counts only in rows whose first event is "established"; the others carry 0 and their
// clock isn't touched.
void TestCallCard::stateText_data()
{
	QTest::addColumn<Events>("events");
	QTest::addColumn<qint64>("elapsedMs");
	QTest::addColumn<QString>("text");

	// Expected for a refusal with 403 when no registration of the call's account has been
	// delivered: the card speaks of the line and leaves out the reason "Forbidden".
	const QString line = "Your line isn't connected yet. Try again in a moment.";
	QTest::newRow("incoming") << Events{callEv("incoming")} << 0LL << "Incoming call";
	QTest::newRow("outgoing") << Events{callEv("outgoing", {{"dir", "out"}})} << 0LL << "Calling…";
	QTest::newRow("ringing") << Events{callEv("ringing", {{"dir", "out"}})} << 0LL << "Ringing…";
	QTest::newRow("early media") << Events{callEv("early", {{"dir", "out"}})} << 0LL << "Ringing…";
	// Seconds are cut, not rounded: 59900 ms is 59 whole seconds, so 0:59 and not 1:00.
	QTest::newRow("59.9 s") << Events{callEv("established")} << 59900LL << "0:59";
	// 3723 s is 1 × 3600 + 2 × 60 + 3. The hours appear, and the minutes get two digits, once an
	// hour is full.
	QTest::newRow("3723 s") << Events{callEv("established")} << 3723000LL << "1:02:03";
	// A clock 5 s behind the answer must not give a negative time; it reads as zero.
	QTest::newRow("clock behind the answer") << Events{callEv("established")} << -5000LL << "0:00";
	QTest::newRow("held") << Events{callEv("established", {{"on_hold", true}})} << 0LL << "On hold";
	// The other side's hold arrives as an event of its own, with the word "true" as a text, while
	// the user's own hold is a boolean in the row.
	QTest::newRow("held by the other party")
		<< Events{callEv("established"), ev("call.remote_hold", {{"call", "c1"}, {"hold", "true"}})}
		<< 0LL << "Put on hold by the other party";
	// With both holds on, the user's own is the one named, since that is the one that Resume can
	// end.
	QTest::newRow("held on both sides")
		<< Events{callEv("established", {{"on_hold", true}}),
			  ev("call.remote_hold", {{"call", "c1"}, {"hold", "true"}})}
		<< 0LL << "On hold";
	QTest::newRow("ended 499") << Events{callEv("ended", {{"code", 499}})} << 0LL << "Call failed (499)";
	QTest::newRow("ended 502")
		<< Events{callEv("ended", {{"code", 502}})} << 0LL << "Network or server problem (502)";
	QTest::newRow("ended 403, line down")
		<< Events{callEv("ended", {{"code", 403}, {"reason", "Forbidden"}})} << 0LL << line;
	// A reason without a code isn't shown: "Bye" gives way to the plain text.
	QTest::newRow("ended without a code")
		<< Events{callEv("ended", {{"reason", "Bye"}})} << 0LL << "Call ended";
	// For a code such as 302 the core's reason is shown as it came; the next row has the same kind
	// of code with no reason and falls back to "Call ended".
	QTest::newRow("ended 302 with its reason")
		<< Events{callEv("ended", {{"code", 302}, {"reason", "Moved Temporarily"}})}
		<< 0LL << "Moved Temporarily";
	QTest::newRow("ended 250 without a reason")
		<< Events{callEv("ended", {{"code", 250}})} << 0LL << "Call ended";
	// A word that the card has no text for is shown as it is, so the line isn't left without a
	// state.
	QTest::newRow("a state word not known") << Events{callEv("parked")} << 0LL << "parked";
}

void TestCallCard::stateText()
{
	QFETCH(Events, events);
	QFETCH(qint64, elapsedMs);
	QFETCH(QString, text);

	deliver(events);
	// first() needs a list that isn't empty, so each row must hold at least one event. Only an
	// answered call has a time from which setElapsed() can count.
	if (events.first().value("state") == "established")
		setElapsed(elapsedMs);
	// The rows all keep the default peer and name, so the number comes first every time and just
	// the state text differs.
	QCOMPARE(subtitle(), "5551234  ·  " + text);
}

// The letter is the first letter or digit of the title in upper case: "émile roy" gives "É", and
// "(555) 123-0001" gives "5" and not the bracket.
void TestCallCard::party_data()
{
	QTest::addColumn<Events>("events");
	QTest::addColumn<QString>("title");
	QTest::addColumn<QString>("subtitle");
	QTest::addColumn<QString>("letter");

	QTest::newRow("caller's name")
		<< Events{callEv("incoming")} << "Ann Lee" << "5551234  ·  Incoming call" << "A";
	// With no party at all the title is empty and the letter is "?". The subtitle then starts with
	// the state, with no separator before it.
	QTest::newRow("no name, no number")
		<< Events{callEv("incoming", {{"peer", ""}, {"peer_name", ""}})}
		<< "" << "Incoming call" << "?";
	// The reported party has a number but no name, and it replaces Ann Lee altogether. The number
	// becomes the title and isn't written a second time in the subtitle.
	QTest::newRow("name equal to the number")
		<< Events{callEv("incoming"), ev("call.display", {{"call", "c1"}, {"number", "5550199"}})}
		<< "5550199" << "Incoming call" << "5";
	QTest::newRow("party that the phone system reports")
		<< Events{callEv("incoming"),
			  ev("call.display", {{"call", "c1"}, {"name", "émile roy"}, {"number", "5559876"}})}
		<< "émile roy" << "5559876  ·  Incoming call" << "É";
	// +15551230001 loses its country code and is grouped as (555) 123-0001. Again the subtitle
	// leaves out a number that the title already shows.
	QTest::newRow("a number no one names, as History writes it")
		<< Events{callEv("incoming", {{"peer", "sip:+15551230001@127.0.0.1"}, {"peer_name", ""}})}
		<< "(555) 123-0001" << "Incoming call" << "5";
	QTest::newRow("a named party's number, as History writes it")
		<< Events{callEv("incoming", {{"peer", "sip:5145550102@127.0.0.1"}})}
		<< "Ann Lee" << "(514) 555-0102  ·  Incoming call" << "A";
	// On a call to the mailbox the reported party is the one who left the message, so title,
	// number and letter stay those of the mailbox. voicemailCaller() tests where that party is
	// shown instead.
	QTest::newRow("voicemail box keeps the mailbox")
		<< Events{callEv("outgoing", {{"dir", "out"}, {"peer", "sip:*98@127.0.0.1"}, {"peer_name", "Voice Mail"}}),
			  ev("call.display", {{"call", "c1"}, {"name", "Bob"}, {"number", "5559876"}})}
		<< "Voice Mail" << "*98  ·  Calling…" << "V";
}

void TestCallCard::party()
{
	QFETCH(Events, events);
	QFETCH(QString, title);
	QFETCH(QString, subtitle);
	QFETCH(QString, letter);

	deliver(events);
	QCOMPARE(textOf("title", card()), title);
	// The fetched text hides the method of the same name, hence this->.
	QCOMPARE(this->subtitle(), subtitle);
	QCOMPARE(textOf("avatarLetter", card()), letter);
	QCOMPARE(report().value("title").toString(), title);
}

// The rows rely on the two lines that the test lists: "prov:a", which is alice with caller ID
// +15145550101, and "prov:s", which is support.
void TestCallCard::anotherLineIsNamedByItsLine_data()
{
	QTest::addColumn<QJsonObject>("call");
	QTest::addColumn<QString>("title");

	// There is no peer name, so the line's own display name is used, with the user part of its
	// address in brackets. The ";transport=udp" after the address must not get in the way of the
	// match.
	QTest::newRow("to the support line")
		<< QJsonObject{{"state", "outgoing"}, {"dir", "out"}, {"account", "prov:a"},
			       {"peer", "sip:support@127.0.0.1;transport=udp"}, {"peer_name", ""}}
		<< "Support (Demo Inc.) (support)";
	QTest::newRow("from the user's main line, with the user's name")
		<< QJsonObject{{"state", "incoming"}, {"dir", "in"}, {"account", "prov:s"},
			       {"peer", "sip:alice@127.0.0.1"}, {"peer_name", "Alice Martin"}}
		<< "Alice Martin (alice)";
	// The address holds a phone number and not "alice", so the line is recognised by its caller
	// ID, +15145550101.
	QTest::newRow("from the main line's caller ID")
		<< QJsonObject{{"state", "incoming"}, {"dir", "in"}, {"account", "prov:s"},
			       {"peer", "sip:+15145550101@127.0.0.1"}, {"peer_name", "Alice Martin"}}
		<< "Alice Martin (alice)";
	// bob is neither the address nor the caller ID of a listed line, so the name stands alone,
	// with no user part behind it.
	QTest::newRow("a colleague")
		<< QJsonObject{{"state", "incoming"}, {"dir", "in"}, {"account", "prov:s"},
			       {"peer", "sip:bob@127.0.0.1"}, {"peer_name", "Bob Tremblay"}}
		<< "Bob Tremblay";
}

/* A call between two lines of this computer carries the user's own name
 * (the caller ID of the calling line): the card names the other line. */
void TestCallCard::anotherLineIsNamedByItsLine()
{
	QFETCH(QJsonObject, call);
	QFETCH(QString, title);

	listAccounts({QJsonObject{{"id", "prov:a"}, {"aor", "sip:alice@127.0.0.1"}, {"line", 1},
				  {"display_name", "Alice Martin"}, {"caller_id", "+15145550101"}},
		      QJsonObject{{"id", "prov:s"}, {"aor", "sip:support@127.0.0.1"}, {"line", 2},
				  {"display_name", "Support (Demo Inc.)"}}});
	deliver({callEv(call.value("state").toString(), call)});
	QCOMPARE(textOf("title", card()), title);
	/* As wide as in the calls column, the name reads whole, on two lines
	 * if need be, above the number. */
	card()->setWidth(380 - 2 * 14);
	// Items are laid out at the next polish, so the places compared below hold for the new width
	// of 352 only after it.
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QQuickItem *shown = item("title", card());
	QVERIFY(!shown->property("truncated").toBool());
	QVERIFY(shown->property("lineCount").toInt() <= 2);
	// The lower edge of the text itself, in scene coordinates, must not pass the top of the
	// subtitle. contentHeight is used because the item may be taller or shorter than its text.
	QVERIFY(shown->mapToScene({0, shown->property("contentHeight").toReal()}).y()
		<= item("subtitle", card())->mapToScene({0, 0}).y());
}

// kind is the row's word, which the report must give back unchanged; badge is the text for it,
// where an empty one means that the badge is hidden.
void TestCallCard::spamBadge_data()
{
	QTest::addColumn<QJsonObject>("extra");
	QTest::addColumn<QString>("kind");
	QTest::addColumn<QString>("badge");

	QTest::newRow("no mark") << QJsonObject{} << "" << "";
	QTest::newRow("marked by the user") << QJsonObject{{"spam", "mine"}} << "mine" << "Reported spam";
	QTest::newRow("marked by the service")
		<< QJsonObject{{"spam", "confirmed"}} << "confirmed" << "Likely spam";
}

void TestCallCard::spamBadge()
{
	QFETCH(QJsonObject, extra);
	QFETCH(QString, kind);
	QFETCH(QString, badge);

	CoreDouble::deliver(callEv("incoming", extra));
	// The badge exists on a card without a mark too and is merely invisible, so it must be found
	// in every row before its visibility is compared.
	QQuickItem *mark = itemUnder(card(), "spamBadge");
	QVERIFY(mark);
	QCOMPARE(mark->isVisible(), !badge.isEmpty());
	// A hidden badge has no text worth comparing. The label is the badge's first child, so an item
	// put before it in the QML would break this line.
	if (!badge.isEmpty())
		QCOMPARE(mark->childItems().at(0)->property("text").toString(), badge);
	QCOMPARE(report().value("spam").toString(), kind);
}

// While the call is the server's conference the card shows the room as its title, but the report
// keeps the party's name.
void TestCallCard::serverRoomTitle()
{
	deliver({callEv("established", {{"dir", "out"}}),
		 ev("conference.changed", {{"mode", "server"}, {"call", "c1"}})});
	QCOMPARE(textOf("title", card()), QString("Conference on the server"));
	QCOMPARE(report().value("title").toString(), QString("Ann Lee"));
}

void TestCallCard::placeUnderTheNumber()
{
	// Delivered without deliver(), which would settle the lookup before the subtitle could be read
	// without a place.
	CoreDouble::deliver(callEv("incoming"));
	QCOMPARE(subtitle(), QString("5551234  ·  Incoming call"));
	settlePlaces({{"5551234", QJsonObject{{"label", "Montréal, QC"}, {"country", "CA"}}}});
	// The number goes out as plain digits, in a single lookup, and the answer is found again under
	// that same text. The place then stands between number and state.
	QCOMPARE(argsOf("places.lookup"), (QJsonObject{{"numbers", QJsonArray{"5551234"}}}));
	QCOMPARE(subtitle(), QString("5551234  ·  Montréal, QC  ·  Incoming call"));
}

void TestCallCard::controlsByState_data()
{
	QTest::addColumn<QString>("state");
	QTest::addColumn<QStringList>("shown");

	// The row has no texts turned on, no park key and no conference, so "sms", "park", "split" and
	// "join" are missing here; toolsByCall() brings them in.
	const QStringList inCall{"mute", "hold", "keypad", "transfer", "stats", "hangup"};
	QTest::newRow("incoming") << "incoming" << QStringList{"answer", "decline"};
	QTest::newRow("outgoing") << "outgoing" << QStringList{"cancel"};
	QTest::newRow("ringing") << "ringing" << QStringList{"cancel"};
	QTest::newRow("early") << "early" << QStringList{"cancel"};
	QTest::newRow("established") << "established" << inCall;
	QTest::newRow("ended") << "ended" << QStringList();
	// A state that the card doesn't know offers no control, although stateText() shows that its
	// word is still displayed.
	QTest::newRow("unknown word") << "parked" << QStringList();
}

void TestCallCard::controlsByState()
{
	QFETCH(QString, state);
	QFETCH(QStringList, shown);

	// The code matters to "ended" alone and is sent with the other states too, so that one line
	// serves all rows.
	deliver({callEv(state, {{"code", 200}})});
	QCOMPARE(shownTools(report()), shown);
}

void TestCallCard::actionsReachTheCore_data()
{
	QTest::addColumn<QJsonObject>("call");
	QTest::addColumn<QString>("control");
	QTest::addColumn<QString>("command");
	QTest::addColumn<QJsonObject>("args");

	QTest::newRow("answer") << callEv("incoming") << "answer" << "call.answer"
				<< QJsonObject{{"call", "c1"}};
	// Declining sends 486, the SIP answer for a busy phone. Cancel and hang up use the same
	// command with no code.
	QTest::newRow("decline is busy") << callEv("incoming") << "decline" << "call.hangup"
					 << QJsonObject{{"call", "c1"}, {"code", 486}};
	QTest::newRow("cancel") << callEv("ringing", {{"dir", "out"}}) << "cancel" << "call.hangup"
				<< QJsonObject{{"call", "c1"}};
	QTest::newRow("hang up") << callEv("established") << "hangup" << "call.hangup"
				 << QJsonObject{{"call", "c1"}};
	QTest::newRow("hold") << callEv("established") << "hold" << "call.hold"
			      << QJsonObject{{"call", "c1"}, {"hold", true}};
	// The same button as for hold: what it asks for is the opposite of the row's on_hold.
	QTest::newRow("resume") << callEv("established", {{"on_hold", true}}) << "hold" << "call.hold"
				<< QJsonObject{{"call", "c1"}, {"hold", false}};
	QTest::newRow("mute") << callEv("established") << "mute" << "call.mute"
			      << QJsonObject{{"call", "c1"}, {"mute", true}};
}

void TestCallCard::actionsReachTheCore()
{
	QFETCH(QJsonObject, call);
	QFETCH(QString, control);
	QFETCH(QString, command);
	QFETCH(QJsonObject, args);

	deliver({call});
	// Delivering the call already sends commands of its own, such as the place lookup. They are
	// cleared so that the list below holds what the click sent and nothing else.
	CoreDouble::clearCommands();
	QVERIFY(clickAt(report().value(control)));
	QCOMPARE(CoreDouble::commandNames(), QStringList{command});
	QCOMPARE(argsOf(command), args);
}

// The button shows the row's muted state, not the last click: nothing changes until the core
// answers, and the next wish is worked out from the row.
void TestCallCard::muteFollowsTheRow()
{
	deliver({callEv("established")});
	QQuickItem *mute = item("muteButton", card());
	// The place is kept and clicked again later, which works because the button stays where it is;
	// controlsKeepTheirPlaces() tests that.
	const QJsonValue at = report().value("mute");

	/* Two clicks before the reply send the same wish twice. */
	CoreDouble::clearCommands();
	QVERIFY(clickAt(at));
	QVERIFY(clickAt(at));
	QCOMPARE(CoreDouble::commandNames(), (QStringList{"call.mute", "call.mute"}));
	QCOMPARE(argsOf("call.mute").value("mute").toBool(), true);
	// Two commands are out but no reply has come, so the caption is still that of a call that
	// isn't muted.
	QCOMPARE(mute->property("caption").toString(), QString("Mute"));

	/* A refusal changes nothing; success turns the button red. */
	CoreDouble::answer("call.mute", {{"ok", false}, {"error", "no_call"}});
	// After the refusal the row is still not muted, so the next click asks for mute again and not
	// for unmute.
	QCOMPARE(report().value("muted").toBool(), false);
	QVERIFY(clickAt(at));
	CoreDouble::answer("call.mute", {{"ok", true}});
	QCOMPARE(report().value("muted").toBool(), true);
	QCOMPARE(mute->property("caption").toString(), QString("Unmute"));
	QCOMPARE(mute->property("iconName").toString(), QString("mic-off"));
	QVERIFY(clickAt(report().value("mute")));
	// argsOf() gives the latest command of that name: the earlier ones all carried true, and this
	// one carries false because the row is muted now.
	QCOMPARE(argsOf("call.mute").value("mute").toBool(), false);
}

/* Mute, hold, the other language and a conference beside change what the
 * controls say and which apply, never where they are. */
void TestCallCard::controlsKeepTheirPlaces()
{
	// The controls that an answered call keeps throughout. Park and join are left out because they
	// come and go during this test.
	const QStringList fixed{"mute", "hold", "keypad", "hangup", "transfer", "stats"};
	// With a free park the park button is there at first and goes on hold, so the test sees a
	// neighbour vanish without the others closing up.
	CoreDouble::deliver(ev("keys.state", {{"keys", QJsonArray{parkKey(7, "idle")}}}));
	deliver({callEv("established")});
	const QJsonObject first = report();
	QCOMPARE(shownTools(first, fixed), fixed);
	/* The controls that moved, as a text; empty when none did. */
	const auto moved = [&](const QString &when) {
		const QJsonObject now = report();
		QStringList out;
		// A control that is hidden now is passed over; what counts is one that is shown in another
		// place than in the first report.
		for (const QString &name : fixed)
			if (!now.value(name).isNull() && now.value(name) != first.value(name))
				out << name + " moved when " + when;
		return out.join("; ");
	};

	QVERIFY(clickAt(first.value("mute")));
	CoreDouble::answer("call.mute", {{"ok", true}});
	QCOMPARE(report().value("muted").toBool(), true);
	QVERIFY2(moved("muted").isEmpty(), qPrintable(moved("muted")));

	deliver({callEv("established", {{"on_hold", true}})});
	QVERIFY(report().value("park").isNull());
	QVERIFY2(moved("held").isEmpty(), qPrintable(moved("held")));

	core_->setLanguageMode("fr");
	// The French captions differ in length from the English ones, so this would show a button
	// whose width follows its text.
	QCOMPARE(item("holdButton", card())->property("caption").toString(), QString("Reprendre"));
	QVERIFY2(moved("in French").isEmpty(), qPrintable(moved("in French")));

	window_->setProperty("conferenceExists", true);
	deliver({callEv("established", {{"on_hold", false}})});
	// The join button has to be there, or the comparison below would say nothing about what its
	// coming does to the others.
	QVERIFY(!report().value("join").isNull());
	QVERIFY2(moved("a conference came").isEmpty(), qPrintable(moved("a conference came")));
}

void TestCallCard::heldLook()
{
	const QVariantMap tokens = theme_->property("tokens").toMap();
	// Expected colours are read from the theme by name, so the test follows a change of the
	// palette. Both sides are compared as QColor, whatever way the theme writes the text.
	const auto token = [&](const char *name) { return QColor(tokens.value(name).toString()); };

	deliver({callEv("established")});
	// border is a grouped QML property, so it is reached as an object of its own before its width
	// and colour can be read. An active call has the thick accent border; on hold it becomes thin
	// and plain.
	QCOMPARE(card()->property("border").value<QObject *>()->property("width").toInt(), 2);
	QCOMPARE(card()->property("border").value<QObject *>()->property("color").value<QColor>(), token("accent"));

	deliver({callEv("established", {{"on_hold", true}})});
	QCOMPARE(card()->property("border").value<QObject *>()->property("width").toInt(), 1);
	QCOMPARE(card()->property("border").value<QObject *>()->property("color").value<QColor>(), token("divider"));
	QCOMPARE(item("subtitle", card())->property("color").value<QColor>(), token("warning"));
	QQuickItem *hold = item("holdButton", card());
	QVERIFY(hold->property("active").toBool());
	QCOMPARE(hold->property("iconName").toString(), QString("play"));
	QCOMPARE(hold->property("caption").toString(), QString("Resume"));
}

void TestCallCard::toolsByCall_data()
{
	QTest::addColumn<QJsonObject>("call");
	QTest::addColumn<bool>("texts");
	QTest::addColumn<bool>("conferenceExists");
	QTest::addColumn<QStringList>("shown");

	// A full ten-digit number, the kind that can be sent a text, which extension 204 below can't.
	const QJsonObject outside{{"peer", "sip:5145550100@127.0.0.1"}};
	// Fills in the outside number only where the row gives no peer of its own, so the "extension"
	// row keeps 204.
	const auto with = [&](QJsonObject fields) {
		for (auto it = outside.begin(); it != outside.end(); ++it)
			if (!fields.contains(it.key()))
				fields.insert(it.key(), it.value());
		return callEv("established", fields);
	};
	// The expected lists follow the order of names that toolsByCall() passes to shownTools():
	// hold, transfer, sms, park, split, join.
	QTest::newRow("outside number") << with({}) << true << false
					<< QStringList{"hold", "transfer", "sms", "park"};
	QTest::newRow("texts off") << with({}) << false << false
				   << QStringList{"hold", "transfer", "park"};
	QTest::newRow("extension") << with({{"peer", "sip:204@127.0.0.1"}}) << true << false
				   << QStringList{"hold", "transfer", "park"};
	// The number alone could get a text, but a call to the voicemail isn't offered one.
	QTest::newRow("voicemail call")
		<< with({{"dir", "out"}, {"peer_name", "Voice Mail"}}) << true << false
		<< QStringList{"hold", "transfer", "park"};
	// A held call can't be parked; the other tools stay.
	QTest::newRow("held") << with({{"on_hold", true}}) << true << false
			      << QStringList{"hold", "transfer", "sms"};
	// A member of the conference has no hold, transfer, text or park of its own: it must be split
	// off first.
	QTest::newRow("in a conference") << with({{"conference", true}}) << true << true
					 << QStringList{"split"};
	// Hold comes back for a member that is already held, so that it can be resumed.
	QTest::newRow("held in a conference")
		<< with({{"conference", true}, {"on_hold", true}}) << true << true
		<< QStringList{"hold", "split"};
	QTest::newRow("outside a conference") << with({}) << true << true
					      << QStringList{"hold", "transfer", "sms", "park", "join"};
	// The flag in the row counts only together with conferenceExists; without a conference the
	// call keeps its ordinary tools.
	QTest::newRow("flagged, but no conference of two")
		<< with({{"conference", true}}) << true << false
		<< QStringList{"hold", "transfer", "sms", "park"};
}

void TestCallCard::toolsByCall()
{
	QFETCH(QJsonObject, call);
	QFETCH(bool, texts);
	QFETCH(bool, conferenceExists);
	QFETCH(QStringList, shown);

	if (texts)
		enableTexts();
	// One free park is there in every row, so a missing park button comes from the call and not
	// from the keys.
	CoreDouble::deliver(ev("keys.state", {{"keys", QJsonArray{parkKey(7, "idle")}}}));
	window_->setProperty("conferenceExists", conferenceExists);
	CoreDouble::deliver(call);
	const QJsonObject r = report();
	QCOMPARE(shownTools(r, {"hold", "transfer", "sms", "park", "split", "join"}), shown);
	// Split stands exactly where the card counts the call as in the conference, so the expected
	// list gives this value too.
	QCOMPARE(r.value("conference").toBool(), shown.contains("split"));

	// The signal is declared in QML and has no C++ member to point at, so the spy takes it by its
	// text signature.
	QSignalSpy sms(card(), SIGNAL(smsRequested(QString)));
	if (shown.contains("sms")) {
		QVERIFY(clickAt(r.value("sms")));
		QCOMPARE(sms.count(), 1);
		// The signal carries the bare number, without the "sip:" and the host of the peer's
		// address.
		QCOMPARE(sms.at(0).at(0).toString(), QString("5145550100"));
	}
	// At most one of the two is offered: split for a member, join for a call outside. Rows with
	// neither skip the click.
	const QString conferenceTool = shown.contains("split") ? "split" : shown.contains("join") ? "join" : "";
	if (!conferenceTool.isEmpty()) {
		CoreDouble::clearCommands();
		QVERIFY(clickAt(r.value(conferenceTool)));
		const QString command = conferenceTool == "split" ? "conference.split" : "conference.add";
		QCOMPARE(CoreDouble::commandNames(), QStringList{command});
		QCOMPARE(argsOf(command), (QJsonObject{{"call", "c1"}}));
	}
}

void TestCallCard::inCallKeypad()
{
	deliver({callEv("established")});
	// The card tells its surroundings when the keypad opens or closes. The argument is the new
	// state, true for open.
	QSignalSpy toggled(card(), SIGNAL(keypadToggled(bool)));
	QVERIFY(clickAt(report().value("keypad")));
	QCOMPARE(toggled.count(), 1);
	QCOMPARE(toggled.at(0).at(0).toBool(), true);
	QQuickItem *pad = item("dtmfPad", card());
	QVERIFY(pad->isVisible());
	QVERIFY(item("keypadButton", card())->property("active").toBool());
	QCOMPARE(pad->implicitWidth(), 174.0);

	CoreDouble::clearCommands();
	click(item("key5", pad));
	QCOMPARE(argsOf("call.dtmf"), (QJsonObject{{"call", "c1"}, {"digits", "5"}}));

	/* A held 0 sends one "0", never "+" and no tap. */
	CoreDouble::clearCommands();
	// The press lasts the platform's press-and-hold time and 400 ms more, so it surely counts as
	// held. One command in all shows that the release adds no second digit.
	QVERIFY(clickAt(centreOf(item("key0", pad)),
			QGuiApplication::styleHints()->mousePressAndHoldInterval() + 400));
	QCOMPARE(CoreDouble::commandNames(), QStringList{"call.dtmf"});
	QCOMPARE(argsOf("call.dtmf").value("digits").toString(), QString("0"));

	QVERIFY(clickAt(report().value("keypad")));
	QCOMPARE(toggled.count(), 2);
	QCOMPARE(toggled.at(1).at(0).toBool(), false);
	QVERIFY(!pad->isVisible());
}

// What the transfer row offers: colleagues from the directory while the field is blank, and
// contacts as well as colleagues that match once something is typed.
void TestCallCard::transferChoices()
{
	/* The user's own line, extension 201 and caller ID +15145550100,
	 * is in the directory too, first by name: it is never offered. */
	listAccounts({QJsonObject{{"id", "a"}, {"aor", "sip:201@127.0.0.1"},
				  {"caller_id", "+15145550100"}}});
	// The number is written otherwise than the account's caller ID, +15145550100, so the user is
	// recognised only if both are compared without their signs.
	QJsonArray entries{QJsonObject{{"name", "Aa Myself"}, {"number", "+1 (514) 555-0100"}},
			   QJsonObject{{"name", "Ab My desk"}, {"number", "201"}}};
	// Seven colleagues, Dir A at 5550101 to Dir G at 5550107, for example 'C' - 'A' + '1' = '3'.
	// That is one more than the six offered for a blank field.
	for (const QChar letter : QString("ABCDEFG"))
		entries.append(QJsonObject{{"name", QString("Dir ") + letter},
					   {"number", QString("555010") + QChar(letter.unicode() - 'A' + '1')}});
	// This number contains 5550101 but isn't equal to it. It tells a match apart from the very
	// number typed.
	entries.append(QJsonObject{{"name", "Dir H"}, {"number", "15550101"}});
	entries.append(QJsonObject{{"name", "Dir Nobody"}, {"number", ""}});
	CoreDouble::deliver(ev("directory.changed", {{"name", "Company"}, {"entries", entries}}));
	CoreDouble::deliver(ev("contacts.changed",
			       {{"contacts", QJsonArray{QJsonObject{
					      {"id", "p1"}, {"name", "Aaron Personal"},
					      {"phones", QJsonArray{QJsonObject{{"id", "m"}, {"number", "5550199"}}}}}}}}));
	deliver({callEv("established")});

	/* Worked out even while the row is closed: colleagues only, six. */
	QCOMPARE(report().value("xferList").toVariant().toStringList(),
		 (QStringList{"Dir A", "Dir B", "Dir C", "Dir D", "Dir E", "Dir F"}));

	openTransfer();
	// The click gives the field the keyboard focus that type() needs.
	QVERIFY(clickAt(report().value("xferField")));
	type("555");
	// Typed text brings in the user's contacts, ahead of the directory, and here four choices are
	// shown instead of six. The user's own number contains 555 too and would come before Dir A by
	// name, yet it isn't offered.
	QCOMPARE(report().value("xferList").toVariant().toStringList(),
		 (QStringList{"Aaron Personal", "Dir A", "Dir B", "Dir C"}));

	/* A match whose number is what was typed is left out. */
	item("xferTo", card())->setProperty("text", "5550101");
	// Dir A has exactly the number typed and drops out, while Dir H, 15550101, merely contains it
	// and stays.
	QCOMPARE(report().value("xferList").toVariant().toStringList(), QStringList{"Dir H"});
	/* So is the user's own extension, typed or not. */
	item("xferTo", card())->setProperty("text", "20");
	// 201 is the one directory number that begins with 20, and it is the user's own extension.
	QCOMPARE(report().value("xferList").toVariant().toStringList(), QStringList());

	/* A colleague renamed, the directory as long as before: the choices
	 * take the new name. */
	item("xferTo", card())->setProperty("text", "");
	// Index 2 is Dir A, after the user's two entries. Number and count stay the same, so choices
	// refreshed only when the count changes would keep the old name.
	entries[2] = QJsonObject{{"name", "Dir Alpha"}, {"number", "5550101"}};
	CoreDouble::deliver(ev("directory.changed", {{"name", "Company"}, {"entries", entries}}));
	QCOMPARE(report().value("xferList").toVariant().toStringList(),
		 (QStringList{"Dir Alpha", "Dir B", "Dir C", "Dir D", "Dir E", "Dir F"}));
}

// The two buttons follow different rules: a plain transfer takes any text that isn't blank, the
// voicemail box needs an extension made of digits.
void TestCallCard::transferExtension_data()
{
	QTest::addColumn<QString>("text");
	QTest::addColumn<QString>("button");
	QTest::addColumn<bool>("voicemail");
	QTest::addColumn<bool>("transfer");

	// The spaces around the text are left out of both the check and the button's caption.
	QTest::newRow("204 between spaces") << " 204 " << "To the voicemail of 204" << true << true;
	QTest::newRow("20a") << "20a" << "To the voicemail of …" << false << true;
	// 32 digits is the longest extension accepted; the next row has one more and loses the
	// voicemail button but not the transfer.
	QTest::newRow("32 digits") << QString(32, '7') << "To the voicemail of " + QString(32, '7') << true << true;
	QTest::newRow("33 digits") << QString(33, '7') << "To the voicemail of …" << false << true;
	QTest::newRow("blank") << "   " << "To the voicemail of …" << false << false;
}

void TestCallCard::transferExtension()
{
	QFETCH(QString, text);
	QFETCH(QString, button);
	QFETCH(bool, voicemail);
	QFETCH(bool, transfer);

	deliver({callEv("established")});
	openTransfer();
	item("xferTo", card())->setProperty("text", text);
	QCOMPARE(textOf("transferToVoicemail", card()), button);
	QCOMPARE(report().value("xferVoicemailEnabled").toBool(), voicemail);
	QCOMPARE(item("xferGo", card())->isEnabled(), transfer);
}

// Goes through the ways to transfer in one call. After each transfer the row closes and the field
// is emptied, so the next step has to open it again.
void TestCallCard::transferActions()
{
	CoreDouble::deliver(ev("directory.changed",
			       {{"entries", QJsonArray{QJsonObject{{"name", "Dir B"}, {"number", "5550102"}}}}}));
	deliver({callEv("established")});
	openTransfer();
	QQuickItem *field = item("xferTo", card());

	/* Enter in a blank field does nothing. */
	CoreDouble::clearCommands();
	QVERIFY(clickAt(report().value("xferField")));
	type("  ");
	// Return here and the number pad's Enter further down are two different keys, and the field
	// must handle both.
	QTest::keyClick(window_, Qt::Key_Return);
	QVERIFY(CoreDouble::commands().isEmpty());

	/* A choice only fills the field; Transfer then transfers to it. */
	field->setProperty("text", "");
	QQuickItem *choice = nullptr;
	/* The matches stand in a column of their own under the card's. */
	for (QQuickItem *rows : item("transferToVoicemail", card())->parentItem()->childItems())
		for (QQuickItem *item : rows->childItems())
			if (item->property("text").toString() == "Dir B  ·  5550102")
				choice = item;
	// Found by its full text, name and number; the pointer stays null if no row of the list reads
	// so.
	click(choice);
	QCOMPARE(field->property("text").toString(), QString("5550102"));
	QVERIFY(CoreDouble::commands().isEmpty());
	// Choosing sent nothing, so the user can still correct the number before this button sends it.
	click(item("xferGo", card()));
	QCOMPARE(argsOf("call.transfer"), (QJsonObject{{"call", "c1"}, {"to", "5550102"}}));
	QVERIFY(report().value("xferField").isNull());
	QCOMPARE(field->property("text").toString(), QString());

	/* The text stays while the row is closed and opened by its button. */
	openTransfer();
	QVERIFY(clickAt(report().value("xferField")));
	type(" 204 ");
	// Closes the row without transferring, which is the case where the text is kept, spaces
	// included.
	QVERIFY(clickAt(report().value("transfer")));
	openTransfer();
	QCOMPARE(field->property("text").toString(), QString(" 204 "));

	/* Enter transfers; the bridge trims. */
	QVERIFY(clickAt(report().value("xferField")));
	QTest::keyClick(window_, Qt::Key_Enter);
	// The field still held " 204 " when Enter was pressed, so the spaces were taken off on the way
	// to the core.
	QCOMPARE(argsOf("call.transfer").value("to").toString(), QString("204"));

	/* Into the colleague's voicemail box. */
	openTransfer();
	field->setProperty("text", "204");
	QVERIFY(clickAt(report().value("xferVoicemail")));
	const QJsonObject toBox = argsOf("call.transfer_to_voicemail");
	// The two values are joined into one text so that a single comparison covers both; other
	// arguments of the command, if there are any, aren't checked.
	QCOMPARE(toBox.value("call").toString() + " " + toBox.value("extension").toString(),
		 QString("c1 204"));
	QVERIFY(report().value("xferField").isNull());
	QCOMPARE(field->property("text").toString(), QString());
}

// usable says whether a call can be parked at all, menu is empty where a click parks at once or is
// refused, and pressed is 0 where no key is pressed.
void TestCallCard::park_data()
{
	QTest::addColumn<QJsonArray>("keys");
	QTest::addColumn<bool>("usable");
	QTest::addColumn<QStringList>("menu"); /* "-" before a disabled item */
	QTest::addColumn<int>("pressed"); /* the slot pressed for the call */

	QTest::newRow("no park key") << QJsonArray() << false << QStringList() << 0;
	// The key exists but its state is unknown: the button is shown dimmed, and a click explains
	// why and parks nothing.
	QTest::newRow("one park that can't give calls back")
		<< QJsonArray{parkKey(7, "unknown")} << false << QStringList() << 0;
	// With a single free park there is nothing to choose, so no menu opens and slot 7 is pressed
	// at once.
	QTest::newRow("one free park") << QJsonArray{parkKey(7, "idle")} << true << QStringList()
				       << 7;
	// Slot 2 isn't a park and must not be listed. A park where a call waits can still be chosen,
	// one without a label is called "Park", and the one in an unknown state is disabled.
	QTest::newRow("several parks")
		<< QJsonArray{QJsonObject{{"slot", 2}, {"mode", "blf"}, {"state", "idle"}},
			      parkKey(7, "parked", "Orbit A"), parkKey(8, "idle"), parkKey(9, "unknown", "Far")}
		<< true << QStringList{"Orbit A  ·  a call is waiting", "Park", "-Far"} << 8;
}

void TestCallCard::park()
{
	QFETCH(QJsonArray, keys);
	QFETCH(bool, usable);
	QFETCH(QStringList, menu);
	QFETCH(int, pressed);

	CoreDouble::deliver(ev("keys.state", {{"keys", keys}}));
	deliver({callEv("established")});
	const QJsonObject r = report();
	QCOMPARE(r.value("parkUsable").toBool(), usable);
	// Only the row with a menu has a key that isn't a park, hence the one taken off: 4 keys give 3
	// parks, and in the other rows each key counts.
	QCOMPARE(r.value("parks").toInt(), int(keys.size() - (menu.isEmpty() ? 0 : 1)));
	// Without a park key there is no button, so nothing further can be clicked.
	if (keys.isEmpty()) {
		QVERIFY(r.value("park").isNull());
		return;
	}
	QCOMPARE(item("parkButton", card())->opacity(), usable ? 1.0 : 0.4);

	QSignalSpy notice(core_.get(), &CoreBridge::notice);
	CoreDouble::clearCommands();
	QVERIFY(clickAt(r.value("park")));
	if (!usable) {
		QCOMPARE(notice.count(), 1);
		QCOMPARE(notice.at(0).at(0).toString(),
			 QString("The park isn't available right now, so the call stays here: a parked call couldn't be taken back."));
		QVERIFY(CoreDouble::commands().isEmpty());
		return;
	}
	if (!menu.isEmpty()) {
		auto *popup = item("parkButton", card())->property("menu").value<QObject *>();
		// The menu may open with a transition, and its items can be clicked reliably only once it
		// is fully open.
		QTRY_VERIFY(popup->property("opened").toBool());
		QStringList items;
		QQuickItem *chosen = nullptr;
		for (int i = 0; i < popup->property("count").toInt(); ++i) {
			QQuickItem *item = nullptr;
			// The menu is a QML type reached as a plain QObject, so its itemAt() has to be called
			// by name.
			QMetaObject::invokeMethod(popup, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
			items << (item->isEnabled() ? "" : "-") + item->property("text").toString();
			// The second entry is slot 8, the one that the data row expects to be pressed; a new
			// order of the parks there must change this index too.
			if (i == 1)
				chosen = item;
		}
		QCOMPARE(items, menu);
		QVERIFY(CoreDouble::commands().isEmpty());
		click(chosen);
	}
	// Both ways meet here, the single park pressed at once and the one chosen from the menu: each
	// must have sent exactly one key press, with the slot and the call.
	QCOMPARE(CoreDouble::commandNames(), QStringList{"keys.press"});
	QCOMPARE(argsOf("keys.press"), (QJsonObject{{"slot", pressed}, {"call", "c1"}}));
}

// On a call to the mailbox the party reported by the phone system is shown in a bar of its own.
// Where nobody is reported the report holds null, which QJsonValue() stands for.
void TestCallCard::voicemailCaller_data()
{
	QTest::addColumn<QJsonObject>("display");
	QTest::addColumn<QJsonValue>("caller");
	QTest::addColumn<bool>("callBack");

	// Brackets, spaces and dashes are dropped; in the next row the leading plus is kept.
	QTest::newRow("number written with signs")
		<< QJsonObject{{"number", "(514) 555-0100"}} << QJsonValue("5145550100") << true;
	QTest::newRow("name and number")
		<< QJsonObject{{"name", "Ann Roy"}, {"number", "+1 514 555 0100"}}
		<< QJsonValue("Ann Roy  ·  +15145550100") << true;
	// A number of one character is shown but offers no call back.
	QTest::newRow("one-character number") << QJsonObject{{"number", "7"}} << QJsonValue("7") << false;
	QTest::newRow("nobody reported") << QJsonObject() << QJsonValue() << false;
}

void TestCallCard::voicemailCaller()
{
	QFETCH(QJsonObject, display);
	QFETCH(QJsonValue, caller);
	QFETCH(bool, callBack);

	deliver({callEv("established", {{"dir", "out"}, {"peer", "sip:*98@127.0.0.1"}, {"peer_name", ""}})});
	// The row "nobody reported" sends no event at all, instead of one with empty fields.
	if (!display.isEmpty()) {
		display.insert("call", "c1");
		CoreDouble::deliver(ev("call.display", display));
	}
	const QJsonObject r = report();
	QCOMPARE(r.value("vmCaller"), caller);
	QCOMPARE(!r.value("vmCallBack").isNull(), callBack);
	/* The card keeps the mailbox, by its number. */
	QCOMPARE(textOf("title", card()), QString("*98"));
}

void TestCallCard::voicemailCallBack()
{
	// The account is reported as registered first, as the call back goes out on this same line.
	CoreDouble::deliver(ev("account.state", {{"account", "a"}, {"state", "registered"}}));
	deliver({callEv("established", {{"dir", "out"}, {"peer", "sip:*98@127.0.0.1"}}),
		 ev("call.display", {{"call", "c1"}, {"number", "(514) 555-0100"}})});
	CoreDouble::clearCommands();
	QVERIFY(clickAt(report().value("vmCallBack")));
	QCOMPARE(argsOf("call.hangup"), (QJsonObject{{"call", "c1"}}));
	// Calling back ends the mailbox call first. The new call begins with a caller_id.suggest,
	// which may go out after the click has returned, so the test waits for it.
	QTRY_COMPARE(argsOf("caller_id.suggest").value("to").toString(), QString("5145550100"));
	QCOMPARE(argsOf("caller_id.suggest").value("account").toString(), QString("a"));

	/* The bar goes with the call. */
	deliver({callEv("ended", {{"dir", "out"}, {"peer", "sip:*98@127.0.0.1"}, {"code", 200}})});
	QVERIFY(report().value("vmCaller").isNull());
}

void TestCallCard::statisticsToggle()
{
	deliver({callEv("established")});
	QQuickItem *stats = item("statsPanel", card());
	QVERIFY(!stats->isVisible());
	// The panel knows its call even while it is hidden, so opening it needs no further step.
	QCOMPARE(stats->property("callId").toString(), QString("c1"));
	QVERIFY(clickAt(report().value("stats")));
	QVERIFY(stats->isVisible());
	QVERIFY(item("statsButton", card())->property("active").toBool());
	/* Only a managed computer reports poor audio. */
	QVERIFY(report().value("report").isNull());
	core_->chooseManaged();
	CoreDouble::deliver(ev("prov.state", {{"state", "active"}}));
	// The button appears in the panel that is already open: becoming managed takes effect without
	// closing and opening it.
	QVERIFY(!report().value("report").isNull());
	QCOMPARE(report().value("reported").toBool(), false);

	QVERIFY(clickAt(report().value("stats")));
	QVERIFY(!stats->isVisible());
	// The report button belongs to the panel and goes with it, though the computer is still
	// managed.
	QVERIFY(report().value("report").isNull());
}

// An ended call keeps its card for a moment, so that the user can read how it ended; the controls
// go at once.
void TestCallCard::endedCardStaysThenGoes()
{
	deliver({callEv("established")});
	QVERIFY(clickAt(report().value("keypad")));
	deliver({callEv("ended", {{"code", 200}})});
	QCOMPARE(subtitle(), QString("5551234  ·  Call ended"));
	QCOMPARE(shownTools(report()), QStringList());
	QCOMPARE(card()->property("border").value<QObject *>()->property("width").toInt(), 1);
	/* A keypad left open stays until the card goes. */
	QVERIFY(item("dtmfPad", card())->isVisible());
	// The row is taken away after a while and the card with it. A binding that still reads the row
	// at that moment would raise a TypeError, which init() turns into a failure.
	QTRY_VERIFY_WITH_TIMEOUT(!card(), 5000);
}

/* An extension typed after the number is not dialled with it: the card
 * says which to dial on the keypad, and when, until the call ends. */
void TestCallCard::extensionToDialOnTheKeypad()
{
	// Dialling needs a line to go out on.
	addLine();
	core_->dial("514-555-0166ext12");
	// The core is asked for a caller ID first, and call.dial goes out once this is answered.
	CoreDouble::answer("caller_id.suggest", {{"ok", true}, {"data", QJsonObject{}}});
	QCOMPARE(argsOf("call.dial").value("to").toString(), QString("5145550166"));
	const QJsonObject out{{"dir", "out"}, {"peer", "sip:5145550166@127.0.0.1"}, {"peer_name", ""}};
	// The row arrives before the reply to call.dial. Until that reply names the call, nothing ties
	// the extension to this row, so the note is there but hidden.
	deliver({callEv("outgoing", out)});
	QQuickItem *note = item("extensionNote", card());
	QVERIFY(note);
	QVERIFY(!note->isVisible());
	// The reply gives the id "c1", and with it the extension finds its card.
	CoreDouble::answer("call.dial", {{"ok", true}, {"data", QJsonObject{{"call", "c1"}, {"account", "a"}}}});
	QVERIFY(note->isVisible());
	QCOMPARE(textOf("extensionNote", card()),
		 QString("Extension 12: dial it on the keypad once the call is answered."));
	deliver({callEv("established", out)});
	// Once the call is answered the keypad can be used, so the text changes from what to do later
	// to what to do now.
	QCOMPARE(textOf("extensionNote", card()), QString("Dial extension 12 on the keypad."));
	core_->setLanguageMode("fr");
	QCOMPARE(textOf("extensionNote", card()), QString("Composez le poste 12 au clavier."));
	deliver({callEv("ended", out)});
	QVERIFY(!note->isVisible());

	/* The same number dialled again without it: nothing to dial. */
	core_->dial("514-555-0166");
	CoreDouble::answer("caller_id.suggest", {{"ok", true}, {"data", QJsonObject{}}});
	deliver({callEv("outgoing", {{"call", "c2"}, {"dir", "out"}, {"peer", "sip:5145550166@127.0.0.1"}})});
	// The reply ties the second dialling to "c2". The extension of the first one must not be
	// carried over, although the number is the same.
	CoreDouble::answer("call.dial", {{"ok", true}, {"data", QJsonObject{{"call", "c2"}, {"account", "a"}}}});
	QVERIFY(!item("extensionNote", item("card_c2"))->isVisible());
}

/* In the calls column, a row that goes leaves its card a moment without it
 * (its model gone, the card not yet): the card and its tools read nothing
 * of it then. */
void TestCallCard::cardInAListOutlivesItsRow()
{
	// This replaces the window of init() with the real calls column, whose cards are made by a
	// list and not by the plain Repeater.
	QVERIFY(show("Window { width: 400; height: 760\n"
		     "  CallsPanel { anchors.fill: parent } }"));
	deliver({callEv("established"), callEv("established", {{"call", "c2"}})});
	QTRY_COMPARE(probeCount("call-card") > 0, true);
	// Two calls end together, so a row goes while another card is still there and the list has to
	// move.
	deliver({callEv("ended", {{"code", 200}}), callEv("ended", {{"call", "c2"}})});
	QTRY_COMPARE_WITH_TIMEOUT(core_->calls()->count(), 0, 5000);
	// Lets the list finish its layout with the rows gone. The test has no comparison after this: a
	// read of a missing row shows up as the TypeError warning that fails it.
	QVERIFY(QQuickTest::qWaitForPolish(window_));
}

// The language is set before the first call here; controlsKeepTheirPlaces() and
// extensionToDialOnTheKeypad() change it while a card is shown.
void TestCallCard::frenchTexts()
{
	core_->setLanguageMode("fr");
	deliver({callEv("incoming")});
	QCOMPARE(subtitle(), QString("5551234  ·  Appel entrant"));
	QCOMPARE(item("answerButton", card())->property("caption").toString(), QString("Répondre"));
	QCOMPARE(item("declineButton", card())->property("caption").toString(), QString("Refuser"));
	deliver({callEv("established", {{"on_hold", true}})});
	QCOMPARE(subtitle(), QString("5551234  ·  En attente"));
	QCOMPARE(item("holdButton", card())->property("caption").toString(), QString("Reprendre"));
	QCOMPARE(item("muteButton", card())->property("caption").toString(), QString("Muet"));
	openTransfer();
	QCOMPARE(item("xferTo", card())->property("placeholderText").toString(),
		 QString("Transférer vers… (numéro)"));
	QCOMPARE(textOf("transferToVoicemail", card()), QString("Vers la boîte vocale de …"));
	deliver({callEv("ended", {{"code", 499}})});
	// The code stays in the translated text, in the same place as in "Call failed (499)".
	QCOMPARE(subtitle(), QString("5551234  ·  Échec de l'appel (499)"));
}

// The class is declared in this .cpp and has Q_OBJECT, so its moc output has to be included below
// it for the test to link.
QTEST_MAIN(TestCallCard)
#include "tst_callcard.moc"
