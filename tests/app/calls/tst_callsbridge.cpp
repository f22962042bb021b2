// The bridge's calls, call actions and lines against the scripted core:
// what reaches the core, what the calls and lines models hold, and what
// the user is told.
#include "bridge_test.h"
#include "calls.h"
#include "core_double.h"
#include "posted_work.h"

#include <QDateTime>
#include <QJsonArray>
#include <QScopeGuard>
#include <QtTest>

#include <utility>

// Drives the inherited bridge_ from both sides: its methods stand for the user's actions, and
// CoreDouble stands for the core. Commands collect in CoreDouble's log until clearCommands(),
// deliver() sends an event to the bridge, and answer() gives the reply to a command, so an action
// must come before its answer. Results are then read from the models, the log and the signals.
// Work that the bridge posts or delays is awaited with the QTRY macros, whose limits are far
// longer than the delays they cover.
class TestCallsBridge : public BridgeTest
{
	Q_OBJECT

private slots:
	void dialWithoutLineSendsNothing();
	void dialAsksForTheDigitsAlone();
	void callerIdDecision_data();
	void callerIdDecision();
	void failedDialIsTold();
	void outgoingEndIsTold_data();
	void outgoingEndIsTold();
	void endedRowStaysThenGoes();
	void incomingIsAnnouncedOnce();
	void waitToneThenRingtone();
	void secondEstablishedKeepsItsTime();
	void voicemailCallIsMarked();
	void diagnosticsTestCallIsNotListed();
	void telAddressDialsTheDigits();
	void urisBeforeReadyDialTheLastOnce();
	void muteIsWrittenOnlyWhenDone();
	void unmuteRefusedIsTold();
	void unmuteLiftsTheSystemMuteFirst();
	void farEndHold_data();
	void farEndHold();
	void declineSendsBusyAndMarksHistory();
	void holdRefreshesTwice();
	void holdThatDidNotHappenIsTold_data();
	void holdThatDidNotHappenIsTold();
	void lineSummary_data();
	void lineSummary();
	void backupFailureStays();
	void linesAreNumbered();
	void lineNames();
	void sameDefaultLineSendsNothing();
	void heldBackCallIsMissed();
	void voicemailIsAnnouncedOnce();
	void voicemailRefusalIsTold_data();
	void voicemailRefusalIsTold();
};

// The bridge refuses by itself before it asks the core for anything. The empty log shows that not
// even the caller ID question went out.
void TestCallsBridge::dialWithoutLineSendsNothing()
{
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	bridge_->dial("5551234");
	QCOMPARE(noticesOf(notice), QStringList{"No line is set up."});
	QVERIFY(CoreDouble::commands().isEmpty());
}

void TestCallsBridge::dialAsksForTheDigitsAlone()
{
	addLine();
	// A line exists now, so it is the blank number alone that stops the dial.
	bridge_->dial("   ");
	QVERIFY(CoreDouble::commands().isEmpty());
	// Blanks inside the number go as well as those around it. "gone" is no known line, so the
	// account is left out and the choice of line is left to the core.
	bridge_->dial(" 555 123 4 ", "gone");
	const QJsonObject ask = CoreDouble::lastCommand("caller_id.suggest");
	QCOMPARE(ask.value("to").toString(), QString("5551234"));
	QVERIFY(!ask.contains("account"));
	bridge_->dial("5551234", "a");
	QCOMPARE(CoreDouble::lastCommand("caller_id.suggest").value("account").toString(),
		 QString("a"));
}

