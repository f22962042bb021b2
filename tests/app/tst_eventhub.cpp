// The event hub: every kind of event reaches its handler, listener or
// waiting reply; what it logs and what it keeps (with a scripted core).
#include "core_double.h"
#include "corebridge.h"
#include "scripted_test.h"
#include "test_home.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <thread>

namespace {

// QJsonObject keeps its keys sorted, so an object given as "ev", "call" is written with "call"
// first. A test that depends on "ev" coming first has to write its JSON by hand.
QByteArray compact(const QJsonObject &o)
{
	return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The events as the bridge logged them, in log order, with the six characters of "event " cut off.
// Lines of other kinds, such as warnings, are left out.
QStringList eventLines()
{
	QStringList out;
	const QStringList texts = TestHome::logTexts();
	for (const QString &t : texts)
		if (t.startsWith("event "))
			out << t.mid(6);
	return out;
}

} // namespace

// Each test gets a freshly started bridge, feeds it events through CoreDouble, and looks at what
// comes out: signals, commands sent to the core, log lines, or the rows and values that the bridge
// keeps.
class TestEventHub : public ScriptedTest
{
	Q_OBJECT

private slots:
	void init();
	void cleanup();
	void routesToSignals_data();
	void routesToSignals();
	void routesToCommands_data();
	void routesToCommands();
	void notices_data();
	void notices();
	void fanOut_data();
	void fanOut();
	void resultReachesItsFunctionThenLogsAFailure();
	void logging_data();
	void logging();
	void statisticsKeepTheLastSixty();
	void rowUpdatesTouchOnlyKnownCalls();
	void conferenceRewritesEveryRow();
	void messagesForTheOpenConversationStayQuiet();
	void eventsFromAnotherThreadKeepTheirOrder();
	void ofTheWaitingListsTheNewestAloneIsRead();

private:
	// Made in init() and destroyed in cleanup(), so rows, statistics and command numbers don't
	// carry over from one test or data row to the next.
	std::unique_ptr<CoreBridge> bridge_;
};

void TestEventHub::init()
{
	// Qt Test calls init() by name and finds this one instead of the base's, so the base's has to
	// be called here, and before the bridge starts on what it sets up.
	ScriptedTest::init();
	bridge_ = std::make_unique<CoreBridge>();
	QVERIFY(bridge_->start());
}

void TestEventHub::cleanup()
{
	// The reverse of init(): the bridge goes while the base's set-up still stands.
	bridge_.reset();
	ScriptedTest::cleanup();
}

void TestEventHub::routesToSignals_data()
{
	QTest::addColumn<QJsonObject>("event");
	QTest::addColumn<QByteArray>("signal");

	// Signals are held as the text that SIGNAL() makes, so that one column can hold signatures
	// with different arguments. QSignalSpy takes that text as it is.
	const auto row = [](const char *tag, const QJsonObject &ev, const char *sig) {
		QTest::newRow(tag) << ev << QByteArray(sig);
	};
	row("microphone", {{"ev", "audio.mic"}, {"name", "Mic"}}, SIGNAL(micChanged()));
	row("call statistics", {{"ev", "call.stats"}, {"call", "c1"}},
	    SIGNAL(callStatsChanged(QString)));
	row("incoming call", {{"ev", "call.state"}, {"call", "c1"}, {"state", "incoming"}},
	    SIGNAL(incomingCall(QString)));
	row("line state", {{"ev", "account.state"}, {"account", "a"}, {"state", "registered"}},
	    SIGNAL(registrationChanged()));
	row("voicemail counters", {{"ev", "voicemail.state"}, {"account", "a"}, {"new", 1}},
	    SIGNAL(voicemailChanged()));
	row("settings", {{"ev", "settings.changed"}, {"settings", QJsonObject()}},
	    SIGNAL(settingsChanged()));
	row("do-not-disturb", {{"ev", "dnd.state"}, {"active", true}, {"mode", "on"}},
	    SIGNAL(dndChanged()));
	row("held back by do-not-disturb", {{"ev", "call.dnd"}, {"peer", "sip:1@x"}, {"at", 5}},
	    SIGNAL(missedCallsChanged()));
	row("line keys", {{"ev", "keys.state"}, {"keys", QJsonArray()}}, SIGNAL(keysChanged()));
	row("conference", {{"ev", "conference.changed"}, {"calls", QJsonArray()}},
	    SIGNAL(confChanged()));
	row("memo playback", {{"ev", "memo.playback"}, {"state", "playing"}, {"clip", "m"}},
	    SIGNAL(memoPlayingChanged()));
	row("every place", {{"ev", "places.changed"}}, SIGNAL(placesChanged()));
	row("notices", {{"ev", "notices.changed"}, {"notices", QJsonArray()}},
	    SIGNAL(noticesChanged()));
	row("new notice", {{"ev", "notice.new"}, {"title", "T"}, {"text", "x"}},
	    SIGNAL(noticeArrived(QString,QString)));
	row("notice answered", {{"ev", "notice.answered"}, {"id", "n"}, {"ok", true}},
	    SIGNAL(noticeAnswered(QString,bool)));
	row("agents", {{"ev", "agent.changed"}, {"agents", QJsonArray()}}, SIGNAL(agentsChanged()));
	row("directory", {{"ev", "directory.changed"}, {"name", "Co"}}, SIGNAL(directoryChanged()));
	row("contacts", {{"ev", "contacts.changed"}, {"contacts", QJsonArray()}},
	    SIGNAL(memoChanged()));
	row("sign-in", {{"ev", "iam.state"}, {"signed_in", true}}, SIGNAL(iamChanged()));
	// Chat and text messages end in the same signal. The second event has neither sender nor body
	// in its message, and the signal must come all the same.
	row("chat message",
	    {{"ev", "chat.message"}, {"conversation", "c"}, {"message", QJsonObject{{"body", "hi"}}}},
	    SIGNAL(chatArrived(QString,QString)));
	row("text message",
	    {{"ev", "sms.message"}, {"conversation", "sms:1/5145550100"}, {"message", QJsonObject()}},
	    SIGNAL(chatArrived(QString,QString)));
	// A dialog.state with an account concerns the user's own line. The same event with a target
	// instead is a row of routesToCommands, where it must send nothing.
	row("calls elsewhere", {{"ev", "dialog.state"}, {"account", "a"}, {"calls", QJsonArray()}},
	    SIGNAL(callElsewhereChanged()));
	row("suggestion sent", {{"ev", "feedback.sent"}, {"ok", false}},
	    SIGNAL(suggestionSent(bool,QString,QString)));
	row("suggestions", {{"ev", "feedback.list"}, {"ok", true}, {"items", QJsonArray()}},
	    SIGNAL(suggestionsChanged()));
	row("forwarding", {{"ev", "forward.state"}, {"account", "a"}}, SIGNAL(forwardChanged()));
	row("sync check", {{"ev", "prov.check_sync"}}, SIGNAL(updateCheckRequested(QString)));
	row("provisioning", {{"ev", "prov.state"}, {"state", "pairing"}}, SIGNAL(provChanged()));
	row("other provisioning event", {{"ev", "prov.config"}}, SIGNAL(provChanged()));
}

void TestEventHub::routesToSignals()
{
	QFETCH(QJsonObject, event);
	QFETCH(QByteArray, signal);

	QSignalSpy spy(bridge_.get(), signal.constData());
	// A signature that the bridge doesn't have makes the spy invalid. Without this check, a
	// misspelt row would look like an event that was not routed.
	QVERIFY(spy.isValid());
	CoreDouble::deliver(event);
	// One emission or more will do: the table asks whether the event reaches the signal, not how
	// often.
	QVERIFY(!spy.isEmpty());
}

void TestEventHub::routesToCommands_data()
{
	QTest::addColumn<QJsonObject>("event");
	QTest::addColumn<QStringList>("commands");

	QTest::newRow("conference") << QJsonObject{{"ev", "conference.changed"}}
				    << QStringList{"call.list"};
	// Many events carry no data of their own and only say that something changed; the bridge
	// answers by asking the core for the list again.
	QTest::newRow("call log") << QJsonObject{{"ev", "calllog.changed"}}
				  << QStringList{"calllog.list"};
	QTest::newRow("memos") << QJsonObject{{"ev", "memo.changed"}} << QStringList{"memo.list"};
	QTest::newRow("memo clip") << QJsonObject{{"ev", "memo.clip"}} << QStringList{"memo.list"};
	QTest::newRow("spam") << QJsonObject{{"ev", "spam.changed"}} << QStringList{"spam.list"};
	QTest::newRow("chat") << QJsonObject{{"ev", "chat.changed"}} << QStringList{"chat.list"};
	// The three kinds of text message events refresh both the state and the list, in this order.
	QTest::newRow("texts state") << QJsonObject{{"ev", "sms.state"}}
				     << QStringList{"sms.state", "sms.list"};
	QTest::newRow("texts changed") << QJsonObject{{"ev", "sms.changed"}}
				       << QStringList{"sms.state", "sms.list"};
	QTest::newRow("text failed") << QJsonObject{{"ev", "sms.failed"}}
				     << QStringList{"sms.state", "sms.list"};
	QTest::newRow("audio device") << QJsonObject{{"ev", "audio.device"}}
				      << QStringList{"audio.setup_devices"};
	QTest::newRow("suggestion sent") << QJsonObject{{"ev", "feedback.sent"}, {"ok", true}}
					 << QStringList{"feedback.list"};
	// A missing "ok" counts as false. Nothing was added then, so the list isn't fetched again,
	// unlike in the row above.
	QTest::newRow("suggestion refused") << QJsonObject{{"ev", "feedback.sent"}}
					    << QStringList();
	// Two commands from one event, in this order: the list of calls is refreshed, then the ringing
	// is asked for.
	QTest::newRow("ringing call")
		<< QJsonObject{{"ev", "call.state"}, {"call", "c"}, {"state", "incoming"}}
		<< QStringList{"call.list", "audio.ring"};
	QTest::newRow("core failure is only logged")
		<< QJsonObject{{"ev", "core.failed"}, {"message", "x"}} << QStringList();
	QTest::newRow("colleague's dialogs")
		<< QJsonObject{{"ev", "dialog.state"}, {"target", "x"}} << QStringList();
}

void TestEventHub::routesToCommands()
{
	QFETCH(QJsonObject, event);
	QFETCH(QStringList, commands);

	CoreDouble::deliver(event);
	// The whole list is compared, order included, so a command too many fails as well. A row with
	// no commands says that the event must send nothing.
	QCOMPARE(CoreDouble::commandNames(), commands);
}

// Pairs an event with the words that the user is shown for it. A row without words stands for an
// event that must pass without a notice.
void TestEventHub::notices_data()
{
	QTest::addColumn<QJsonObject>("event");
	QTest::addColumn<QString>("text");

	const auto row = [](const char *tag, const QJsonObject &ev, const char *text) {
		QTest::newRow(tag) << ev << QString::fromUtf8(text);
	};
	row("setting rejected", {{"ev", "settings.rejected"}, {"key", "ui.theme"}},
	    "Setting refused by the administrator: ui.theme");
	row("answer to a closed notice",
	    {{"ev", "notice.answered"}, {"ok", false}, {"error", "notice_closed"}},
	    "This message is closed: it takes no more answers");
	// "ok" is missing here and counts as a failure. The error has no words of its own, unlike
	// notice_closed above, so the general text is used.
	row("answer not sent", {{"ev", "notice.answered"}, {"error", "network"}},
	    "Your answer couldn't be sent to Sulvan. Try again.");
	row("answer sent", {{"ev", "notice.answered"}, {"ok", true}}, "");
	row("logs choice not sent", {{"ev", "notice.logs"}}, "Your choice couldn't be sent to Sulvan. Try again.");
	row("logs sent", {{"ev", "notice.logs"}, {"ok", true}, {"logs", "sent"}},
	    "Thank you: the logs were sent to Sulvan.");
	row("logs declined", {{"ev", "notice.logs"}, {"ok", true}, {"logs", "declined"}}, "");
	// The clip decides the wording and "ref" is put in parentheses: with a clip and R1 the text
	// ends in "(R1)"; without a clip the next row speaks of the report alone.
	row("spam report with clip", {{"ev", "spam.reported"}, {"ok", true}, {"clip", "sent"}, {"ref", "R1"}},
	    "Report and clip sent to Sulvan (R1)");
	row("spam report", {{"ev", "spam.reported"}, {"ok", true}, {"ref", "R2"}},
	    "Report sent to Sulvan (R2)");
	// not_active is not told as a failure: the number is marked on this computer and nothing more
	// is said. Another error, as in the next row, adds that the report was lost.
	row("spam marked locally", {{"ev", "spam.reported"}, {"error", "not_active"}},
	    "Marked as spam on this computer");
	row("spam report lost", {{"ev", "spam.reported"}, {"error", "network"}},
	    "Marked as spam here, but the report couldn't be sent to Sulvan");
	// The code "refresh" means a session that had been open and ran out; "denied" in the next row
	// is a sign-in that never finished, and gets other words.
	row("session expired", {{"ev", "iam.failed"}, {"code", "refresh"}},
	    "Your Sulvan account session expired: sign in again.");
	row("sign-in unfinished", {{"ev", "iam.failed"}, {"code", "denied"}},
	    "The Sulvan account sign-in did not finish.");
	row("pictures too large", {{"ev", "sms.failed"}, {"code", "too_large"}},
	    "The pictures are too large to send (10 MB in all).");
	// Two codes share one text, since the outcome is the same for the user: the carrier doesn't
	// take the files.
	row("media rejected", {{"ev", "sms.failed"}, {"code", "media_rejected"}},
	    "The carrier refused these files.");
	row("unsupported media", {{"ev", "sms.failed"}, {"code", "unsupported_type"}},
	    "The carrier refused these files.");
	row("text not sent", {{"ev", "sms.failed"}}, "Text message not sent.");
	row("chat off", {{"ev", "chat.failed"}, {"code", "chat_off"}},
	    "Message not sent: chat is off for this extension.");
	row("no extension", {{"ev", "chat.failed"}, {"code", "not_found"}},
	    "Message not sent: no such extension.");
	row("file too large", {{"ev", "chat.failed"}, {"code", "too_large"}},
	    "Message not sent: a file is larger than 10 MB.");
	row("file missing", {{"ev", "chat.failed"}, {"code", "file_missing"}},
	    "Message not sent: a file was moved or deleted.");
	row("files off", {{"ev", "chat.failed"}, {"code", "attachments_off"}},
	    "Message not sent: files can't be sent yet.");
	// A code without words of its own is shown as it came, in parentheses: e42 gives "Message not
	// sent (e42)."
	row("chat other", {{"ev", "chat.failed"}, {"code", "e42"}}, "Message not sent (e42).");
	// The reason starts with the SIP status. 403 gets an explanation of what can be transferred;
	// the 503 in the next row gets only the short text.
	row("transfer forbidden", {{"ev", "call.transfer_failed"}, {"reason", "403 Forbidden"}},
	    "The system refused the transfer: only a call with a person can be transferred, not one with voicemail or a menu.");
	row("transfer failed", {{"ev", "call.transfer_failed"}, {"reason", "503 Busy"}},
	    "Transfer failed.");
	row("agent", {{"ev", "agent.failed"}, {"code", "busy"}},
	    "The agent status didn't change (busy).");
	row("conference fallback", {{"ev", "conference.fallback"}},
	    "No conference on the server: the calls are mixed on this computer.");
	row("participant gone", {{"ev", "conference.remove_failed"}},
	    "That person was no longer in the conference.");
	row("contact refused", {{"ev", "contacts.rejected"}},
	    "A contact change was refused by the server.");
}

void TestEventHub::notices()
{
	QFETCH(QJsonObject, event);
	QFETCH(QString, text);

	QSignalSpy notice(bridge_.get(), &CoreBridge::notice);
	CoreDouble::deliver(event);
	// Without expected words, the event must raise no notice at all; otherwise exactly one, so a
	// notice shown twice fails too.
	if (text.isEmpty()) {
		QCOMPARE(notice.size(), 0);
	} else {
		QCOMPARE(notice.size(), 1);
		QCOMPARE(notice.first().at(0).toString(), text);
	}
}

// Which events are also handed on whole through coreEvent. Names that start alike part ways:
// audio.mic_levels is passed on and audio.mic is not, voicemail.messages is and voicemail.state is
// not. A match on the first part of the name would be too wide.
void TestEventHub::fanOut_data()
{
	QTest::addColumn<QString>("name");
	QTest::addColumn<bool>("passedOn");

	QTest::newRow("diagnostics") << "diag.result" << true;
	QTest::newRow("audio set-up") << "audio.voice_test" << true;
	QTest::newRow("audio device") << "audio.device" << true;
	QTest::newRow("microphone levels") << "audio.mic_levels" << true;
	QTest::newRow("microphone") << "audio.mic" << false;
	QTest::newRow("report upload") << "prov.report" << true;
	QTest::newRow("other provisioning") << "prov.state" << false;
	QTest::newRow("shared links") << "share.created" << true;
	QTest::newRow("voicemail store") << "voicemail.messages" << true;
	QTest::newRow("voicemail counters") << "voicemail.state" << false;
	QTest::newRow("calls") << "call.state" << false;
}

void TestEventHub::fanOut()
{
	QFETCH(QString, name);
	QFETCH(bool, passedOn);

	QSignalSpy spy(bridge_.get(), &CoreBridge::coreEvent);
	// "call" and "n" are there to be found again: the listener must get the event with all its
	// fields, "ev" included.
	const QJsonObject ev{{"ev", name}, {"call", "c"}, {"n", 1}};
	CoreDouble::deliver(ev);
	QCOMPARE(spy.size(), passedOn ? 1 : 0);
	if (passedOn) {
		QCOMPARE(spy.first().at(0).toString(), name);
		QCOMPARE(spy.first().at(1).toMap(), ev.toVariantMap());
	}
}

void TestEventHub::resultReachesItsFunctionThenLogsAFailure()
{
	// Uses up the numbers 1 to 6, so that the command with the function gets 7, the id that the
	// events below are written for.
	for (int i = 1; i < 7; ++i)
		bridge_->send("x");
	QStringList order;
	QCOMPARE(bridge_->send("x", {}, [&order](const QJsonObject &r) {
		order << "reply " + r.value("error").toString();
		// Takes the newest log line while the function runs. It must be the event itself: the
		// warning about the failure is written only after the function has returned.
		order << TestHome::logTexts().last();
	}), 7);
	CoreDouble::deliver(QJsonObject{{"ev", "result"}, {"id", 7}, {"ok", false}, {"error", "nope"}});
	// A second result for the same id finds no function any more, so order must stay at the two
	// entries of the first.
	CoreDouble::deliver(QJsonObject{{"ev", "result"}, {"id", 7}, {"ok", true}});
	QCOMPARE(order.size(), 2);
	QCOMPARE(order.at(0), QString("reply nope"));
	QVERIFY(order.at(1).startsWith("event "));
	QVERIFY(TestHome::logTexts().contains("warn command 7 failed: nope"));
	// The logged events hold "nope" but not "failed", so the filter finds just the one warning.
	// The second result, with "ok" true, adds none.
	QCOMPARE(TestHome::logTexts().filter("failed").size(), 1);
}

void TestEventHub::logging_data()
{
	// The events are raw bytes rather than objects, because some rows are not valid JSON or not an
	// object.
	QTest::addColumn<QByteArray>("event");
	QTest::addColumn<QStringList>("lines");

	QTest::newRow("core log line") << QByteArray(R"({"ev":"log","text":"x"})") << QStringList();
	// What people write must not reach the log: "hello" becomes "<5 chars>", which still tells
	// that there was a text and how long it was. The id stays readable.
	QTest::newRow("message body")
		<< QByteArray(R"({"ev":"chat.message","message":{"body":"hello","id":"m"}})")
		<< QStringList{R"({"ev":"chat.message","message":{"body":"<5 chars>","id":"m"}})"};
	QTest::newRow("empty body stays")
		<< QByteArray(R"({"ev":"chat.message","message":{"body":""}})")
		<< QStringList{R"({"ev":"chat.message","message":{"body":""}})"};
	QTest::newRow("list of contacts")
		<< QByteArray(R"({"contacts":[],"ev":"contacts.changed"})")
		<< QStringList{R"({"contacts":"<0 items>","ev":"contacts.changed"})"};
	// The masking goes down through lists and the objects in them: "abc" under "note" becomes "<3
	// chars>". The bare string "plain" has no key and stays.
	QTest::newRow("texts inside other lists")
		<< QByteArray(R"({"ev":"x","items":[{"note":"abc"},"plain"]})")
		<< QStringList{R"({"ev":"x","items":[{"note":"<3 chars>"},"plain"]})"};
	QTest::newRow("meter levels") << QByteArray(R"({"ev":"audio.mic_levels","rms":1})")
				      << QStringList();
	// The same event is logged or not by what it carries: with "levels" it is a meter reading and
	// left out, with "ok" in the next row it is the outcome and kept.
	QTest::newRow("voice test levels")
		<< QByteArray(R"({"ev":"audio.voice_test","levels":[1]})") << QStringList();
	QTest::newRow("voice test outcome")
		<< QByteArray(R"({"ev":"audio.voice_test","ok":true})")
		<< QStringList{R"({"ev":"audio.voice_test","ok":true})"};
	// Bytes that can't be read as an object are still logged, as an empty object, so the log shows
	// that something came.
	QTest::newRow("not JSON") << QByteArray("{oops") << QStringList{"{}"};
	QTest::newRow("not an object") << QByteArray("[1]") << QStringList{"{}"};
	// The mask stands without quotes, so a line with a masked secret can't be parsed as JSON
	// again.
	QTest::newRow("secrets masked")
		<< QByteArray(R"({"ev":"prov.state","token":"abc"})")
		<< QStringList{R"({"ev":"prov.state","token":<redacted>})"};
}

void TestEventHub::logging()
{
	QFETCH(QByteArray, event);
	QFETCH(QStringList, lines);

	CoreDouble::deliver(event);
	// Compares all the event lines in the log, so a row without lines requires that the event left
	// none.
	QCOMPARE(eventLines(), lines);
}

void TestEventHub::statisticsKeepTheLastSixty()
{
	QSignalSpy spy(bridge_.get(), &CoreBridge::callStatsChanged);
	// One more than the history holds: with 61 entries the oldest, seq 1, is dropped, which leaves
	// seq 2 to 61. The signal still comes for each of the 61.
	for (int i = 1; i <= 61; ++i)
		CoreDouble::deliver(QJsonObject{{"ev", "call.stats"}, {"call", "c1"}, {"seq", i}});
	QCOMPARE(spy.size(), 61);
	const QVariantList history = bridge_->callStats("c1");
	QCOMPARE(history.size(), 60);
	QCOMPARE(history.first().toMap().value("seq").toInt(), 2);
	QCOMPARE(history.last().toMap().value("seq").toInt(), 61);
	QCOMPARE(history.last().toMap().value("ev").toString(), QString("call.stats"));

	/* The history goes with the call's row. */
	CoreDouble::deliver(QJsonObject{{"ev", "call.state"}, {"call", "c1"}, {"state", "outgoing"}});
	// The call needs a row before it can lose one, hence the outgoing state first. The row doesn't
	// have to go at once when the call ends, so the history is waited for below.
	CoreDouble::deliver(QJsonObject{{"ev", "call.state"}, {"call", "c1"}, {"state", "ended"}});
	QTRY_VERIFY_WITH_TIMEOUT(bridge_->callStats("c1").isEmpty(), 10000);
}

void TestEventHub::rowUpdatesTouchOnlyKnownCalls()
{
	JsonListModel *calls = bridge_->calls();
	CoreDouble::deliver(QJsonObject{{"ev", "call.state"}, {"call", "c1"},
					{"state", "established"}, {"peer", "sip:5145550100@x"}});
	CoreDouble::deliver(QJsonObject{{"ev", "call.display"}, {"call", "c1"},
					{"name", "Ann"}, {"number", "100"}});
	// An update without a number: the name changes to Bea, and the number 100 from the update
	// before must stay.
	CoreDouble::deliver(QJsonObject{{"ev", "call.display"}, {"call", "c1"}, {"name", "Bea"}});
	// The core sends the hold as the text "true" or "false"; the row must hold a real boolean, in
	// both directions.
	CoreDouble::deliver(QJsonObject{{"ev", "call.remote_hold"}, {"call", "c1"}, {"hold", "true"}});
	// No call has the id zz. An update for it must be dropped, not make a new row, which the count
	// of 1 below checks.
	CoreDouble::deliver(QJsonObject{{"ev", "call.display"}, {"call", "zz"}, {"name", "X"}});
	CoreDouble::deliver(QJsonObject{{"ev", "call.remote_hold"}, {"call", "zz"}, {"hold", "true"}});

	QCOMPARE(calls->count(), 1);
	const QJsonObject row = calls->get("c1");
	QCOMPARE(row.value("display_name").toString(), QString("Bea"));
	QCOMPARE(row.value("display_number").toString(), QString("100"));
	QCOMPARE(row.value("remote_hold").toBool(), true);
	// Comes from the user part of the peer's address. The display number 100 is kept in its own
	// field and must not overwrite it.
	QCOMPARE(row.value("number").toString(), QString("5145550100"));

	CoreDouble::deliver(QJsonObject{{"ev", "call.remote_hold"}, {"call", "c1"}, {"hold", "false"}});
	QCOMPARE(calls->get("c1").value("remote_hold").toBool(), false);
}

void TestEventHub::conferenceRewritesEveryRow()
{
	for (const char *id : {"c1", "c2", "c3"})
		CoreDouble::deliver(QJsonObject{{"ev", "call.state"}, {"call", id}, {"state", "established"}});
	// The call states above may have sent commands of their own, which would spoil the count of
	// call.list further down.
	CoreDouble::clearCommands();
	CoreDouble::deliver(QJsonObject{{"ev", "conference.changed"},
					{"calls", QJsonArray{"c1", "c2"}}, {"mode", "local"}});
	// The room's own call, c3, is not in "calls" but counts as part of the conference. c1 was in
	// the first event and is in neither field now, so its mark must be taken away again.
	CoreDouble::deliver(QJsonObject{{"ev", "conference.changed"},
					{"calls", QJsonArray{"c2"}},
					{"call", "c3"},
					{"mode", "server"},
					{"participants", QJsonArray{QJsonObject{{"id", "p"}}}}});

	JsonListModel *calls = bridge_->calls();
	QCOMPARE(calls->get("c1").value("conference").toBool(), false);
	QCOMPARE(calls->get("c2").value("conference").toBool(), true);
	QCOMPARE(calls->get("c3").value("conference").toBool(), true);
	QCOMPARE(bridge_->confMode(), QString("server"));
	QCOMPARE(bridge_->confRoomCall(), QString("c3"));
	QCOMPARE(bridge_->confParticipants().size(), 1);
	// One request for each of the two conference events.
	QCOMPARE(CoreDouble::commandNames().count("call.list"), 2);

	// An event without any fields resets the conference: the mode falls back to "local" and the
	// room's call is cleared.
	CoreDouble::deliver(QJsonObject{{"ev", "conference.changed"}});
	QCOMPARE(bridge_->confMode(), QString("local"));
	QCOMPARE(bridge_->confRoomCall(), QString());
}

void TestEventHub::messagesForTheOpenConversationStayQuiet()
{
	QSignalSpy arrived(bridge_.get(), &CoreBridge::chatArrived);
	const QJsonObject open{{"ev", "chat.message"},
			       {"conversation", ""},
			       {"message", QJsonObject{{"from", "200"}, {"body", "hi"}}}};
	// While the chat shows, a message for the open conversation raises no signal, as the user sees
	// it anyway. The same event with the chat hidden raises one.
	bridge_->setChatVisible(true);
	CoreDouble::deliver(open);
	QCOMPARE(arrived.size(), 0);
	bridge_->setChatVisible(false);
	CoreDouble::deliver(open);
	QCOMPARE(arrived.size(), 1);
	QCOMPARE(arrived.first(), (QVariantList{"200", "hi"}));

	// The message names no sender, so the signal must give the other party's number from the
	// conversation's name: the part after the slash.
	CoreDouble::deliver(QJsonObject{{"ev", "sms.message"},
					{"conversation", "sms:5145550000/5145550100"},
					{"message", QJsonObject{{"body", "yo"}}}});
	QCOMPARE(arrived.last(), (QVariantList{"5145550100", "yo"}));
}

void TestEventHub::eventsFromAnotherThreadKeepTheirOrder()
{
	QList<QPair<QString, QThread *>> seen;
	connect(bridge_.get(), &CoreBridge::callStatsChanged, this,
		[&seen](const QString &call) { seen.append({call, QThread::currentThread()}); });
	constexpr int count = 200;
	// count is constexpr, so the lambda may use it without capturing it.
	std::thread core([] {
		for (int i = 0; i < count; ++i)
			CoreDouble::emitEvent(compact({{"ev", "call.stats"}, {"call", QString::number(i)}}));
	});
	// After the join all 200 events are handed over, and the interface thread's event loop hasn't
	// run yet, so they wait together and their order is put to the test.
	core.join();
	QTRY_COMPARE(seen.size(), count);
	for (int i = 0; i < count; ++i) {
		// The call's name is its place in the sequence, "0" to "199", so a lost, repeated or
		// swapped event shows at its index.
		QCOMPARE(seen.at(i).first, QString::number(i));
		QCOMPARE(seen.at(i).second, QThread::currentThread());
	}
}

void TestEventHub::ofTheWaitingListsTheNewestAloneIsRead()
{
	/* Three lists of contacts (as the core writes them, "ev" first) come
	 * while the interface thread is busy; then a call's statistics. */
	for (int n = 1; n <= 3; ++n) {
		// Round n makes a list of n contacts, c0 up to c(n-1), so the lengths 1, 2 and 3 tell
		// which list was read.
		QByteArray contacts;
		for (int i = 0; i < n; ++i)
			contacts += QByteArray(i ? "," : "") + "{\"id\":\"c" + QByteArray::number(i) +
				    "\",\"name\":\"Ann\"}";
		// Written by hand because compact() would sort "contacts" before "ev", unlike the core.
		CoreDouble::emitEvent("{\"ev\":\"contacts.changed\",\"contacts\":[" + contacts + "]}");
	}
	CoreDouble::emitEvent(compact({{"ev", "call.stats"}, {"call", "c1"}}));
	// The statistics event was sent last, so its signal tells that the lists before it have been
	// dealt with. The spy may come after the sending, as the events wait for the event loop that
	// QTRY_COMPARE runs.
	QSignalSpy stats(bridge_.get(), &CoreBridge::callStatsChanged);
	QTRY_COMPARE(stats.count(), 1);

	/* The newest alone was read, and the events after it. */
	QCOMPARE(bridge_->contacts()->count(), 3);
	const QStringList lines = eventLines();
	// A single line, for the list of three: the two lists that were passed over must leave no
	// trace in the log either.
	QCOMPARE(lines.filter("contacts.changed"),
		 QStringList{R"({"contacts":"<3 items>","ev":"contacts.changed"})"});
}

QTEST_GUILESS_MAIN(TestEventHub)
#include "tst_eventhub.moc"
