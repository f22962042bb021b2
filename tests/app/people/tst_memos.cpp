// The call memos against the scripted core: the index the bridge mirrors
// from "memo.list", which callers are worth a memo and when a call starts
// one, the clip of a number and of a history row (local or from the
// service's call log), the notes, the numbers offered for saving and
// those dismissed for good, and playing, stopping and deleting clips.
#include "bridge_test.h"
#include "core_double.h"
#include "test_home.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Notes arrive as a list of such records, but the bridge holds them as a map from number to text,
// so a list may name one number twice while the map can't.
QJsonObject note(const QString &number, const QString &text)
{
	return {{"number", number}, {"text", text}};
}

/* A history row (local or of the call log) with the fields that the
 * memos read; extra adds or replaces fields. */
QJsonObject historyRow(const QString &id, const QString &number, const QJsonObject &extra = {})
{
	// The defaults make an answered incoming call of 30 seconds. A test names just what differs,
	// such as missed true and duration 0.
	QJsonObject row{{"id", id}, {"number", number}, {"dir", "in"}, {"missed", false},
			{"duration", 30}};
	for (auto it = extra.begin(); it != extra.end(); ++it)
		row.insert(it.key(), it.value());
	return row;
}

/* The ids of the clips of the memo property, in order. */
QStringList clipIds(const QVariantMap &memo)
{
	// The order is kept, because several tests check that the newest clip comes first.
	QStringList ids;
	for (const QVariant &c : memo.value("clips").toList())
		ids << c.toMap().value("id").toString();
	return ids;
}

// Both settings go out together. A memo needs the two of them on: either one false is enough to
// prevent a capture.
void recordingOn(bool allowed, bool record)
{
	coreSettings({{"calls.memo_allowed", allowed}, {"calls.memo_record", record}});
}

} // namespace

// The core's side is played by hand: a test makes the bridge send a command, answers it by name
// and checks the result at once, without an event loop turning in between. An answer therefore has
// to come after whatever causes its command.
class TestMemos : public BridgeTest
{
	Q_OBJECT

private slots:
	void indexMirrorsTheCore();
	void refusedListEmptiesTheIndex();
	void memoUnknown_data();
	void memoUnknown();
	void contactsReloadAsksAgain();
	void memoClipFor_data();
	void memoClipFor();
	void memoClipOfCall_data();
	void memoClipOfCall();
	void memoNoteFor_data();
	void memoNoteFor();
	void setMemoNote_data();
	void setMemoNote();
	void playStopAndVoices();
	void refusedPlayIsTold_data();
	void refusedPlayIsTold();
	void deleteMemo();
	void memoToSave_data();
	void memoToSave();
	void endedCallIsOffered();
	void dismissedStayDismissedAfterRestart();
	void captureWhenEstablished_data();
	void captureWhenEstablished();

private:
	/* The bridge as at the next start of the program, on this history
	 * file. */
	void restartWithHistory(const QJsonArray &rows);
};

void TestMemos::restartWithHistory(const QJsonArray &rows)
{
	// The old bridge goes before the file is replaced, so it can't be at work on history.json
	// while the test writes the rows that the next one is to load.
	bridge_.reset();
	QFile file(TestHome::dataDir() + "/history.json");
	QVERIFY(file.open(QIODevice::WriteOnly));
	file.write(QJsonDocument(rows).toJson());
	// The rows must have left the buffer before the new bridge starts and reads them.
	file.close();
	bridge_ = std::make_unique<CoreBridge>();
	bridge_->setLanguageMode("en");
	QVERIFY(bridge_->start());
}