// Without choices, or with a failed reply, the call goes out with no caller_id, even when "100"
// was given. A wish to ask is met by a given number, except for an emergency call, which asks all
// the same. An emergency call that need not ask drops the given number. In the other cases the
// given number comes before the core's pick.
void TestCallsBridge::callerIdDecision_data()
{
	QTest::addColumn<QJsonObject>("reply");
	QTest::addColumn<QString>("given");
	QTest::addColumn<bool>("asked");
	QTest::addColumn<QString>("dialled"); /* caller_id sent, "-" none */

	const QJsonArray choices{QJsonObject{{"number", "100"}}, QJsonObject{{"number", "200"}}};
	// The pick is "200" while the given number is "100", so the number that is sent tells which of
	// the two was used.
	const auto data = [&](bool ask, bool emergency) {
		return QJsonObject{{"ok", true},
				   {"data", QJsonObject{{"choices", choices}, {"pick", "200"},
							{"ask", ask}, {"emergency", emergency},
							{"account", "a"}}}};
	};
	QTest::newRow("failed") << QJsonObject{{"ok", false}} << "100" << false << "-";
	QTest::newRow("no choices")
		<< QJsonObject{{"ok", true}, {"data", QJsonObject{{"ask", true}}}} << "" << false << "-";
	QTest::newRow("ask emergency") << data(true, true) << "100" << true << "";
	QTest::newRow("ask") << data(true, false) << "" << true << "";
	QTest::newRow("ask but given") << data(true, false) << "100" << false << "100";
	QTest::newRow("emergency") << data(false, true) << "100" << false << "-";
	QTest::newRow("given") << data(false, false) << "100" << false << "100";
	QTest::newRow("pick") << data(false, false) << "" << false << "200";
}

// Dialling has two steps: dial() only asks for a suggestion, and the reply decides whether
// call.dial follows or the user is asked.
void TestCallsBridge::callerIdDecision()
{
	QFETCH(QJsonObject, reply);
	QFETCH(QString, given);
	QFETCH(bool, asked);
	QFETCH(QString, dialled);

	addLine();
	QSignalSpy ask(bridge_.get(), &CoreBridge::callerIdAsk);
	bridge_->dial("911", "a", given);
	CoreDouble::answer("caller_id.suggest", reply);
	QCOMPARE(ask.count(), asked ? 1 : 0);
	if (asked) {
		const QVariantMap map = ask.at(0).at(0).toMap();
		QCOMPARE(map.value("to").toString(), QString("911"));
		QCOMPARE(map.value("account").toString(), QString("a"));
		// While the user is being asked the call must wait. The test ends here, so the last column
		// means nothing for the rows that ask.
		QVERIFY(!CoreDouble::commandNames().contains("call.dial"));
		return;
	}
	const QJsonObject dial = CoreDouble::lastCommand("call.dial");
	QCOMPARE(dial.value("to").toString(), QString("911"));
	QCOMPARE(dial.value("caller_id").toString(dialled == "-" ? "" : dialled),
		 dialled == "-" ? QString() : dialled);
	// The comparison above falls back to the expected text when the key is absent, so it can't
	// notice a missing caller_id. This check does, and it also tells an absent key from an empty
	// one.
	QCOMPARE(dial.contains("caller_id"), dialled != "-");
}

// dialWith() sends call.dial without asking for a suggestion first. The unknown line is dropped as
// in dial(), and the core's error word is shown in brackets after the general text.
void TestCallsBridge::failedDialIsTold()
{
	addLine();
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	bridge_->dialWith("5551234", "gone", "");
	QVERIFY(!CoreDouble::lastCommand("call.dial").contains("account"));
	CoreDouble::answer("call.dial", {{"ok", false}, {"error", "no_account"}});
	QCOMPARE(noticesOf(notice), QStringList{"Could not place the call (no_account)."});
}

// The same 403 reads in two ways: with the line failed the user is told to wait for it, with the
// line registered the call was not allowed. A cancelled call and one that had been answered say
// nothing.
void TestCallsBridge::outgoingEndIsTold_data()
{
	QTest::addColumn<QString>("line");
	QTest::addColumn<int>("code");
	QTest::addColumn<bool>("answered");
	QTest::addColumn<QString>("text");

	QTest::newRow("busy") << "registered" << 486 << false << "Busy";
	QTest::newRow("cancelled") << "registered" << 487 << false << "";
	QTest::newRow("line down") << "failed" << 403 << false
				   << "Your line isn't connected yet. Try again in a moment.";
	QTest::newRow("forbidden") << "registered" << 403 << false << "Call not allowed";
	QTest::newRow("after answer") << "registered" << 486 << true << "";
}

