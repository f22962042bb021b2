// The voicemail store over a fake link, wired to the other areas as the
// program wires it: the commands it sends (with the mailbox's line where
// one belongs), the seek and skip bounds, play, pause and resume, calling
// back from a message's line, the events it mirrors, a message list of
// the wrong shape, a message deleted elsewhere, a ringing call, the draft
// of a greeting and the transfer into a colleague's voicemail.
#include "areas.h"
#include "fake_link.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The sender and the length are alike in all messages. The cases tell them apart by id, read state
// and line.
QJsonObject message(const QString &id, bool read, int line = 1)
{
	return {{"id", id}, {"line", line}, {"from", QJsonObject{{"number", "5145550100"}}},
		{"received_at", "2026-12-12T10:00:00Z"}, {"duration_ms", 30000}, {"read", read},
		{"saved", false}};
}

// The tag is the one the store puts on its own "voicemail.list", so this looks like the reply to a
// reload.
QJsonObject messages(const QJsonArray &rows)
{
	return {{"ev", "voicemail.messages"}, {"messages", rows}, {"tag", "page"}};
}

// The id is a message's, but a greeting's slot or "draft" also goes here, since one player serves
// all three.
QJsonObject playback(const QString &id, const QString &state, int position, int duration)
{
	return {{"ev", "voicemail.playback"}, {"id", id}, {"state", state},
		{"position_ms", position}, {"duration_ms", duration}};
}

} // namespace

// The cases talk to the whole set of areas and not to the store alone, because ringing calls, the
// lines and the counters reach the store through the others.
class TestVoicemail : public QObject
{
	Q_OBJECT

private slots:
	void init();
	void cleanup();
	void onlyTheMailboxCommandsCarryTheLine();
	void settingTheLineReloads();
	void seekStaysWithinTheMessage_data();
	void seekStaysWithinTheMessage();
	void seekWithNothingPlayingSendsNothing();
	void playPausesResumesAndMarksRead();
	void callBackDialsFromTheMessagesLine_data();
	void callBackDialsFromTheMessagesLine();
	void aListClearsTheErrorAndEndsLoading();
	void aListOfTheWrongShapeKeepsTheRows();
	void aMessageGoneFromTheListStopsPlaying();
	void aRingingCallPausesPlayback();
	void notFoundForTheListWithdrawsVoicemail();
	void aRefusedCommandBecomesTheError();
	void playbackEventsSetThePlayer();
	void greetingsArrive();
	void theDraftFollowsTheCore();
	void aRefusedImportIsTheDraftsError();
	void savedGreetingsStopAndClearTheDraft();
	void greetingChoicesGoAsNumbers();
	void newVoicemailAndActivationReload();
	void theCountsFollowWhatIsHeardHere();
	void transferToVoicemail_data();
	void transferToVoicemail();

private:
	// Valid only between init() and cleanup(), as the store belongs to areas_.
	VoicemailStore &store() { return areas_->voicemailStore; }
	// Counts from the start of the case. The fake link's list isn't cleared in between, so later
	// checks expect running totals.
	int count(const QString &name) const { return int(link_->sentNames().count(name)); }

	QTemporaryDir dir_;
	// Declared before areas_, so that it also outlives them if the members are destroyed without
	// cleanup().
	std::unique_ptr<FakeLink> link_;
	std::unique_ptr<Areas> areas_;
};

void TestVoicemail::init()
{
	QVERIFY(dir_.isValid());
	link_ = std::make_unique<FakeLink>();
	// New objects for every case and data row: the line, the player and the list start empty each
	// time.
	areas_ = std::make_unique<Areas>(*link_, dir_.path());
}

void TestVoicemail::cleanup()
{
	// The areas hold a reference to the link and have to go first.
	areas_.reset();
	link_.reset();
}

