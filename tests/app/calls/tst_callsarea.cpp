// The calls alone over a fake link: the command of each action on a call,
// the rows the core's call events make (bad, repeated and late ones too),
// the end of a call (its notice, its one history row, its row's removal)
// and the tones that follow the rows.
#include "calls_rig.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

// Feeds core events or user actions to a rig made inside the test, then reads back the commands
// sent, the rows, the signals and the notices. An action comes before link.answer(), which plays
// the core's reply to a command already sent, while state() and speak() play events the core sends
// by itself. The temporary directory outlives the single test, so init() clears the stored history
// between them. An ended row is removed later by itself, so tests of the removal wait for its
// signal instead of looking at once.
class TestCallsArea : public QObject
{
	Q_OBJECT

private slots:
	void init();
	void eachActionSendsItsCommand();
	void aMuteHoldsOnlyWhenTheCoreTookIt();
	void theFirstIncomingEventAnnouncesTheCall();
	void anEventWithoutACallMakesNoRow();
	void theCallListMergesKnownCallsOnly();
	void farEndHoldAndDisplayTouchKnownCallsOnly_data();
	void farEndHoldAndDisplayTouchKnownCallsOnly();
	void anUnknownCallerIsCapturedOnce();
	void anOutgoingCallThatFailedSaysWhy_data();
	void anOutgoingCallThatFailedSaysWhy();
	void aCallHungUpBeforeItsAnswerEndsCancelled_data();
	void aCallHungUpBeforeItsAnswerEndsCancelled();
	void anEndIsTakenOnce();
	void aLateEventDoesNotBringAnEndedCallBack();
	void samplesGoWithTheirCall();
	void tonesFollowTheCalls();
	void aFailedTransferSaysWhy_data();
	void aFailedTransferSaysWhy();

private:
	QTemporaryDir dir_;
};

// Qt runs this before each test and each data row. A history file left by one of them would add to
// the next one's counts: anEndIsTakenOnce, for example, needs exactly one row and one missed call.
// The result of the removal is not checked, as the file need not exist yet.
void TestCallsArea::init()
{
	QVERIFY(dir_.isValid());
	QFile::remove(dir_.filePath("history.json"));
}

// No row is made for c1 first, so the commands go out on the id alone. A new rig for each case
// keeps sent().first() the command of that case.
void TestCallsArea::eachActionSendsItsCommand()
{
	struct Case {
		const char *name;
		std::function<void(Calls &)> act;
		const char *cmd;
		QJsonObject args;
	};
	// Decline and hang up share one command and differ only in the code: 486 is SIP's "Busy Here",
	// so the caller hears busy. Hold and resume share one too, told apart by the flag.
	const Case cases[] = {
		{"answer", [](Calls &c) { c.answer("c1"); }, "call.answer", {{"call", "c1"}}},
		{"decline", [](Calls &c) { c.decline("c1"); }, "call.hangup", {{"call", "c1"}, {"code", 486}}},
		{"hang up", [](Calls &c) { c.hangup("c1"); }, "call.hangup", {{"call", "c1"}}},
		{"hold", [](Calls &c) { c.setHold("c1", true); }, "call.hold", {{"call", "c1"}, {"hold", true}}},
		{"resume", [](Calls &c) { c.setHold("c1", false); }, "call.hold", {{"call", "c1"}, {"hold", false}}},
		{"mute", [](Calls &c) { c.setMute("c1", true); }, "call.mute", {{"call", "c1"}, {"mute", true}}},
		{"tones", [](Calls &c) { c.sendDtmf("c1", "12#"); }, "call.dtmf", {{"call", "c1"}, {"digits", "12#"}}},
		{"transfer, blanks around the target", [](Calls &c) { c.transfer("c1", "  202 "); },
		 "call.transfer", {{"call", "c1"}, {"to", "202"}}},
	};
	for (const Case &c : cases) {
		CallsRig rig(dir_.path());
		c.act(rig.calls);
		// This stops the test before first() is called on an empty list, and it is the one check
		// here that prints which case failed.
		QVERIFY2(!rig.link.sent().isEmpty(), c.name);
		QCOMPARE(rig.link.sent().first().cmd, QString::fromLatin1(c.cmd));
		// The whole object is compared, so an extra key fails as well: a plain hang up must carry
		// no code, and "  202 " must arrive as "202".
		QCOMPARE(rig.link.sent().first().args, c.args);
	}
}