// The line's state is set before the call because the end is judged by it. callEnded must come
// once in every row, also in those that show no notice.
void TestCallsBridge::outgoingEndIsTold()
{
	QFETCH(QString, line);
	QFETCH(int, code);
	QFETCH(bool, answered);
	QFETCH(QString, text);

	addLine("a", line);
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	QSignalSpy ended(bridge_.get(), &CoreBridge::callEnded);
	CoreDouble::deliver(callEvent("c1", "outgoing", {{"dir", "out"}}));
	if (answered)
		CoreDouble::deliver(callEvent("c1", "established", {{"dir", "out"}}));
	CoreDouble::deliver(callEvent("c1", "ended", {{"dir", "out"}, {"code", code}}));
	QCOMPARE(noticesOf(notice), text.isEmpty() ? QStringList() : QStringList{text});
	QCOMPARE(ended.count(), 1);
	const QString reason = bridge_->calls()->get("c1").value("reason").toString();
	// The two comparisons must agree: the reason is line_down on the failed line and something
	// else, or nothing, on a registered one.
	QCOMPARE(reason == "line_down", line == "failed");
}

// The end is the first event this call ever has, and it still makes a row and is still told. The
// row then goes by itself, after a delay that lets the user see how the call ended.
void TestCallsBridge::endedRowStaysThenGoes()
{
	QSignalSpy ended(bridge_.get(), &CoreBridge::callEnded);
	CoreDouble::deliver(callEvent("c1", "ended", {{"dir", "in"}, {"code", 200}}));
	QCOMPARE(ended.count(), 1);
	QCOMPARE(ended.at(0).at(0).toMap().value("number").toString(), QString("5551234"));
	QCOMPARE(bridge_->calls()->count(), 1);
	QTRY_COMPARE_WITH_TIMEOUT(bridge_->calls()->count(), 0, 10000);
}

// The second event is merged into the row the first one made, so there is neither a second
// announcement nor a second row.
void TestCallsBridge::incomingIsAnnouncedOnce()
{
	QSignalSpy incoming(bridge_.get(), &CoreBridge::incomingCall);
	CoreDouble::deliver(callEvent("c1", "incoming", {{"dir", "in"}}));
	CoreDouble::deliver(callEvent("c1", "incoming", {{"dir", "in"}}));
	QCOMPARE(incoming.count(), 1);
	QCOMPARE(bridge_->ringingCall(), QString("c1"));
	QCOMPARE(bridge_->calls()->count(), 1);
}

// While c1 is answered, c2 gets the wait tone and no ringtone at all. When c1 ends the two change
// over without any new event from c2.
void TestCallsBridge::waitToneThenRingtone()
{
	CoreDouble::deliver(callEvent("c1", "established", {{"dir", "out"}}));
	CoreDouble::deliver(callEvent("c2", "incoming", {{"dir", "in"}}));
	QCOMPARE(CoreDouble::lastCommand("audio.wait_tone").value("on").toBool(), true);
	QCOMPARE(countOf("audio.ring"), 0);
	QCOMPARE(bridge_->answeredCall(), QString("c1"));
	CoreDouble::deliver(callEvent("c1", "ended", {{"dir", "out"}}));
	QCOMPARE(CoreDouble::lastCommand("audio.wait_tone").value("on").toBool(), false);
	QVERIFY(CoreDouble::lastCommand("audio.ring").contains("file"));
	// Both rows are still listed, so c1's ended row did not keep the ringtone from starting.
	QCOMPARE(bridge_->calls()->count(), 2);
}

void TestCallsBridge::secondEstablishedKeepsItsTime()
{
	CoreDouble::deliver(callEvent("c1", "established", {{"dir", "in"}}));
	const double first = bridge_->calls()->get("c1").value("established_at").toDouble();
	QVERIFY(first > 0);
	/* The clock past the first stamp: a second one would differ. */
	QTRY_VERIFY(double(QDateTime::currentMSecsSinceEpoch()) > first);
	// A new stamp would be at least one millisecond later than the first, so an exact match shows
	// that the time of the first answer was kept.
	CoreDouble::deliver(callEvent("c1", "established", {{"dir", "in"}}));
	QCOMPARE(bridge_->calls()->get("c1").value("established_at").toDouble(), first);
}