void TestMemos::indexMirrorsTheCore()
{
	QSignalSpy changed(bridge_.get(), &CoreBridge::memoChanged);
	QCOMPARE(bridge_->memo(), QVariantMap());

	/* The first list comes with the core. */
	deliver("core.ready");
	// The clips are listed with the times 100, 300 and 200 and must come out as new, mid, old. Of
	// the two notes for 5145550100 the later one, "second", stays.
	CoreDouble::answer("memo.list",
			   {{"ok", true},
			    {"data", QJsonObject{{"clips", QJsonArray{memoClip("old", "c1", "5145550100", 100),
								      memoClip("new", "c2", "5145550100", 300),
								      memoClip("mid", "c3", "4165550199", 200)}},
						 {"notes", QJsonArray{note("5145550100", "first"),
								      note("4165550199", "plumber"),
								      note("5145550100", "second")}}}}});
	// Clips and notes of one answer are announced together, by a single signal.
	QCOMPARE(changed.count(), 1);
	const QVariantMap memo = bridge_->memo();
	// A QVariantMap gives its keys sorted, so this comparison doesn't depend on the order of
	// insertion.
	QCOMPARE(memo.keys(), (QStringList{"clips", "notes"}));
	QCOMPARE(clipIds(memo), (QStringList{"new", "mid", "old"}));
	QCOMPARE(memo.value("clips").toList().at(0).toMap().value("call").toString(), QString("c2"));
	QCOMPARE(memo.value("notes").toMap(),
		 (QVariantMap{{"5145550100", "second"}, {"4165550199", "plumber"}}));

	/* A new clip is saved: the list is asked again and replaces all. */
	CoreDouble::clearCommands();
	// The event carries the clip itself, yet the bridge must not just add it: it has to ask for
	// the list.
	deliver("memo.clip", {{"clip", memoClip("x", "c4", "5145550100", 400)}, {"path", "/x"}});
	QCOMPARE(countOf("memo.list"), 1);
	// This answer has no "notes" at all, so the two notes from before must vanish; a merge would
	// keep them along with the three old clips.
	CoreDouble::answer("memo.list", {{"ok", true}, {"data", QJsonObject{{"clips", QJsonArray{memoClip("x", "c4", "5145550100", 400)}}}}});
	QCOMPARE(changed.count(), 2);
	QCOMPARE(clipIds(bridge_->memo()), QStringList{"x"});
	QCOMPARE(bridge_->memo().value("notes").toMap(), QVariantMap());
}

void TestMemos::refusedListEmptiesTheIndex()
{
	// The index is filled first, so that there is something for the refusal to empty.
	setMemos({memoClip("m1", "c1", "5145550100", 100)}, {note("5145550100", "plumber")});
	deliver("memo.changed");
	CoreDouble::answer("memo.list", {{"ok", false}, {"error", "failed"}});
	// After a refusal both keys are there with empty values, unlike the state before the first
	// answer, where the whole map is empty.
	QCOMPARE(bridge_->memo(), (QVariantMap{{"clips", QVariantList()}, {"notes", QVariantMap()}}));
	QCOMPARE(bridge_->memoClipFor("5145550100"), QVariantMap());
	QCOMPARE(bridge_->memoNoteFor("5145550100"), QString());

	/* Elements that are no clip records are left out. */
	deliver("memo.changed");
	// A string and a number stand beside one good record. The bad elements are skipped and the
	// good one still gets in.
	CoreDouble::answer("memo.list",
			   {{"ok", true},
			    {"data", QJsonObject{{"clips", QJsonArray{"m1", 3, memoClip("m2", "c2", "5145550100", 1)}}}}});
	QCOMPARE(clipIds(bridge_->memo()), QStringList{"m2"});
}

void TestMemos::memoUnknown_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<bool>("unknown");

	QTest::newRow("seven digits with a hyphen") << "555-0123" << true;
	QTest::newRow("ten digits written out") << "+1 (438) 555-0199" << true;
	// Six characters fall just short; the first row, with seven digits, is the shortest that
	// passes.
	QTest::newRow("six digits") << "555012" << false;
	QTest::newRow("three-digit extension") << "204" << false;
	// The digits alone are 550123, six of them and too few. The star and the hash bring the count
	// to eight.
	QTest::newRow("stars and hashes count") << "*55#0123" << true;
	// These are the seven Arabic-Indic digits of 5550123; digits count in whatever script they are
	// written.
	QTest::newRow("digits of another script") << "٥٥٥٠١٢٣" << true;
	// The contact is stored as "+1 514 555 0100". The country code, blanks and dots must all drop
	// out for the two forms to match.
	QTest::newRow("a contact's number, written otherwise") << "514.555.0100" << false;
	QTest::newRow("a directory entry's number") << "4165550199" << false;
	QTest::newRow("empty") << "" << false;
	QTest::newRow("a name") << "Jean Roy" << false;
}