// The muted flag is written from the core's reply and not from the click, so the screen can't show
// a call as muted while its microphone is still heard.
void TestCallsArea::aMuteHoldsOnlyWhenTheCoreTookIt()
{
	CallsRig rig(dir_.path());
	QVERIFY(rig.state("c1", "established"));
	rig.calls.setMute("c1", true);
	QVERIFY(rig.link.answer("call.mute", {}, "not_found"));
	QVERIFY(!rig.rows().get("c1").value("muted").toBool());
	rig.calls.setMute("c1", true);
	QVERIFY(rig.link.answer("call.mute"));
	QVERIFY(rig.rows().get("c1").value("muted").toBool());
	/* A hold's reply, whatever it says, reads the flags again. */
	const int lists = rig.count("call.list");
	// The count is taken before the hold because the established event has already asked for the
	// list. The refused hold must then add exactly one more request.
	rig.calls.setHold("c1", true);
	QVERIFY(rig.link.answer("call.hold", {}, "failed"));
	QCOMPARE(rig.count("call.list"), lists + 1);
}

// Repeated events of one call are merged into its row: the call is announced by the first one
// alone, and inCallChanged comes once, when the first call appears.
void TestCallsArea::theFirstIncomingEventAnnouncesTheCall()
{
	CallsRig rig(dir_.path());
	QSignalSpy incoming(&rig.calls, &Calls::incoming);
	QSignalSpy inCall(&rig.calls, &Calls::inCallChanged);
	QVERIFY(rig.state("c1", "incoming", {{"dir", "in"}, {"peer_name", "Ann"}}));
	// This repeat leaves the name out. The row must still show "Ann" afterwards, so a field the
	// event lacks keeps its earlier value.
	QVERIFY(rig.state("c1", "incoming", {{"dir", "in"}}));
	QCOMPARE(incoming.count(), 1);
	QCOMPARE(incoming.first().first().toString(), QStringLiteral("c1"));
	QCOMPARE(inCall.count(), 1);
	QCOMPARE(rig.calls.ringing(), QStringLiteral("c1"));
	QCOMPARE(rig.calls.answered(), QString());

	const QJsonObject row = rig.rows().get("c1");
	// The test passes no address, so this number comes from the peer that the rig's state() fills
	// in, cut down to its digits.
	QCOMPARE(row.value("number").toString(), QStringLiteral("5145550100"));
	QCOMPARE(row.value("display").toString(), QStringLiteral("Ann"));
	QVERIFY(!row.value("voicemail").toBool());
	// The event's own type is not a field of the call and must not be copied into the row with the
	// others.
	QVERIFY(!row.contains("ev"));
	/* Every state but the end asks for the hold and conference flags. */
	QCOMPARE(rig.count("call.list"), 2);

	// The same call moves from ringing() to answered(), never in both, and the row gets the time
	// of its answer.
	QVERIFY(rig.state("c1", "established", {{"dir", "in"}}));
	QCOMPARE(rig.calls.ringing(), QString());
	QCOMPARE(rig.calls.answered(), QStringLiteral("c1"));
	QVERIFY(rig.rows().get("c1").value("established_at").toDouble() > 0);
}

/* A call event that names no call makes no row that the screens would
 * show as a call nobody can end. */
void TestCallsArea::anEventWithoutACallMakesNoRow()
{
	CallsRig rig(dir_.path());
	QSignalSpy incoming(&rig.calls, &Calls::incoming);
	QSignalSpy inCall(&rig.calls, &Calls::inCallChanged);
	// Sent through speak(), as state() needs an id. The two events cover both shapes of a missing
	// one: no key at all, then an empty text. The first is an incoming call, so it would also ring
	// if it were taken.
	rig.link.speak({{"ev", "call.state"}, {"state", "incoming"}, {"peer", "sip:1@pbx"}});
	rig.link.speak({{"ev", "call.state"}, {"call", ""}, {"state", "established"}});
	QCOMPARE(rig.rows().count(), 0);
	QCOMPARE(incoming.count(), 0);
	QCOMPARE(inCall.count(), 0);
	QCOMPARE(rig.count("audio.ring"), 0);
}