// An outgoing call is known as voicemail by its number, *98, or by its name, whatever the capitals
// and the space in it. An incoming call from the same number is not marked.
void TestCallsBridge::voicemailCallIsMarked()
{
	CoreDouble::deliver(callEvent("v", "outgoing", {{"dir", "out"}, {"peer", "sip:*98@x"}}));
	CoreDouble::deliver(callEvent("n", "outgoing", {{"dir", "out"}, {"peer_name", "VOICE MAIL"}}));
	CoreDouble::deliver(callEvent("i", "incoming", {{"dir", "in"}, {"peer", "sip:*98@x"}}));
	QVERIFY(bridge_->calls()->get("v").value("voicemail").toBool());
	QVERIFY(bridge_->calls()->get("n").value("voicemail").toBool());
	QVERIFY(!bridge_->calls()->get("i").value("voicemail").toBool());
}

void TestCallsBridge::diagnosticsTestCallIsNotListed()
{
	QSignalSpy ended(bridge_.get(), &CoreBridge::callEnded);
	// The call is followed through its whole life, as a row could also appear at the answer or at
	// the end, where a call not seen before does get one.
	for (const char *state : {"outgoing", "established", "ended"})
		CoreDouble::deliver(callEvent("t", state, {{"dir", "out"}, {"diag_test", true}}));
	QCOMPARE(bridge_->calls()->count(), 0);
	QCOMPARE(ended.count(), 0);
	// The mark counts for its own call alone: an ordinary call after it is listed as usual.
	CoreDouble::deliver(callEvent("c1", "outgoing", {{"dir", "out"}}));
	QCOMPARE(bridge_->calls()->count(), 1);
}

void TestCallsBridge::telAddressDialsTheDigits()
{
	// An address that comes too early is kept for later, so the core has to be ready and a line
	// present for these to be dialled at once.
	CoreDouble::deliver({{"ev", "core.ready"}});
	addLine();
	// The scheme is matched in any case. Blanks, brackets and dashes go while the leading plus
	// stays, as it is part of an international number.
	bridge_->handleUri("TEL:+1 (555) 010-0100");
	QCOMPARE(CoreDouble::lastCommand("caller_id.suggest").value("to").toString(),
		 QString("+15550100100"));
	// The log still holds the question for the first address. It is emptied so that the next check
	// sees only what "tel:--" sends, which is nothing, as no digit is left of it.
	CoreDouble::clearCommands();
	bridge_->handleUri("tel:--");
	QVERIFY(CoreDouble::commands().isEmpty());
	// A SIP address keeps its scheme and its letters, and only the blank is taken out. Cutting it
	// down to digits would leave nothing to call.
	bridge_->handleUri("sip:alice @example.com");
	QCOMPARE(CoreDouble::lastCommand("caller_id.suggest").value("to").toString(),
		 QString("sip:alice@example.com"));
}

// One place is kept for an address that has to wait, so 222 replaces 111 and only the last click
// is dialled.
void TestCallsBridge::urisBeforeReadyDialTheLastOnce()
{
	bridge_->handleUri("tel:111");
	bridge_->handleUri("tel:222");
	QVERIFY(CoreDouble::commands().isEmpty());
	// A line that is still registering is enough to let the waiting address go. The dial is posted
	// and not made at once, hence the wait.
	lineState("a", "registering");
	QTRY_COMPARE_WITH_TIMEOUT(countOf("caller_id.suggest"), 1, 10000);
	QCOMPARE(CoreDouble::lastCommand("caller_id.suggest").value("to").toString(), QString("222"));
	// The line's next state is a second occasion to dial. The address must have been taken out by
	// then, or the same number would be called twice.
	lineState("a", "registered");
	/* A second dial would be posted before this wait ends, and sent when
	 * it ran. */
	QVERIFY(postedWorkDone());
	QCOMPARE(countOf("caller_id.suggest"), 1);
}