void TestVoicemail::onlyTheMailboxCommandsCarryTheLine()
{
	// Choosing a line already sends the list and the greetings, so "voicemail.list" has arguments
	// to check with no refresh() here.
	store().setLine(2);
	store().play("a1");
	store().loadGreetings();
	store().playDraft();
	store().playGreeting("name");
	store().saveDraft("3");
	store().deleteGreeting("2");
	store().setActive(1);
	for (const char *withLine : {"voicemail.list", "voicemail.greetings", "voicemail.greeting_play",
				     "voicemail.greeting_save", "voicemail.greeting_delete",
				     "voicemail.greeting_active"})
		QCOMPARE(link_->lastArgs(withLine).value("line").toInt(), 2);
	// A message id and the draft stand without a mailbox, so these commands go without the line
	// even while one is chosen.
	for (const char *without : {"voicemail.play", "voicemail.mark", "voicemail.draft_play"})
		QVERIFY2(!link_->lastArgs(without).contains("line"), without);

	store().setLine(0);
	store().play("b2");
	QVERIFY(!link_->lastArgs("voicemail.list").contains("line"));
	QVERIFY(!link_->lastArgs("voicemail.greetings").contains("line"));
}

void TestVoicemail::settingTheLineReloads()
{
	QSignalSpy lineChanged(&store(), &VoicemailStore::lineChanged);
	store().setLine(0);
	QVERIFY(link_->sent().isEmpty());
	QCOMPARE(lineChanged.count(), 0);

	store().setLine(3);
	QCOMPARE(lineChanged.count(), 1);
	QCOMPARE(link_->sentNames(), (QStringList{"voicemail.list", "voicemail.greetings"}));
	QCOMPARE(link_->lastArgs("voicemail.list").value("tag").toString(), QStringLiteral("page"));
	// Loading lasts until a list, an error or a refusal comes back, and nothing has answered yet.
	QVERIFY(store().loading());
}

void TestVoicemail::seekStaysWithinTheMessage_data()
{
	QTest::addColumn<int>("duration");
	QTest::addColumn<int>("position");
	QTest::addColumn<QString>("how");
	QTest::addColumn<int>("amount");
	QTest::addColumn<int>("sent");

	QTest::newRow("before the start") << 30000 << 5000 << "seek" << -500 << 0;
	QTest::newRow("past the end") << 30000 << 5000 << "seek" << 40000 << 30000;
	QTest::newRow("inside") << 30000 << 5000 << "seek" << 12345 << 12345;
	// A length below 0 counts as 0, so the upper bound is 0 as well and 500 ends there.
	QTest::newRow("negative length") << -1 << 0 << "seek" << 500 << 0;
	// 3000 - 10000 = -7000, which is held at the start.
	QTest::newRow("back 10 seconds at 3 s") << 30000 << 3000 << "skip" << -10000 << 0;
	// 25000 + 10000 = 35000, which is held at the length of 30000.
	QTest::newRow("ahead 10 seconds at 25 s") << 30000 << 25000 << "skip" << 10000 << 30000;
	QTest::newRow("ahead 10 seconds at 5 s") << 30000 << 5000 << "skip" << 10000 << 15000;
}

void TestVoicemail::seekStaysWithinTheMessage()
{
	QFETCH(int, duration);
	QFETCH(int, position);
	QFETCH(QString, how);
	QFETCH(int, amount);
	QFETCH(int, sent);

	// The event gives the store the position and length that its bounds are worked out from. The
	// spy comes after it, so it counts only the seek.
	link_->speak(playback("a1", "playing", position, duration));
	QSignalSpy changed(&store(), &VoicemailStore::playbackChanged);
	if (how == QLatin1String("seek"))
		store().seek(amount);
	else
		store().skip(amount);
	QCOMPARE(changed.count(), 1);
	// The position moves at once, without waiting for the core to report it, and equals what was
	// sent.
	QCOMPARE(store().positionMs(), sent);
	QCOMPARE(link_->lastArgs("voicemail.seek").value("position_ms").toInt(), sent);
}