void TestMemos::memoUnknown()
{
	QFETCH(QString, number);
	QFETCH(bool, unknown);

	// Contacts and directory are the same for every row, so the number asked about is the one
	// thing that changes. The directory is written with hyphens and asked without.
	setContacts({contactRecord("c1", "Élise Tremblay", {"+1 514 555 0100"})});
	setDirectory({QJsonObject{{"name", "Front desk"}, {"number", "416-555-0199"}}});
	QCOMPARE(bridge_->memoUnknown(number), unknown);
}

void TestMemos::contactsReloadAsksAgain()
{
	// Asked once before the contacts come, so the answer after the reload shows that the bridge
	// looks again and doesn't repeat an earlier result.
	QVERIFY(bridge_->memoUnknown("5145550100"));
	QSignalSpy changed(bridge_.get(), &CoreBridge::memoChanged);
	setContacts({contactRecord("c1", "Élise Tremblay", {"5145550100"})});
	// At least one signal is required and more are accepted, as this test doesn't fix how many a
	// reload may cause.
	QVERIFY(changed.count() >= 1);
	QVERIFY(!bridge_->memoUnknown("5145550100"));
}

void TestMemos::memoClipFor_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<QString>("clip");

	// The older clip is stored as 4165550199 and the newer as "416 555 0199". They must count as
	// one number before the times, 100 and 200, can decide between them.
	QTest::newRow("two clips: the newer") << "4165550199" << "newer";
	QTest::newRow("stored with +1 and blanks, asked with hyphens") << "514-555-0100" << "plus";
	QTest::newRow("no clip of the number") << "4385550123" << "";
	// A name has no digits to look up, so it must find nothing, and so must an empty number.
	QTest::newRow("no key") << "Jean" << "";
	QTest::newRow("empty") << "" << "";
}

void TestMemos::memoClipFor()
{
	QFETCH(QString, number);
	QFETCH(QString, clip);

	setMemos({memoClip("older", "c1", "4165550199", 100), memoClip("newer", "c2", "416 555 0199", 200),
		  memoClip("plus", "c3", "+1 514 555 0100", 150)});
	QCOMPARE(bridge_->memoClipFor(number).value("id").toString(), clip);
	if (!clip.isEmpty())
		QCOMPARE(bridge_->memoClipFor(number).value("seconds").toInt(), 8);
}

void TestMemos::memoClipOfCall_data()
{
	QTest::addColumn<bool>("callLog");
	QTest::addColumn<QString>("historyId");
	QTest::addColumn<QString>("clip");

	// The id is cut at the colon: "c7:1700000000000" gives the call c7, whose clip is m7.
	QTest::newRow("local row: the call before the time") << false << "c7:1700000000000" << "m7";
	QTest::newRow("local row without a clip") << false << "c8:1700000000000" << "";
	QTest::newRow("an id without a time: the whole id") << false << "c7" << "m7";
	// The clip m0 carries an empty call, so a plain comparison with the empty id would find it.
	// The answer must be no clip.
	QTest::newRow("no id") << false << "" << "";
	QTest::newRow("call log shown, a local row") << true << "c7:1700000000000" << "m7";
	// L1 lists m7 with local false and then m2 with local true. Both are in the index, so the flag
	// alone makes m2 the answer and not the first of the list.
	QTest::newRow("call-log row with a clip recorded here") << true << "L1" << "m2";
	// L2 lists no clips. While a row is pending, the bridge goes by its call, c9, and finds m9.
	QTest::newRow("pending row: the clip of its call") << true << "L2" << "m9";
	// L4 names a local clip that is no longer in the index. That must not end the search: the row
	// is pending, so its call c9 still leads to m9.
	QTest::newRow("pending row, its local clip gone: its call") << true << "L4" << "m9";
	// L3 has the same call as L2, and m9 is there to be found. Only pending false keeps it from
	// being given.
	QTest::newRow("confirmed row without a local clip") << true << "L3" << "";
	// L5 has no "pending" field, and that counts as confirmed: the row's own list decides, and its
	// clip is gone.
	QTest::newRow("confirmed row, its local clip gone") << true << "L5" << "";
	QTest::newRow("no such row") << true << "L9" << "";
}