void TestCallsBridge::muteIsWrittenOnlyWhenDone()
{
	CoreDouble::deliver(callEvent("c1", "established", {{"dir", "in"}}));
	bridge_->setMute("c1", true);
	CoreDouble::answer("call.mute", {{"ok", false}});
	// After a refusal the key is absent, not just false: nothing at all was written to the row.
	QVERIFY(!bridge_->calls()->get("c1").contains("muted"));
	bridge_->setMute("c1", true);
	CoreDouble::answer("call.mute", {{"ok", true}});
	QCOMPARE(bridge_->calls()->get("c1").value("muted").toBool(), true);
}

// With no word of a muted microphone there is nothing to lift, so the first call sends nothing.
// Once the event has come, the name it gave is what the command carries back, and a refusal tells
// the user where else to unmute.
void TestCallsBridge::unmuteRefusedIsTold()
{
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	bridge_->unmuteMic();
	QVERIFY(CoreDouble::commands().isEmpty());
	CoreDouble::deliver({{"ev", "audio.mic"}, {"name", "mic0"}, {"muted", true}});
	bridge_->unmuteMic();
	QCOMPARE(CoreDouble::lastCommand("audio.unmute").value("name").toString(), QString("mic0"));
	CoreDouble::answer("audio.unmute", {{"ok", false}});
	QCOMPARE(noticesOf(notice),
		 QStringList{"The system didn't let Sulvan Ilo unmute the microphone. Use the mute key on the keyboard or the headset, or the system's sound settings."});
}

void TestCallsBridge::unmuteLiftsTheSystemMuteFirst()
{
	/* The calls column's "Unmute" with the system microphone muted and
	 * two muted calls: the system first, then each call in order. */
	CoreDouble::deliver({{"ev", "audio.mic"}, {"name", "mic0"}, {"muted", true}});
	for (const char *id : {"c1", "c2"}) {
		CoreDouble::deliver(callEvent(id, "established", {{"dir", "in"}}));
		bridge_->setMute(id, true);
		CoreDouble::answer("call.mute", {{"ok", true}});
		QVERIFY(bridge_->calls()->get(id).value("muted").toBool());
	}
	// The two mute commands that set up the calls are dropped here, so that the positions checked
	// below begin with the unmute.
	CoreDouble::clearCommands();

	bridge_->unmuteMic();
	for (const char *id : {"c1", "c2"})
		bridge_->setMute(id, false);
	QList<QJsonObject> sent;
	// The requests for the call list are left out, as they may fall between the commands and their
	// place is not what is tested.
	for (const QJsonObject &c : CoreDouble::commands())
		if (c.value("cmd").toString() != "call.list")
			sent << c;
	QCOMPARE(sent.size(), 3);
	QCOMPARE(sent.at(0).value("cmd").toString(), QString("audio.unmute"));
	QCOMPARE(sent.at(0).value("name").toString(), QString("mic0"));
	// The number serves as both position and id: sent.at(1) must be for c1 and sent.at(2) for c2.
	for (int i : {1, 2}) {
		QCOMPARE(sent.at(i).value("cmd").toString(), QString("call.mute"));
		QCOMPARE(sent.at(i).value("call").toString(), QString("c%1").arg(i));
		QCOMPARE(sent.at(i).value("mute").toBool(), false);
	}

	// The replies come only now, after all three commands were found in the log, so none of them
	// waited for the reply to an earlier one. The microphone's own flag is read after its event,
	// and the calls' flags after their replies.
	CoreDouble::answer("audio.unmute", {{"ok", true}});
	CoreDouble::deliver({{"ev", "audio.mic"}, {"name", "mic0"}, {"muted", false}});
	CoreDouble::answerAll("call.mute", {{"ok", true}});
	QCOMPARE(bridge_->mic().value("muted").toBool(), false);
	for (const char *id : {"c1", "c2"})
		QCOMPARE(bridge_->calls()->get(id).value("muted").toBool(), false);
}

void TestCallsBridge::farEndHold_data()
{
	QTest::addColumn<QJsonValue>("hold");
	QTest::addColumn<bool>("held");
	QTest::newRow("text true") << QJsonValue("true") << true;
	QTest::newRow("text false") << QJsonValue("false") << false;
	QTest::newRow("boolean true") << QJsonValue(true) << true;
	QTest::newRow("boolean false") << QJsonValue(false) << false;
}