// A list reply only updates rows that call events have made. "ghost" has no row, so its entry is
// dropped and the count stays at one.
void TestCallsArea::theCallListMergesKnownCallsOnly()
{
	CallsRig rig(dir_.path());
	QVERIFY(rig.state("c1", "established"));
	QVERIFY(rig.link.answer(
		"call.list", {{"calls", QJsonArray{QJsonObject{{"call", "c1"}, {"on_hold", true}, {"conference", true}},
						   QJsonObject{{"call", "ghost"}, {"on_hold", true}}}}}));
	QCOMPARE(rig.rows().count(), 1);
	QVERIFY(rig.rows().get("c1").value("on_hold").toBool());
	QVERIFY(rig.rows().get("c1").value("conference").toBool());
	// The call is still established, but one on hold no longer counts as the answered call.
	QCOMPARE(rig.calls.answered(), QString());

	/* A refused list changes nothing. */
	rig.calls.refresh();
	// The refusal carries no calls. Read as an empty list it could clear c1's flags, so the hold
	// flag must survive it.
	QVERIFY(rig.link.answer("call.list", {}, "busy"));
	QVERIFY(rig.rows().get("c1").value("on_hold").toBool());
}

// The hold flag may come as text or as a boolean, and the row must hold a real boolean either way:
// as a plain truth test, the text "false" would count as true. A missing flag means no hold. The
// display event's name and number are stored under keys of their own, display_name and
// display_number.
void TestCallsArea::farEndHoldAndDisplayTouchKnownCallsOnly_data()
{
	QTest::addColumn<QJsonObject>("ev");
	QTest::addColumn<QString>("field");
	QTest::addColumn<QJsonValue>("value");

	QTest::newRow("hold as text") << QJsonObject{{"ev", "call.remote_hold"}, {"hold", "true"}}
				      << "remote_hold" << QJsonValue(true);
	QTest::newRow("resume as text") << QJsonObject{{"ev", "call.remote_hold"}, {"hold", "false"}}
					<< "remote_hold" << QJsonValue(false);
	QTest::newRow("hold as a boolean") << QJsonObject{{"ev", "call.remote_hold"}, {"hold", true}}
					   << "remote_hold" << QJsonValue(true);
	QTest::newRow("hold missing") << QJsonObject{{"ev", "call.remote_hold"}} << "remote_hold"
				      << QJsonValue(false);
	QTest::newRow("new name") << QJsonObject{{"ev", "call.display"}, {"name", "Reception"}}
				  << "display_name" << QJsonValue("Reception");
	QTest::newRow("new number") << QJsonObject{{"ev", "call.display"}, {"number", "+15145550199"}}
				    << "display_number" << QJsonValue("+15145550199");
}

// The event for the unknown call goes first, so the count of one shows that it made no row before
// the known call is touched.
void TestCallsArea::farEndHoldAndDisplayTouchKnownCallsOnly()
{
	QFETCH(QJsonObject, ev);
	QFETCH(QString, field);
	QFETCH(QJsonValue, value);

	CallsRig rig(dir_.path());
	QVERIFY(rig.state("c1", "established"));
	QJsonObject known = ev, unknown = ev;
	known.insert("call", "c1");
	unknown.insert("call", "ghost");
	QVERIFY(rig.link.speak(unknown));
	QCOMPARE(rig.rows().count(), 1);
	QVERIFY(rig.link.speak(known));
	// QJsonValue compares the type too, so a row that kept the text "true" would not equal the
	// boolean true.
	QCOMPARE(rig.rows().get("c1").value(field), value);
}