void TestVoicemail::seekWithNothingPlayingSendsNothing()
{
	QSignalSpy changed(&store(), &VoicemailStore::playbackChanged);
	store().seek(1000);
	store().skip(10000);
	// With no id playing there is nothing to seek in, so both calls return before they touch the
	// position or the link.
	QVERIFY(link_->sent().isEmpty());
	QCOMPARE(changed.count(), 0);
}

void TestVoicemail::playPausesResumesAndMarksRead()
{
	// The third row has no "read" member. The store takes such a message as unread, which the
	// count of marks below shows.
	link_->speak(messages({message("a1", false), message("b2", true), QJsonObject{{"id", "c3"}}}));

	store().play("b2");
	// b2 was read already, so playing it sends no "voicemail.mark".
	QCOMPARE(link_->sentNames(), (QStringList{"voicemail.play"}));
	QCOMPARE(link_->lastArgs("voicemail.play").value("message").toString(), QStringLiteral("b2"));

	store().play("a1");
	QCOMPARE(link_->lastArgs("voicemail.mark"),
		 (QJsonObject{{"message", "a1"}, {"read", true}}));
	store().play("c3");
	// One mark for a1 and one for c3.
	QCOMPARE(count("voicemail.mark"), 2);

	// play() goes by what the core last reported. For the id that is playing it pauses, and for
	// the same id paused it resumes, so the events between the calls are needed.
	link_->speak(playback("a1", "playing", 1000, 30000));
	store().play("a1");
	link_->speak(playback("a1", "paused", 1000, 30000));
	store().play("a1");
	QCOMPARE(count("voicemail.pause"), 1);
	QCOMPARE(count("voicemail.resume"), 1);
	// Pausing and resuming don't mark the message again.
	QCOMPARE(count("voicemail.mark"), 2);
	QVERIFY(link_->lastArgs("voicemail.pause").isEmpty());
}

void TestVoicemail::callBackDialsFromTheMessagesLine_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<int>("line");
	QTest::addColumn<QString>("account");
	QTest::addColumn<bool>("dialled");

	// Without a number nothing is asked at all, whatever the line.
	QTest::newRow("no number") << "" << 2 << "" << false;
	QTest::newRow("no line") << "5145550100" << 0 << "" << true;
	QTest::newRow("line 2") << "5145550100" << 2 << "acc-two" << true;
	QTest::newRow("a line nobody has") << "5145550100" << 9 << "" << true;
}

void TestVoicemail::callBackDialsFromTheMessagesLine()
{
	QFETCH(QString, number);
	QFETCH(int, line);
	QFETCH(QString, account);
	QFETCH(bool, dialled);

	areas_->lines.put({{"id", "acc-one"}, {"line", 1}, {"label", "Office"}});
	areas_->lines.put({{"id", "acc-two"}, {"line", 2}, {"label", "Home"}});
	store().callBack(number, line);
	// The first command of a call is the question which caller ID to use. It already carries the
	// account, so it shows the line chosen.
	QCOMPARE(count("caller_id.suggest"), dialled ? 1 : 0);
	if (dialled) {
		// Read only when something was dialled, since the row without a number sends no such
		// command.
		const QJsonObject args = link_->lastArgs("caller_id.suggest");
		QCOMPARE(args.value("to").toString(), number);
		QCOMPARE(args.value("account").toString(), account);
	}
}

void TestVoicemail::aListClearsTheErrorAndEndsLoading()
{
	QSignalSpy available(&store(), &VoicemailStore::availableChanged);
	QSignalSpy loading(&store(), &VoicemailStore::loadingChanged);
	QSignalSpy error(&store(), &VoicemailStore::errorChanged);
	// An error event is kept until the next good list, which clears it.
	link_->speak({{"ev", "voicemail.error"}, {"op", "mark"}, {"code", "rate_limited"}});
	QCOMPARE(store().error(), QStringLiteral("rate_limited"));

	link_->speak(messages({message("a1", false)}));
	QVERIFY(store().available());
	QVERIFY(store().error().isEmpty());
	QCOMPARE(available.count(), 1);
	// The signal comes with the list although nothing was loading here. It marks the end of a load
	// and not a change of value, so the second list below raises it again.
	QCOMPARE(loading.count(), 1);
	// Once when the error was set and once when the list cleared it.
	QCOMPARE(error.count(), 2);
	QCOMPARE(store().messages()->count(), 1);

	link_->speak(messages({}));
	// Voicemail was available already, so this signal, unlike the one for loading, is not
	// repeated. An empty mailbox still counts as available.
	QCOMPARE(available.count(), 1);
	QCOMPARE(loading.count(), 2);
	QCOMPARE(store().messages()->count(), 0);
}