// The same value also goes to a call that has no row. The count of one shows that such an event
// does not make one.
void TestCallsBridge::farEndHold()
{
	QFETCH(QJsonValue, hold);
	QFETCH(bool, held);
	CoreDouble::deliver(callEvent("c1", "established", {{"dir", "in"}}));
	CoreDouble::deliver({{"ev", "call.remote_hold"}, {"call", "c1"}, {"hold", hold}});
	CoreDouble::deliver({{"ev", "call.remote_hold"}, {"call", "gone"}, {"hold", hold}});
	QCOMPARE(bridge_->calls()->get("c1").value("remote_hold").toBool(), held);
	QCOMPARE(bridge_->calls()->count(), 1);
}

// The end event does not say that the user declined, so the bridge has to remember it from
// decline() and add it to what callEnded carries.
void TestCallsBridge::declineSendsBusyAndMarksHistory()
{
	QSignalSpy ended(bridge_.get(), &CoreBridge::callEnded);
	CoreDouble::deliver(callEvent("c1", "incoming", {{"dir", "in"}}));
	bridge_->decline("c1");
	const QJsonObject hangup = CoreDouble::lastCommand("call.hangup");
	QCOMPARE(hangup.value("code").toInt(), 486);
	CoreDouble::deliver(callEvent("c1", "ended", {{"dir", "in"}}));
	QVERIFY(ended.at(0).at(0).toMap().value("declined").toBool());
	// The mark belongs to one call: c2 ends in the same way without being declined and must not
	// take it over.
	CoreDouble::deliver(callEvent("c2", "ended", {{"dir", "in"}}));
	QVERIFY(!ended.at(1).at(0).toMap().value("declined").toBool());
}

// The flags are read once with the reply, even a refused one, and again after a delay, since a
// hold may take effect only after the core has replied. The first count is therefore exact at once
// and the second has to be awaited.
void TestCallsBridge::holdRefreshesTwice()
{
	bridge_->setHold("c1", true);
	QCOMPARE(CoreDouble::lastCommand("call.hold").value("hold").toBool(), true);
	CoreDouble::answer("call.hold", {{"ok", false}});
	QCOMPARE(countOf("call.list"), 1);
	QTRY_COMPARE_WITH_TIMEOUT(countOf("call.list"), 2, 10000);
}

// The notice depends on whether the flag read at the end differs from what was asked. Asked to
// resume and still held, or asked to hold and not held, is told; asked to resume and no longer
// held is silent.
void TestCallsBridge::holdThatDidNotHappenIsTold_data()
{
	QTest::addColumn<bool>("hold");
	QTest::addColumn<bool>("heldAfter");
	QTest::addColumn<QString>("text");

	QTest::newRow("resume given up") << false << true << "The call couldn't be resumed. Try again.";
	QTest::newRow("hold given up") << true << false << "The call couldn't be put on hold. Try again.";
	QTest::newRow("resumed") << false << false << "";
}

/* The core may hold a resume back and give up on it later, saying so only
 * in its log: the call's flag read after that tells the user. */