// Both memo settings are switched on before the call, so that the answer itself starts the
// capture. The second established event must not start another one.
void TestCallsArea::anUnknownCallerIsCapturedOnce()
{
	CallsRig rig(dir_.path());
	rig.link.putSetting("calls.memo_allowed", true);
	rig.link.putSetting("calls.memo_record", true);
	QVERIFY(rig.state("c1", "established", {{"dir", "in"}}));
	QVERIFY(rig.state("c1", "established", {{"dir", "in"}}));
	QCOMPARE(rig.count("memo.capture"), 1);
	QCOMPARE(rig.link.lastArgs("memo.capture"),
		 (QJsonObject{{"call", "c1"}, {"number", "5145550100"}}));

	/* The mailbox and short numbers are never worth a memo. */
	QVERIFY(rig.state("vm", "established", {{"dir", "out"}, {"peer", "sip:*98@pbx"}}));
	QVERIFY(rig.rows().get("vm").value("voicemail").toBool());
	QVERIFY(rig.state("ext", "established", {{"dir", "out"}, {"peer", "sip:202@pbx"}}));
	QCOMPARE(rig.count("memo.capture"), 1);
}

// Every row runs with line l1 failed. Only 403 is explained by that: busy still reads "Busy" with
// the same line down, so the line's state must not hide the far end's own answer.
void TestCallsArea::anOutgoingCallThatFailedSaysWhy_data()
{
	QTest::addColumn<QJsonObject>("end");
	QTest::addColumn<bool>("established");
	QTest::addColumn<QString>("notice"); /* empty: none */

	const QJsonObject out{{"dir", "out"}, {"account", "l1"}};
	QJsonObject busy = out, cancelled = out, refused = out, incoming = out;
	busy.insert("code", 486);
	cancelled.insert("code", 487);
	refused.insert("code", 403);
	// The copy starts as an outgoing call; inserting dir again replaces "out" with "in". It keeps
	// the busy code, so the direction alone makes the difference.
	incoming.insert("code", 486);
	incoming.insert("dir", "in");

	QTest::newRow("busy") << busy << false << "Busy";
	QTest::newRow("cancelled here") << cancelled << false << "";
	QTest::newRow("refused while the line is down") << refused << false
							<< "Your line isn't connected yet. Try again in a moment.";
	QTest::newRow("busy after an answer") << busy << true << "";
	QTest::newRow("an incoming call") << incoming << false << "";
}

// The line's state must be known before the call ends, since the text for 403 depends on it. The
// end's fields also go with the first event, which gives the row its direction and account from
// the start.
void TestCallsArea::anOutgoingCallThatFailedSaysWhy()
{
	QFETCH(QJsonObject, end);
	QFETCH(bool, established);
	QFETCH(QString, notice);

	CallsRig rig(dir_.path());
	QVERIFY(rig.line("l1", "failed"));
	QVERIFY(rig.state("c1", established ? "established" : "outgoing", end));
	QVERIFY(rig.state("c1", "ended", end));
	QCOMPARE(rig.link.notices(), notice.isEmpty() ? QStringList() : QStringList{notice});
	// The row can still be read here because it stays for a while after the end. Only the refusal
	// on a failed line is given this reason.
	if (end.value("code").toInt() == 403)
		QCOMPARE(rig.rows().get("c1").value("reason").toString(), QStringLiteral("line_down"));
}

// An empty end object stands for a core that reports no code. Then 487, SIP's code for a cancelled
// request, is filled in, but only for an outgoing call not yet answered. A code the core does
// report wins: 486 stays 486 although the user hung up as well.
void TestCallsArea::aCallHungUpBeforeItsAnswerEndsCancelled_data()
{
	QTest::addColumn<QString>("dir");
	QTest::addColumn<QString>("before"); /* the state when the user hangs up */
	QTest::addColumn<QJsonObject>("end");
	QTest::addColumn<int>("code");	     /* the end code of the row */
	QTest::addColumn<QString>("second"); /* its history row's second line */

	QTest::newRow("ringing") << "out" << "ringing" << QJsonObject() << 487 << "Cancelled";
	QTest::newRow("still calling") << "out" << "outgoing" << QJsonObject() << 487 << "Cancelled";
	QTest::newRow("the far end's answer first")
		<< "out" << "ringing" << QJsonObject{{"code", 486}} << 486 << "Busy";
	QTest::newRow("answered, then hung up") << "out" << "established" << QJsonObject() << 0 << "";
	QTest::newRow("an incoming call") << "in" << "incoming" << QJsonObject{{"code", 486}} << 486
					  << "Missed";
}

/* The user's hang-up of an outgoing call before it is answered ends it as
 * cancelled (the core, which drops such a call at once, reports no code):
 * the card, the after-call panel and the history say so, not "No answer". */