void TestMemos::memoClipOfCall()
{
	QFETCH(bool, callLog);
	QFETCH(QString, historyId);
	QFETCH(QString, clip);

	// This has to come before setMemos(), because the new bridge starts with no index.
	restartWithHistory({historyRow("c7:1700000000000", "5145550100"),
			    historyRow("c8:1700000000000", "5145550101")});
	setMemos({memoClip("m7", "c7", "5145550100", 300), memoClip("m9", "c9", "5145550102", 200),
		  memoClip("m2", "c2", "5145550103", 100),
		  /* A clip that names no call belongs to no row. */
		  memoClip("m0", "", "5145550104", 50)});
	/* The memo answers read the call log: its arrival asks them again. */
	QSignalSpy changed(bridge_.get(), &CoreBridge::memoChanged);
	if (callLog)
		setCallLog({historyRow("L1", "5145550103",
				       {{"call", "c2"},
					{"clips", QJsonArray{QJsonObject{{"clip", "m7"}, {"local", false}},
							     QJsonObject{{"clip", "m2"}, {"local", true}}}}}),
			    historyRow("L2", "5145550102", {{"call", "c9"}, {"pending", true}}),
			    historyRow("L3", "5145550102", {{"call", "c9"}, {"pending", false}}),
			    historyRow("L4", "5145550102",
				       {{"call", "c9"},
					{"pending", true},
					{"clips", QJsonArray{QJsonObject{{"clip", "gone"}, {"local", true}}}}}),
			    historyRow("L5", "5145550102",
				       {{"call", "c9"},
					{"clips", QJsonArray{QJsonObject{{"clip", "gone"}, {"local", true}}}}})});
	QCOMPARE(bridge_->callLogEnabled(), callLog);
	// The spy was made after the restart and the memos, so without a call log nothing is left to
	// signal and the count must be 0.
	QCOMPARE(changed.count() > 0, callLog);
	QCOMPARE(bridge_->memoClipOfCall(historyId).value("id").toString(), clip);
}

void TestMemos::memoNoteFor_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<QString>("text");

	QTest::newRow("as stored") << "+1 514 555 0100" << "plumber";
	QTest::newRow("the same ten digits") << "514-555-0100" << "plumber";
	// "4165550199" and "+14165550199" share one key, and "+" sorts before "4" in the map of notes.
	// The text "with +1" is therefore met first, though it was listed last and the number asked
	// for is spelled exactly like the other note.
	QTest::newRow("two notes of one key: the first number text") << "4165550199" << "with +1";
	QTest::newRow("no note") << "4385550123" << "";
	QTest::newRow("no key") << "Jean" << "";
}

void TestMemos::memoNoteFor()
{
	QFETCH(QString, number);
	QFETCH(QString, text);

	setMemos({}, {note("+1 514 555 0100", "plumber"), note("4165550199", "plain"),
		      note("+14165550199", "with +1")});
	QCOMPARE(bridge_->memoNoteFor(number), text);
}