void TestVoicemail::aListOfTheWrongShapeKeepsTheRows()
{
	link_->speak(messages({message("a1", false), message("b2", true)}));
	// Sets loading, so that the check below can show the bad list ending it.
	store().refresh();
	QJsonObject bad = messages({});
	bad.insert("messages", "not a list");
	link_->speak(bad);
	// A list that can't be read must not look like an empty mailbox: the two rows stay, and the
	// user gets "failed" instead.
	QCOMPARE(store().messages()->count(), 2);
	QVERIFY(!store().loading());
	QCOMPARE(store().error(), QStringLiteral("failed"));

	/* Rows without a usable id are left out; the others stay. */
	link_->speak(messages({message("a1", false), QJsonObject{{"id", 7}}, "text",
			       QJsonObject{{"id", "not an id!"}}}));
	// Of the four entries only a1 stays. The number 7, the bare text and the id with spaces are
	// dropped without making the whole list an error.
	QCOMPARE(store().messages()->count(), 1);
	QVERIFY(store().error().isEmpty());
}

void TestVoicemail::aMessageGoneFromTheListStopsPlaying()
{
	link_->speak(messages({message("a1", true), message("b2", true)}));
	link_->speak(playback("a1", "playing", 1000, 30000));
	// The playing message is still in the new list, so a plain reload doesn't interrupt it.
	link_->speak(messages({message("a1", true), message("b2", true)}));
	QCOMPARE(count("voicemail.stop"), 0);

	// a1 is gone, so its playback is stopped, and just once.
	link_->speak(messages({message("b2", true)}));
	QCOMPARE(count("voicemail.stop"), 1);

	/* A greeting that plays is no message of the list. */
	link_->speak(playback("1", "playing", 0, 3000));
	link_->speak(messages({}));
	QCOMPARE(count("voicemail.stop"), 1);
}

void TestVoicemail::aRingingCallPausesPlayback()
{
	// The three calls have different ids, so each one is a new call starting to ring.
	const QJsonObject ring{{"ev", "call.state"}, {"call", "c1"}, {"state", "incoming"},
			       {"dir", "in"}, {"peer", "sip:5145550100@pbx"}};
	link_->speak(ring);
	// Nothing was playing, so there is nothing to pause.
	QCOMPARE(count("voicemail.pause"), 0);

	link_->speak(playback("a1", "playing", 1000, 30000));
	link_->speak(QJsonObject{{"ev", "call.state"}, {"call", "c2"}, {"state", "incoming"},
				 {"dir", "in"}, {"peer", "sip:5145550101@pbx"}});
	QCOMPARE(count("voicemail.pause"), 1);

	// Already paused when the third call rings: the count stays at one.
	link_->speak(playback("a1", "paused", 1000, 30000));
	link_->speak(QJsonObject{{"ev", "call.state"}, {"call", "c3"}, {"state", "incoming"},
				 {"dir", "in"}, {"peer", "sip:5145550102@pbx"}});
	QCOMPARE(count("voicemail.pause"), 1);
}