void TestCallsBridge::holdThatDidNotHappenIsTold()
{
	QFETCH(bool, hold);
	QFETCH(bool, heldAfter);
	QFETCH(QString, text);
	/* The check of the outcome sooner than the core's give-up, still
	 * well after the flags' read once the hold settled (600 ms). */
	const auto giveUp = std::exchange(Calls::holdGiveUp, std::chrono::milliseconds(2500));
	// The limit is static and shared by every Calls in this program. The guard puts it back even
	// when a failed check leaves the function early, so later tests don't run with the short one.
	const auto restore = qScopeGuard([giveUp] { Calls::holdGiveUp = giveUp; });

	CoreDouble::deliver(callEvent("c1", "established", {{"dir", "out"}}));
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	bridge_->setHold("c1", hold);
	// The core accepts the hold in all three rows. A failure can therefore show only in the flag
	// read later, never in this reply.
	CoreDouble::answer("call.hold", {{"ok", true}});
	const QJsonObject list{{"ok", true},
			       {"data", QJsonObject{{"calls", QJsonArray{QJsonObject{
						{"call", "c1"}, {"on_hold", heldAfter}}}}}}};
	/* The flags read at once: still as before, the core holds it back.
	 * Then read again once the hold has settled: three reads with the
	 * call's own, before the check of the hold's outcome. */
	QTRY_VERIFY(countOf("call.list") >= 2);
	QTRY_COMPARE_WITH_TIMEOUT(countOf("call.list"), 3, 10000);
	// The three earlier reads are dropped from the log, so the next call.list to appear is the one
	// that checks the outcome.
	CoreDouble::clearCommands();
	QTRY_COMPARE_WITH_TIMEOUT(countOf("call.list"), 1, 15000);
	// This is the only read that gets an answer, so the flag in it alone decides the notice.
	CoreDouble::answer("call.list", list);
	QCOMPARE(noticesOf(notice), text.isEmpty() ? QStringList() : QStringList{text});
}

// The worst line speaks for all: one failed or connecting line outweighs a registered one, and the
// text names that line. Only when every line is registered are they listed together.
void TestCallsBridge::lineSummary_data()
{
	QTest::addColumn<QStringList>("states"); /* of lines a, b, … */
	QTest::addColumn<QString>("registration");
	QTest::addColumn<QString>("status");

	QTest::newRow("none") << QStringList() << "none" << "No line set up";
	QTest::newRow("ok and failed") << QStringList{"registered", "failed"} << "failed"
				       << QString::fromUtf8("Line b not connected, retrying…");
	QTest::newRow("connecting") << QStringList{"registered", "registering"} << "registering"
				    << QString::fromUtf8("Line b connecting…");
	QTest::newRow("all ok") << QStringList{"registered", "registered"} << "registered"
				<< "Line a, b";
}

void TestCallsBridge::lineSummary()
{
	QFETCH(QStringList, states);
	QFETCH(QString, registration);
	QFETCH(QString, status);

	// The ids follow from the position: the first state goes to line a and the second to line b,
	// which are the names the expected texts use.
	for (qsizetype i = 0; i < states.size(); ++i)
		lineState(QString(QChar('a' + int(i))), states.at(i));
	QCOMPARE(bridge_->registration(), registration);
	QCOMPARE(bridge_->lineStatus(), status);
	// With no line at all this is false as well, since "none" is not "registered".
	QCOMPARE(bridge_->lineOk(), registration == "registered");
	QCOMPARE(bridge_->lines().size(), states.size());
}

// The second report no longer names the failed server, yet the backup stays failed: a missing
// reason is no sign of recovery. Only a backup that is registered again clears it. The line's main
// registration is told apart and stays good throughout.
void TestCallsBridge::backupFailureStays()
{
	lineState("a", "registered", {{"backup_registered", false}, {"failed_server", "backup"}});
	QCOMPARE(bridge_->backupRegistration(), QString("failed"));
	lineState("a", "registered", {{"backup_registered", false}});
	QCOMPARE(bridge_->backupRegistration(), QString("failed"));
	QCOMPARE(bridge_->registration(), QString("registered"));
	lineState("a", "registered", {{"backup_registered", true}});
	QCOMPARE(bridge_->backupRegistration(), QString("registered"));
}

// A number sent by the core is used as it is. The other prov lines take the next free one in order
// of arrival, so prov:3 gets 2, neither 3 nor 6. The manual line has no number and reads as 0.
void TestCallsBridge::linesAreNumbered()
{
	lineState("prov:1", "registered");
	lineState("prov:2", "registered", {{"line", 5}});
	lineState("manual", "registered");
	lineState("prov:3", "registered");
	QList<qint64> numbers;
	for (const QVariant &line : bridge_->lines())
		numbers << line.toMap().value("line").toLongLong();
	QCOMPARE(numbers, (QList<qint64>{1, 5, 0, 2}));
}