// An empty "kept" means that no note is there at the start. The column "sentText" is read only in
// rows where something is sent.
void TestMemos::setMemoNote_data()
{
	QTest::addColumn<QString>("kept");
	QTest::addColumn<QString>("number");
	QTest::addColumn<QString>("text");
	QTest::addColumn<bool>("sent");
	QTest::addColumn<QString>("sentText");

	// Blanks are trimmed away before the comparison, so this equals having no note, and nothing
	// goes to the core.
	QTest::newRow("blanks only, no note") << "" << "5145550100" << "  \n " << false << "";
	// With a note in place the same blanks are a change. An empty text is sent, which is how a
	// note is removed.
	QTest::newRow("blanks only, a note: removed") << "plumber" << "5145550100" << "   " << true << "";
	QTest::newRow("the same note with blanks around") << "plumber" << "5145550100" << " plumber\n" << false << "";
	// The kept note is looked up by the number's key, not by its spelling, so another way of
	// writing the number is no change in itself.
	QTest::newRow("the note, the number written otherwise")
		<< "plumber" << "514-555-0100" << "plumber" << false << "";
	// Only the ends are trimmed: the blank after the comma stays. The number goes out with its
	// hyphens, as it was given.
	QTest::newRow("a new note, trimmed") << "" << "514-555-0100" << "  Jean, plumber " << true << "Jean, plumber";
	QTest::newRow("a changed note") << "plumber" << "5145550100" << "plumber, Monday" << true << "plumber, Monday";
}

void TestMemos::setMemoNote()
{
	QFETCH(QString, kept);
	QFETCH(QString, number);
	QFETCH(QString, text);
	QFETCH(bool, sent);
	QFETCH(QString, sentText);

	setMemos({}, kept.isEmpty() ? QJsonArray() : QJsonArray{note("5145550100", kept)});
	// Commands sent while the memos were set up must not count as the work of setMemoNote().
	CoreDouble::clearCommands();
	bridge_->setMemoNote(number, text);
	QCOMPARE(countOf("memo.note"), sent ? 1 : 0);
	if (sent)
		QCOMPARE(argsOf("memo.note"), (QJsonObject{{"number", number}, {"text", sentText}}));
}

void TestMemos::playStopAndVoices()
{
	QSignalSpy playing(bridge_.get(), &CoreBridge::memoPlayingChanged);
	QSignalSpy notices(bridge_.get(), &CoreBridge::notice);
	QCOMPARE(bridge_->memoVoices(), QString("both"));
	QCOMPARE(bridge_->memoPlaying(), QString());

	/* The voices change at the request; what plays, at the core's word. */
	bridge_->playMemo("m1", "them");
	QCOMPARE(bridge_->memoVoices(), QString("them"));
	// This first signal is for the change of voices, since nothing is playing yet.
	QCOMPARE(playing.count(), 1);
	QCOMPARE(argsOf("memo.play"), (QJsonObject{{"clip", "m1"}, {"voices", "them"}}));
	// An accepted request is not yet playback. memoPlaying() stays empty until the "memo.playback"
	// event reports "playing".
	CoreDouble::answer("memo.play", {{"ok", true}, {"data", QJsonObject{{"duration_ms", 8000}}}});
	QCOMPARE(bridge_->memoPlaying(), QString());
	deliver("memo.playback", {{"clip", "m1"}, {"state", "playing"}});
	QCOMPARE(bridge_->memoPlaying(), QString("m1"));
	QCOMPARE(playing.count(), 2);

	bridge_->stopMemo();
	// The stop names no clip. As with the start, the property is checked after the core has
	// reported "stopped".
	QCOMPARE(argsOf("memo.stop"), QJsonObject());
	QCOMPARE(countOf("memo.stop"), 1);
	deliver("memo.playback", {{"clip", "m1"}, {"state", "stopped"}});
	QCOMPARE(bridge_->memoPlaying(), QString());

	/* No voices given: both, and kept so. */
	bridge_->playMemo("m2", "");
	QCOMPARE(bridge_->memoVoices(), QString("both"));
	QCOMPARE(argsOf("memo.play"), (QJsonObject{{"clip", "m2"}, {"voices", "both"}}));
	deliver("memo.playback", {{"clip", "m2"}, {"state", "playing"}});
	QCOMPARE(bridge_->memoPlaying(), QString("m2"));
	// The state "done" must clear the playing clip just as "stopped" does.
	deliver("memo.playback", {{"clip", "m2"}, {"state", "done"}});
	QCOMPARE(bridge_->memoPlaying(), QString());
	// Three signals for each clip: the voices change to "them", m1 plays, m1 stops; the voices
	// change back to "both", m2 plays, m2 is done.
	QCOMPARE(playing.count(), 6);
	QCOMPARE(noticesOf(notices), QStringList());
}