void TestVoicemail::notFoundForTheListWithdrawsVoicemail()
{
	link_->speak(messages({}));
	// For an operation on one message, not_found concerns that message alone. Voicemail stays
	// available and the code becomes the error.
	link_->speak({{"ev", "voicemail.error"}, {"op", "play"}, {"code", "not_found"}});
	QVERIFY(store().available());
	QCOMPARE(store().error(), QStringLiteral("not_found"));

	store().refresh();
	// The same code for the list means that there is no mailbox, so voicemail is withdrawn and the
	// loading ends.
	link_->speak({{"ev", "voicemail.error"}, {"op", "list"}, {"code", "not_found"}});
	QVERIFY(!store().available());
	QVERIFY(!store().loading());
}

void TestVoicemail::aRefusedCommandBecomesTheError()
{
	store().refresh();
	QVERIFY(store().loading());
	// This is a refusal in the reply to the command itself, the other way besides a
	// voicemail.error event by which a failure arrives.
	QVERIFY(link_->answer("voicemail.list", {}, "not_active"));
	QVERIFY(!store().loading());
	QCOMPARE(store().error(), QStringLiteral("not_active"));

	store().remove("a1");
	// A refused delete sets the error too, replacing the one from the list.
	QVERIFY(link_->answer("voicemail.delete", {}, "unreachable"));
	QCOMPARE(store().error(), QStringLiteral("unreachable"));

	/* The core stopped: no reply, nothing changes but loading. */
	link_->setRunning(false);
	store().refresh();
	// Loading was set before the command went out and no reply will end it, while the older error
	// stays as it was.
	QVERIFY(store().loading());
	QCOMPARE(store().error(), QStringLiteral("unreachable"));
}

void TestVoicemail::playbackEventsSetThePlayer()
{
	QSignalSpy changed(&store(), &VoicemailStore::playbackChanged);
	link_->speak(playback("a1", "paused", 2500, 30000));
	QCOMPARE(store().playingId(), QStringLiteral("a1"));
	QVERIFY(store().paused());
	// "done" clears the id and the pause but keeps position and length, so the player can still
	// show the message at its end.
	link_->speak(playback("a1", "done", 30000, 30000));
	QVERIFY(store().playingId().isEmpty());
	QVERIFY(!store().paused());
	QCOMPARE(store().positionMs(), 30000);
	QCOMPARE(store().durationMs(), 30000);
	/* Values of the wrong type or out of range are no crash. */
	link_->speak({{"ev", "voicemail.playback"}, {"id", "a1"}, {"state", "playing"},
		      {"position_ms", "soon"}, {"duration_ms", 1e300}});
	// Text in place of a number reads as 0. The length of 1e300 has to be bounded before it
	// becomes an int, since converting a double that doesn't fit is undefined in C++.
	QCOMPARE(store().positionMs(), 0);
	QCOMPARE(store().durationMs(), std::numeric_limits<int>::max());
	QCOMPARE(changed.count(), 3);
}

void TestVoicemail::greetingsArrive()
{
	// The slot has three states: invalid while no greetings have arrived, null when the core says
	// that none is active, and a number otherwise.
	QVERIFY(!store().activeSlot().isValid());
	QSignalSpy changed(&store(), &VoicemailStore::greetingsChanged);
	link_->speak({{"ev", "voicemail.greetings"},
		      {"slots", QJsonArray{QJsonObject{{"slot", 1}, {"duration_ms", 4000}}}},
		      {"active_slot", 1}, {"name", QJsonObject{{"duration_ms", 900}}}, {"max_seconds", 90}});
	QCOMPARE(store().greetings().size(), 1);
	QCOMPARE(store().activeSlot().toInt(), 1);
	QVERIFY(store().hasName());
	QCOMPARE(store().maxSeconds(), 90);

	// A null slot is an answer, so the value turns valid but null. With max_seconds left out the
	// limit goes to 120, not back to the 90 received before.
	link_->speak({{"ev", "voicemail.greetings"}, {"slots", QJsonArray{}},
		      {"active_slot", QJsonValue::Null}, {"name", QJsonValue::Null}});
	QVERIFY(store().activeSlot().isValid());
	QVERIFY(store().activeSlot().isNull());
	QVERIFY(!store().hasName());
	QCOMPARE(store().maxSeconds(), 120);
	QCOMPARE(changed.count(), 2);
}