void TestCallsArea::aCallHungUpBeforeItsAnswerEndsCancelled()
{
	QFETCH(QString, dir);
	QFETCH(QString, before);
	QFETCH(QJsonObject, end);
	QFETCH(int, code);
	QFETCH(QString, second);

	CallsRig rig(dir_.path());
	QVERIFY(rig.state("c1", before, {{"dir", dir}}));
	// The hang-up has to come before the end event: the end itself says nothing of who ended the
	// call, so this must be remembered until then.
	rig.calls.hangup("c1");
	end.insert("dir", dir);
	QVERIFY(rig.state("c1", "ended", end));
	// toInt() gives 0 for a missing key too, so the answered call passes whether its row holds a
	// zero code or none.
	QCOMPARE(rig.rows().get("c1").value("code").toInt(), code);
	const HistoryRows &rows = rig.history.local();
	QCOMPARE(rows.count(), 1);
	QCOMPARE(rows.get(rows.rows().first().value("id").toString()).value("code").toInt(), code);
	QCOMPARE(rows.index(0, 0).data(rows.role("secondLine")).toString(), second);
	// Only the outgoing call with 486 is told to the user. The one with 487 was the user's own
	// doing, and the incoming one with 486 is no failed attempt of theirs.
	QCOMPARE(rig.link.notices(), code == 486 && dir == "out" ? QStringList{"Busy"} : QStringList());
}

/* The core may tell an end twice: the call leaves one history row, one
 * missed call and one end to the screens. */
void TestCallsArea::anEndIsTakenOnce()
{
	CallsRig rig(dir_.path());
	QSignalSpy ended(&rig.calls, &Calls::ended);
	// The two signals are watched apart, as the screens can follow either one: a repeat stopped in
	// the history alone would still reach those that listen to the calls.
	QSignalSpy afterCall(&rig.history, &History::callEnded);
	QVERIFY(rig.state("c1", "incoming", {{"dir", "in"}}));
	QVERIFY(rig.state("c1", "ended", {{"dir", "in"}, {"code", 487}}));
	QVERIFY(rig.state("c1", "ended", {{"dir", "in"}, {"code", 487}}));
	QCOMPARE(ended.count(), 1);
	QCOMPARE(afterCall.count(), 1);
	QCOMPARE(rig.history.local().count(), 1);
	// An incoming call that ended before any answer counts as missed, and the repeated end must
	// not count it again.
	QCOMPARE(rig.history.missedCalls(), 1);
}

/* An event of a call that already ended, which came late, neither shows the
 * call again nor keeps its row once the end has been shown. */
void TestCallsArea::aLateEventDoesNotBringAnEndedCallBack()
{
	CallsRig rig(dir_.path());
	QSignalSpy inCall(&rig.calls, &Calls::inCallChanged);
	QSignalSpy removed(&rig.calls, &Calls::removed);
	QVERIFY(rig.state("c1", "outgoing", {{"dir", "out"}}));
	QVERIFY(rig.state("c1", "ended", {{"dir", "out"}, {"code", 200}}));
	// The late event would make c1 the answered call again if it were merged like others. The
	// ended state is final for as long as the row stays.
	QVERIFY(rig.state("c1", "established", {{"dir", "out"}}));
	QCOMPARE(rig.rows().get("c1").value("state").toString(), QStringLiteral("ended"));
	QCOMPARE(rig.calls.answered(), QString());
	// The row goes by a delay, so the event loop has to run. A late event that cancelled the
	// removal would let this wait time out.
	QVERIFY(removed.wait(5000));
	QCOMPARE(rig.rows().count(), 0);
	// One change when the call began and one when it ended; the late event added none, and the
	// last value is false.
	QCOMPARE(inCall.count(), 2);
	QVERIFY(!inCall.last().first().toBool());
}