void TestMemos::refusedPlayIsTold_data()
{
	QTest::addColumn<QString>("error");
	QTest::addColumn<QString>("language");
	QTest::addColumn<QString>("text");

	// Three different errors lead to one text. The core's own message, "no" in this test, must not
	// reach the user.
	QTest::newRow("unknown clip") << "not_found" << "en" << "This recording can't be played.";
	QTest::newRow("damaged file") << "bad_file" << "en" << "This recording can't be played.";
	QTest::newRow("no sound output") << "device_error" << "en" << "This recording can't be played.";
	QTest::newRow("in French") << "bad_file" << "fr" << "Cet enregistrement ne peut pas être lu.";
}

void TestMemos::refusedPlayIsTold()
{
	QFETCH(QString, error);
	QFETCH(QString, language);
	QFETCH(QString, text);

	// The language has to be set before the refusal arrives, as the notice is given in the
	// language of that moment.
	bridge_->setLanguageMode(language);
	QSignalSpy notices(bridge_.get(), &CoreBridge::notice);
	bridge_->playMemo("m1", "me");
	CoreDouble::answer("memo.play", {{"ok", false}, {"error", error}, {"message", "no"}});
	QCOMPARE(noticesOf(notices), QStringList{text});
	// A refused play does not undo the choice of voices: "me" stays, though nothing plays.
	QCOMPARE(bridge_->memoVoices(), QString("me"));
	QCOMPARE(bridge_->memoPlaying(), QString());
}

void TestMemos::deleteMemo()
{
	// Two clips of one number, so that once m2 is deleted there is an older one to fall back on.
	setMemos({memoClip("m1", "c1", "5145550100", 100), memoClip("m2", "c2", "5145550100", 200)});
	QCOMPARE(bridge_->memoClipFor("5145550100").value("id").toString(), QString("m2"));
	CoreDouble::clearCommands();
	bridge_->deleteMemo("m2");
	QCOMPARE(argsOf("memo.delete"), (QJsonObject{{"clip", "m2"}}));
	/* The core stops its playback, deletes it and announces the change. */
	deliver("memo.playback", {{"clip", "m2"}, {"state", "stopped"}});
	// The list without m2 arrives as the core would send it after the deletion, and m1 becomes the
	// clip of the number.
	setMemos({memoClip("m1", "c1", "5145550100", 100)});
	QCOMPARE(bridge_->memoClipFor("5145550100").value("id").toString(), QString("m1"));
}