void TestVoicemail::theDraftFollowsTheCore()
{
	QSignalSpy changed(&store(), &VoicemailStore::draftChanged);
	store().startRecording();
	// Starting and stopping use the same command. It has no arguments for a start and "stop" for
	// an end.
	QCOMPARE(link_->sentNames(), (QStringList{"voicemail.greeting_record"}));
	QVERIFY(link_->lastArgs("voicemail.greeting_record").isEmpty());

	const QJsonObject recording{{"ev", "voicemail.recording"}, {"state", "recording"},
				    {"elapsed_ms", 1200}, {"level", 0.25}};
	// The same event twice raises the signal twice: the store doesn't compare a report with the
	// one before.
	link_->speak(recording);
	link_->speak(recording);
	QCOMPARE(changed.count(), 2);
	QCOMPARE(store().draftMs(), 1200);
	QCOMPARE(store().draftLevel(), 0.25);

	store().stopRecording();
	QCOMPARE(link_->lastArgs("voicemail.greeting_record"), (QJsonObject{{"stop", true}}));
	link_->speak({{"ev", "voicemail.recording"}, {"state", "ready"}, {"duration_ms", 4100}});
	QCOMPARE(store().draftState(), QStringLiteral("ready"));
	// While recording, the time comes from elapsed_ms. Once the draft is ready it comes from
	// duration_ms, and the level falls back to 0.
	QCOMPARE(store().draftMs(), 4100);
	QCOMPARE(store().draftLevel(), 0.0);

	link_->speak({{"ev", "voicemail.recording"}, {"state", "error"}, {"error", "silence"}});
	QCOMPARE(store().draftError(), QStringLiteral("silence"));
	// Sets the draft back here at once, along with its error, without waiting for an event.
	store().discardDraft();
	QCOMPARE(store().draftState(), QStringLiteral("idle"));
	QVERIFY(store().draftError().isEmpty());
	// No draft was playing, so discarding it has nothing to stop.
	QCOMPARE(count("voicemail.stop"), 0);
}

void TestVoicemail::aRefusedImportIsTheDraftsError()
{
	// The file isn't created. The store only turns the URL into a local path, and reading it is
	// left to the core.
	const QString path = dir_.filePath("greeting.wav");
	store().importFile(QUrl::fromLocalFile(path));
	QCOMPARE(link_->lastArgs("voicemail.greeting_import"), (QJsonObject{{"file", path}}));
	QVERIFY(link_->answer("voicemail.greeting_import", {}, "unsupported"));
	QCOMPARE(store().draftState(), QStringLiteral("error"));
	QCOMPARE(store().draftError(), QStringLiteral("unsupported"));
	// The failure belongs to the draft, so the page's general error stays empty.
	QVERIFY(store().error().isEmpty());
}

void TestVoicemail::savedGreetingsStopAndClearTheDraft()
{
	link_->speak({{"ev", "voicemail.recording"}, {"state", "ready"}, {"duration_ms", 4100}});
	// A draft plays under the id "draft". That is what lets the store stop it once it is saved.
	link_->speak(playback("draft", "playing", 0, 4100));
	store().saveDraft("name");
	// The tag comes back with the greetings and tells the reply to a save from one to a reload.
	QCOMPARE(link_->lastArgs("voicemail.greeting_save"),
		 (QJsonObject{{"slot", "name"}, {"tag", "saved"}}));
	// Greetings tagged "page" come from a reload and leave the draft alone. Clearing it here would
	// lose a recording not saved yet.
	link_->speak({{"ev", "voicemail.greetings"}, {"slots", QJsonArray{}}, {"tag", "page"}});
	QCOMPARE(store().draftState(), QStringLiteral("ready"));
	link_->speak({{"ev", "voicemail.greetings"}, {"slots", QJsonArray{}}, {"tag", "saved"}});
	// The draft is stopped before it is forgotten, because its id would mean nothing to the player
	// afterwards.
	QCOMPARE(link_->sentNames().last(), QStringLiteral("voicemail.stop"));
	QCOMPARE(store().draftState(), QStringLiteral("idle"));
	QCOMPARE(store().draftMs(), 0);
}