void TestCallsArea::samplesGoWithTheirCall()
{
	CallsRig rig(dir_.path());
	QSignalSpy removed(&rig.calls, &Calls::removed);
	QVERIFY(rig.state("c1", "established"));
	// 61 samples numbered 0 to 60 go in and 60 are kept, so the oldest is dropped and the list
	// then begins with number 1.
	for (int i = 0; i < 61; ++i)
		QVERIFY(rig.link.speak({{"ev", "call.stats"}, {"call", "c1"}, {"n", i}}));
	QCOMPARE(rig.calls.stats("c1").size(), 60);
	QCOMPARE(rig.calls.stats("c1").first().toMap().value("n").toInt(), 1);

	QVERIFY(rig.state("c1", "ended", {{"code", 200}}));
	QVERIFY(removed.wait(5000));
	// The samples are kept by call id apart from the row, so they must be dropped with it or they
	// would pile up over a long run.
	QVERIFY(rig.calls.stats("c1").isEmpty());
}

// An incoming call beside an answered one gets the short wait tone in place of the ringtone, which
// would disturb the talk.
void TestCallsArea::tonesFollowTheCalls()
{
	CallsRig rig(dir_.path());
	const QJsonObject ring{{"file", dir_.filePath("ringtone.wav")}};
	QVERIFY(rig.state("c1", "established", {{"dir", "out"}}));
	QVERIFY(rig.state("c2", "incoming", {{"dir", "in"}}));
	QCOMPARE(rig.link.lastArgs("audio.wait_tone"), (QJsonObject{{"on", true}}));
	QCOMPARE(rig.count("audio.ring"), 0);

	/* The first call ends: its row is still there, ended, and the second
	 * rings alone. */
	QVERIFY(rig.state("c1", "ended", {{"dir", "out"}, {"code", 200}}));
	// The tones go by the state of the calls and not by the number of rows: c1's ended row must
	// not keep the wait tone on.
	QCOMPARE(rig.link.lastArgs("audio.wait_tone"), (QJsonObject{{"on", false}}));
	QCOMPARE(rig.link.lastArgs("audio.ring"), ring);

	/* Do-not-disturb silences it at once; the user's switch too. */
	QVERIFY(rig.link.speak({{"ev", "dnd.state"}, {"active", true}, {"mode", "on"}}));
	QCOMPARE(rig.link.lastArgs("audio.ring"), (QJsonObject{{"stop", true}}));
	QVERIFY(rig.link.speak({{"ev", "dnd.state"}, {"active", false}, {"mode", "off"}}));
	QCOMPARE(rig.link.lastArgs("audio.ring"), ring);
	rig.ringer.setEnabled(false);
	QCOMPARE(rig.link.lastArgs("audio.ring"), (QJsonObject{{"stop", true}}));
	// The four are start, stop for do-not-disturb, start again and stop for the switch. A higher
	// count would mean a command repeated without a change.
	QCOMPARE(rig.count("audio.ring"), 4);
}

// A reason that begins with 403 gets the longer explanation, but a call on its way to a park key
// gets the park's text even for 403. So parking is looked at before the reason.
void TestCallsArea::aFailedTransferSaysWhy_data()
{
	QTest::addColumn<bool>("parking");
	QTest::addColumn<QString>("reason");
	QTest::addColumn<QString>("notice");

	QTest::newRow("refused by the system")
		<< false << "403 Forbidden"
		<< "The system refused the transfer: only a call with a person can be transferred, not one with voicemail or a menu.";
	QTest::newRow("anything else") << false << "timeout" << "Transfer failed.";
	QTest::newRow("missing reason") << false << "" << "Transfer failed.";
	QTest::newRow("to a park key") << true << "403" << "The park didn't take the call, so it stays here.";
}

void TestCallsArea::aFailedTransferSaysWhy()
{
	QFETCH(bool, parking);
	QFETCH(QString, reason);
	QFETCH(QString, notice);

	CallsRig rig(dir_.path());
	QVERIFY(rig.state("c1", "established"));
	// The call has to be marked before the failure arrives, since the event itself does not say
	// where the transfer was going.
	if (parking)
		rig.calls.parking("c1");
	QJsonObject ev{{"ev", "call.transfer_failed"}, {"call", "c1"}};
	// The empty text in the table stands for an event with no reason key at all.
	if (!reason.isEmpty())
		ev.insert("reason", reason);
	QVERIFY(rig.link.speak(ev));
	QCOMPARE(rig.link.notices(), QStringList{notice});
}

// No window is needed, so the test runs with a core application only; its event loop still serves
// the delayed removal.
QTEST_GUILESS_MAIN(TestCallsArea)
#include "tst_callsarea.moc"