// The part after "prov:" is added in brackets only when the display name says something else, so
// "202" is not shown as "202 (202)". A line never reported still gets a readable name from its id.
void TestCallsBridge::lineNames()
{
	lineState("prov:201", "registered", {{"display_name", "Front desk"}});
	lineState("prov:202", "registered", {{"display_name", "202"}});
	QCOMPARE(bridge_->lineName("prov:201"), QString("Front desk (201)"));
	QCOMPARE(bridge_->lineName("prov:202"), QString("202"));
	QCOMPARE(bridge_->lineName("prov:300"), QString("300"));
}

// No default is stored at the start, so setting an empty one changes nothing and must not write
// the setting.
void TestCallsBridge::sameDefaultLineSendsNothing()
{
	bridge_->setDefaultLine("");
	QVERIFY(CoreDouble::commands().isEmpty());
	bridge_->setDefaultLine("a");
	QCOMPARE(CoreDouble::lastCommand("settings.set").value("key").toString(),
		 QString("calls.default_account"));
}

// The row's id is made of the time and the caller's number, here 100 and 555, so the same event
// told twice lands on one row. The missed count goes by events and reads 2.
void TestCallsBridge::heldBackCallIsMissed()
{
	const QJsonObject held{{"ev", "call.dnd"}, {"peer", "sip:555@127.0.0.1"}, {"at", 100}};
	CoreDouble::deliver(held);
	CoreDouble::deliver(held);
	const QJsonObject row = bridge_->history()->get("dnd:100:555");
	QCOMPARE(row.value("number").toString(), QString("555"));
	QVERIFY(row.value("missed").toBool());
	QVERIFY(row.value("dnd").toBool());
	QCOMPARE(bridge_->history()->count(), 1);
	QCOMPARE(bridge_->missedCalls(), 2);
}

void TestCallsBridge::voicemailIsAnnouncedOnce()
{
	const auto report = [](int fresh) {
		CoreDouble::deliver({{"ev", "voicemail.state"}, {"account", "a"}, {"new", fresh}});
	};
	QSignalSpy arrived(bridge_.get(), &CoreBridge::voicemailArrived);
	report(3);
	QCOMPARE(arrived.count(), 1);
	QCOMPARE(arrived.at(0).at(0).toInt(), 3);

	/* The next run: the same three are not news. */
	bridge_.reset();
	// The new bridge starts with nothing in memory, so the count it compares with has to come from
	// what the first one stored.
	bridge_ = std::make_unique<CoreBridge>();
	QVERIFY(bridge_->start());
	// The earlier spy watched a bridge that is gone, so the new one needs its own, made before the
	// first report.
	QSignalSpy again(bridge_.get(), &CoreBridge::voicemailArrived);
	report(3);
	// A lower count is not announced but is still remembered. That is why the 2 that follows is
	// news: it is compared with 1 and not with the earlier 3.
	report(1);
	QCOMPARE(again.count(), 0);
	report(2);
	QCOMPARE(again.count(), 1);
	QCOMPARE(again.at(0).at(0).toInt(), 2);
	// A report that names no line can't be counted for any, so the 9 is ignored and the total
	// stays at 2.
	CoreDouble::deliver({{"ev", "voicemail.state"}, {"new", 9}});
	QCOMPARE(bridge_->voicemailNew(), 2);
}

void TestCallsBridge::voicemailRefusalIsTold_data()
{
	QTest::addColumn<QString>("error");
	QTest::addColumn<QString>("text");
	QTest::newRow("no line") << "no_account" << "No line is connected.";
	QTest::newRow("no number") << "no_number" << "Voicemail can't be called.";
}

// Unlike dial(), this sends its command with no line set up and leaves the account out. The
// refusal is then the core's, and its error word picks the text the user sees.
void TestCallsBridge::voicemailRefusalIsTold()
{
	QFETCH(QString, error);
	QFETCH(QString, text);
	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	bridge_->callVoicemail();
	QVERIFY(!CoreDouble::lastCommand("voicemail.call").contains("account"));
	CoreDouble::answer("voicemail.call", {{"ok", false}, {"error", error}});
	QCOMPARE(noticesOf(notice), QStringList{text});
}

QTEST_MAIN(TestCallsBridge)
#include "tst_callsbridge.moc"