void TestVoicemail::greetingChoicesGoAsNumbers()
{
	store().setActive(0);
	// Slot 0 is sent as a JSON null and not left out: isNull() is false for a missing member.
	QVERIFY(link_->lastArgs("voicemail.greeting_active").value("slot").isNull());
	store().setActive(4);
	QCOMPARE(link_->lastArgs("voicemail.greeting_active"), (QJsonObject{{"slot", 4}, {"tag", "page"}}));

	// A greeting plays under its slot as the id, so asking for slot 2 while it plays stops it
	// instead of starting it over.
	link_->speak(playback("2", "playing", 0, 3000));
	store().playGreeting("2");
	QCOMPARE(link_->sentNames().last(), QStringLiteral("voicemail.stop"));
	store().playGreeting("name");
	// The recorded name is no numbered slot and goes as the text "name".
	QCOMPARE(link_->lastArgs("voicemail.greeting_play"), (QJsonObject{{"slot", "name"}}));
	store().playDraft();
	QCOMPARE(link_->sentNames().last(), QStringLiteral("voicemail.draft_play"));
}

void TestVoicemail::newVoicemailAndActivationReload()
{
	const QJsonObject counts{{"ev", "voicemail.state"}, {"account", "acc-one"}, {"new", 2}};
	link_->speak(counts);
	// No list has arrived yet, so voicemail isn't known to be available and new counts ask for
	// nothing.
	QCOMPARE(count("voicemail.list"), 0);

	link_->speak({{"ev", "prov.state"}, {"state", "active"}});
	QCOMPARE(count("voicemail.list"), 1);
	// The same state again is no new activation, so it doesn't reload.
	link_->speak({{"ev", "prov.state"}, {"state", "active"}});
	QCOMPARE(count("voicemail.list"), 1);

	link_->speak(messages({}));
	// The list made voicemail available, and the same counts that were ignored at first now reload
	// it.
	link_->speak(counts);
	QCOMPARE(count("voicemail.list"), 2);
}

/* The lines' counters as the screens show them follow a message heard,
 * made new again or deleted here at once, not minutes later when the
 * server tells it; a change the service refuses puts them back, and the
 * line's next report is the server's word again. */