void TestMemos::memoToSave_data()
{
	QTest::addColumn<QJsonArray>("rows");
	QTest::addColumn<QJsonArray>("clips");
	QTest::addColumn<QJsonArray>("notes");
	QTest::addColumn<QStringList>("dismissed");
	QTest::addColumn<QStringList>("offered");

	// A missed call without any talk is no reason by itself to offer its number.
	const QJsonObject missed{{"missed", true}, {"duration", 0}};
	// Of the five rows only 4 is left out. Row 5 is marked missed as well, but its 5 seconds of
	// talk outweigh the mark.
	QTest::newRow("answered, unanswered outgoing, declined; not missed")
		<< QJsonArray{historyRow("1", "5145550101"),
			      historyRow("2", "5145550102", {{"dir", "out"}, {"duration", 0}}),
			      historyRow("3", "5145550103", {{"declined", true}, {"duration", 0}}),
			      historyRow("4", "5145550104", missed),
			      /* The service's word: missed, yet talked. */
			      historyRow("5", "5145550105", {{"missed", true}, {"duration", 5}})}
		<< QJsonArray() << QJsonArray() << QStringList()
		<< QStringList{"5145550101", "5145550102", "5145550103", "5145550105"};
	// Neither row counts by itself, so the numbers come from the clip and the note. That is why
	// the first is offered with the clip's hyphens and not as the row has it.
	QTest::newRow("a missed call with a clip or a note")
		<< QJsonArray{historyRow("4", "5145550104", missed), historyRow("5", "5145550105", missed)}
		<< QJsonArray{memoClip("m4", "c4", "514-555-0104", 100)}
		<< QJsonArray{note("5145550105", "plumber")} << QStringList()
		<< QStringList{"514-555-0104", "5145550105"};
	// 5145550100 is a contact in every form, while 204 and 2042 are too short to be unknown
	// callers. A clip or a note changes neither.
	QTest::newRow("known numbers and extensions are never offered")
		<< QJsonArray{historyRow("1", "5145550100"), historyRow("2", "204")}
		<< QJsonArray{memoClip("m1", "c1", "+1 514 555 0100", 100)}
		<< QJsonArray{note("2042", "desk")} << QStringList() << QStringList();
	// Row 1 is missed and therefore skipped, so the form "416-555-0199" of row 2 is the first to
	// qualify. Row 3, the clip and the note have the same key and add nothing.
	QTest::newRow("once, in the form of its first appearance")
		<< QJsonArray{historyRow("1", "4165550199", missed), historyRow("2", "416-555-0199"),
			      historyRow("3", "4165550199")}
		<< QJsonArray{memoClip("m1", "c1", "+1 416 555 0199", 100)}
		<< QJsonArray{note("(416) 555-0199", "plumber")} << QStringList() << QStringList{"416-555-0199"};
	// One dismissal has to hold back the number from all three sources: the history row, the clip
	// and the note each spell it differently.
	QTest::newRow("dismissed with +1 and blanks, in any other form")
		<< QJsonArray{historyRow("1", "514-555-0101"), historyRow("2", "5145550102")}
		<< QJsonArray{memoClip("m1", "c1", "5145550101", 100)}
		<< QJsonArray{note("514.555.0101", "plumber")} << QStringList{"+1 514 555 0101"}
		<< QStringList{"5145550102"};
	// Clips are given as 100 then 200 and come out newest first, 0107 before 0108. Notes are given
	// as 0106 then 0105 and come out by number.
	QTest::newRow("order: history, clips newest first, notes by number")
		<< QJsonArray{historyRow("1", "5145550109")}
		<< QJsonArray{memoClip("old", "c1", "5145550108", 100), memoClip("new", "c2", "5145550107", 200)}
		<< QJsonArray{note("5145550106", "b"), note("5145550105", "a")} << QStringList()
		<< QStringList{"5145550109", "5145550107", "5145550108", "5145550105", "5145550106"};
}

void TestMemos::memoToSave()
{
	QFETCH(QJsonArray, rows);
	QFETCH(QJsonArray, clips);
	QFETCH(QJsonArray, notes);
	QFETCH(QStringList, dismissed);
	QFETCH(QStringList, offered);

	setContacts({contactRecord("c1", "Élise Tremblay", {"5145550100"})});
	setCallLog(rows);
	setMemos(clips, notes);
	// The dismissals come after the lists are loaded, so each has to take effect on numbers
	// already there.
	for (const QString &d : dismissed)
		bridge_->memoDismiss(d);
	QCOMPARE(bridge_->memoToSave(), offered);
}

void TestMemos::endedCallIsOffered()
{
	/* The local history, shown while the service keeps no call log. */
	callState("c1", "established", {{"peer", "sip:5145550101@127.0.0.1"}});
	callState("c1", "ended", {{"peer", "sip:5145550101@127.0.0.1"}});
	// c2 ends without having been established. It leaves a row, hence the count of 2, but its
	// number is not offered.
	callState("c2", "ended", {{"peer", "sip:5145550102@127.0.0.1"}});
	QCOMPARE(bridge_->history()->count(), 2);
	QCOMPARE(bridge_->memoToSave(), QStringList{"5145550101"});
}

void TestMemos::dismissedStayDismissedAfterRestart()
{
	setCallLog({historyRow("1", "5145550101"), historyRow("2", "5145550102")});
	QSignalSpy changed(bridge_.get(), &CoreBridge::memoChanged);
	bridge_->memoDismiss("+1 514 555 0101");
	// A dismissal changes what memoToSave() answers, so the screens must be told to ask again.
	QCOMPARE(changed.count(), 1);
	bridge_->memoDismiss("5145550102");
	// The repeat is deliberate: the stored list is checked for it at the end.
	bridge_->memoDismiss("5145550102");
	QCOMPARE(bridge_->memoToSave(), QStringList());

	// The new rows spell the two dismissed numbers in other ways, so they must be matched by key
	// after the restart as well. The third number was not dismissed and shows that the offers
	// still work.
	restartWithHistory({historyRow("a:1", "514-555-0101"), historyRow("b:1", "(514) 555-0102"),
			    historyRow("c:1", "5145550103")});
	QCOMPARE(bridge_->memoToSave(), QStringList{"5145550103"});
	/* Appended as given, repeats included: the list only grows. */
	QCOMPARE(bridge_->pref("memo/dismissed").toStringList(),
		 (QStringList{"+1 514 555 0101", "5145550102", "5145550102"}));
}

void TestMemos::captureWhenEstablished_data()
{
	QTest::addColumn<bool>("allowed");
	QTest::addColumn<bool>("record");
	QTest::addColumn<QJsonObject>("call");
	QTest::addColumn<bool>("captured");

	const QJsonObject unknownCaller{{"peer", "sip:5145550199@127.0.0.1"}};
	QTest::newRow("an unknown caller") << true << true << unknownCaller << true;
	// A call made to an unknown number is recorded like one received, so the direction alone rules
	// nothing out.
	QTest::newRow("an unknown number called") << true << true
		<< QJsonObject{{"peer", "sip:+15145550199@127.0.0.1"}, {"dir", "out"}} << true;
	QTest::newRow("memos not allowed") << false << true << unknownCaller << false;
	QTest::newRow("recording switched off") << true << false << unknownCaller << false;
	QTest::newRow("a contact") << true << true << QJsonObject{{"peer", "sip:5145550100@127.0.0.1"}} << false;
	QTest::newRow("an extension") << true << true << QJsonObject{{"peer", "sip:204@127.0.0.1"}} << false;
	// The number is the one from the first row, and the second row shows that outgoing calls are
	// captured. What is left to stop this one is the peer name "Voice Mail".
	QTest::newRow("the voicemail") << true << true
		<< QJsonObject{{"peer", "sip:5145550199@127.0.0.1"}, {"dir", "out"}, {"peer_name", "Voice Mail"}}
		<< false;
}

void TestMemos::captureWhenEstablished()
{
	QFETCH(bool, allowed);
	QFETCH(bool, record);
	QFETCH(QJsonObject, call);
	QFETCH(bool, captured);

	// Contacts and settings must be in place before the call, because the bridge decides at
	// "established" whether to record.
	setContacts({contactRecord("c1", "Élise Tremblay", {"5145550100"})});
	recordingOn(allowed, record);
	callState("c1", "incoming", call);
	// From here on the count covers what the bridge sends in response to "established".
	CoreDouble::clearCommands();
	callState("c1", "established", call);
	QCOMPARE(countOf("memo.capture"), captured ? 1 : 0);
	if (captured)
		QCOMPARE(argsOf("memo.capture"),
			 (QJsonObject{{"call", "c1"}, {"number", call.value("peer").toString().mid(4).section('@', 0, 0)}}));
	/* Established again (after a hold, say): no second capture. */
	callState("c1", "established", call);
	// The commands were not cleared in between, so the total has to stay at 1 and not reach 2.
	QCOMPARE(countOf("memo.capture"), captured ? 1 : 0);
}

QTEST_MAIN(TestMemos)
#include "tst_memos.moc"