void TestVoicemail::theCountsFollowWhatIsHeardHere()
{
	VoicemailCounts &counts = areas_->voicemail;
	areas_->lines.put({{"id", "acc-one"}, {"line", 1}, {"label", "Office"}});
	areas_->lines.put({{"id", "acc-two"}, {"line", 2}, {"label", "Home"}});
	const auto report = [this](const QString &account, int fresh, int old) {
		link_->speak({{"ev", "voicemail.state"}, {"account", account}, {"new", fresh}, {"old", old}});
	};
	report("acc-one", 2, 1);
	report("acc-two", 1, 0);
	link_->speak(messages({message("a1", false), message("a2", false), message("a3", true),
			       message("b1", false, 2), message("c1", false, 7)}));
	// Created after the first reports, so their messages don't count as arrivals.
	QSignalSpy arrived(&counts, &VoicemailCounts::arrived);
	const auto shown = [&counts] { return qMakePair(counts.newMessages(), counts.oldMessages()); };
	// The sum over both lines: 2 + 1 new and 1 + 0 old.
	QCOMPARE(shown(), qMakePair(3, 1));

	store().play("a1");
	// Playing marks a1 as read, which moves one from new to old before any reply.
	QCOMPARE(shown(), qMakePair(2, 2));
	QVERIFY(link_->answer("voicemail.mark"));
	// The core's word on the same change. Its effect is counted already and must not be added
	// again.
	link_->speak({{"ev", "voicemail.updated"}, {"id", "a1"}, {"read", true}});
	QCOMPARE(shown(), qMakePair(2, 2));
	/* Marked twice before the service answered: counted once. */
	store().setRead("b1", true);
	store().setRead("b1", true);
	QCOMPARE(shown(), qMakePair(1, 3));
	// Both commands were sent, so both need their reply, though only the first moved the counters.
	QVERIFY(link_->answer("voicemail.mark"));
	QVERIFY(link_->answer("voicemail.mark"));

	/* Made new again, refused by the service: as before. */
	store().setRead("a3", false);
	QCOMPARE(shown(), qMakePair(2, 2));
	// The refusal answers one known command, so just that change is undone: 2 new and 2 old go
	// back to 1 and 3.
	QVERIFY(link_->answer("voicemail.mark", {}, "unreachable"));
	QCOMPARE(shown(), qMakePair(1, 3));

	/* Heard, then refused when the service had it: the server's
	 * counts, with nothing changed here since. */
	store().play("a2");
	QCOMPARE(shown(), qMakePair(0, 4));
	// This event names no message, so there is no single change to undo. All local ones are
	// dropped and the last reports show again: 2 + 1 new, 1 + 0 old.
	link_->speak({{"ev", "voicemail.error"}, {"op", "mark"}, {"code", "unreachable"}});
	QCOMPARE(shown(), qMakePair(3, 1));
	store().setRead("a2", true);
	store().setRead("b1", true);
	QCOMPARE(shown(), qMakePair(1, 3));

	/* Heard, then deleted; a message of no line known moves nothing. */
	store().remove("a2");
	store().play("c1");
	// a2 had been read, so deleting it takes one from the old: 3 - 1 = 2.
	QCOMPARE(shown(), qMakePair(1, 2));
	QCOMPARE(arrived.count(), 0);

	/* The server's word on line 1, which has what was done here. */
	report("acc-one", 1, 1);
	QCOMPARE(shown(), qMakePair(1, 2));
	QCOMPARE(arrived.count(), 0);
	/* A message comes after those heard here: it is news. */
	report("acc-one", 2, 1);
	QCOMPARE(shown(), qMakePair(2, 2));
	QCOMPARE(arrived.count(), 1);
	report("acc-two", 0, 1);
	QCOMPARE(shown(), qMakePair(2, 2));
	/* Only a report reloads the list, not a change made here. */
	const int lists = count("voicemail.list");
	store().setRead("a3", false);
	QCOMPARE(shown(), qMakePair(3, 1));
	QCOMPARE(count("voicemail.list"), lists);
}

void TestVoicemail::transferToVoicemail_data()
{
	// An empty error stands for a transfer that worked, and an empty notice for no notice at all.
	QTest::addColumn<QString>("error");
	QTest::addColumn<QString>("notice");

	QTest::newRow("done") << "" << "";
	QTest::newRow("invalid") << "invalid" << "Enter an extension (digits only).";
	// This and the next code share one general text. Only "invalid" tells the user what to enter
	// instead.
	QTest::newRow("not_found") << "not_found" << "The call couldn't be transferred.";
	QTest::newRow("no_prefix") << "no_prefix" << "The call couldn't be transferred.";
}

void TestVoicemail::transferToVoicemail()
{
	QFETCH(QString, error);
	QFETCH(QString, notice);

	// The spaces around the extension are trimmed before it is sent.
	store().transferToVoicemail("c7", " 123 ");
	QCOMPARE(link_->lastArgs("call.transfer_to_voicemail"),
		 (QJsonObject{{"call", "c7"}, {"extension", "123"}}));
	QVERIFY(link_->answer("call.transfer_to_voicemail", {}, error));
	QCOMPARE(link_->notices(), notice.isEmpty() ? QStringList() : QStringList{notice});
	// A failed transfer concerns the call, so it is told as a notice and leaves the voicemail
	// page's error empty.
	QVERIFY(store().error().isEmpty());
}

QTEST_MAIN(TestVoicemail)
#include "tst_voicemail.moc"
