// Writing in the open conversation alone over a fake link, with real files:
// chat and text sends with their arguments and limits, pictures made ready
// for an MMS before "sms.send", refusals told and the message given back to
// the draft, a text that failed after the core took it sent again from the
// thread (and only from there), edits and deletions, and the files that
// may be attached.
#include "composer.h"
#include "message_areas.h"
#include "picturefiles.h"

#include <QImageReader>
#include <QJsonArray>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

namespace {

// The areas are the base, so they are built before the composer that refers to them and destroyed
// after it. Each test makes its own Page and shares no folder, link or draft with another.
struct Page : MessageAreas {
	Composer composer{link, conversations};

	// The chat is brought up first: the list is asked for, then answered with the user's own
	// extension, a second one that is also theirs, and chat switched on. With that a bare "201"
	// opens as "ext:acme/201".
	Page()
	{
		conversations.refreshChat();
		link.answer("chat.list", {{"me", "ext:acme/200"},
					  {"mine", QJsonArray{"ext:acme/200", "ext:acme/300"}},
					  {"enabled", true}});
	}
	// The file has real bytes, so its size counts against the limits, but it is no picture
	// whatever its name says.
	QString file(const QString &name, qint64 bytes)
	{
		return picturefiles::fileIn(dir.path(), name, QByteArray(bytes, 'x'));
	}
};

} // namespace

// The tests share one pattern: act on the composer, look at the commands that reached the fake
// link, then play the core's part with answer() for a reply, with an error code for a refusal, or
// speak() for a later event. What the user would see is checked through the notices and the draft.
class TestComposer : public QObject
{
	Q_OBJECT

private slots:
	// Moves Qt's standard folders to test locations, away from the user's own data.
	void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
	void chatArguments();
	void chatLimits_data();
	void chatLimits();
	void refusedSendsAreGivenBack();
	void laterFailureGivesTheTextBack();
	void coreStoppedKeepsTheText();
	void sendNotTakenInTimeIsGivenBack();
	void smsWithPicturesReencoded();
	void failedTextIsSentAgainFromTheThread();
	void smsRefusals_data();
	void smsRefusals();
	void editAndDelete();
	void attachableFilesRememberTheFolder();
	void badFileNamesAndContents();
};

void TestComposer::chatArguments()
{
	Page p;
	p.conversations.openChatWith("201");
	const QString pic = p.file("a.png", 10);
	// The blanks round the text are cut, and the folder and the web link are dropped without a
	// notice: one file is left of the three entries.
	p.composer.send("  hello  ", {QUrl::fromLocalFile(pic), p.dir.path(), "https://x.example/a"});
	QJsonObject args = p.link.lastArgs("chat.send");
	QCOMPARE(args.value("to").toString(), QStringLiteral("ext:acme/201"));
	QCOMPARE(args.value("body").toString(), QStringLiteral("hello"));
	QCOMPARE(args.value("files").toArray().size(), 1);
	QVERIFY(!args.contains("from"));

	// Choosing the second extension as filter is what adds "from"; without a filter the argument
	// is left out altogether, as checked just above.
	p.conversations.setFilter("ext:acme/300");
	p.conversations.openChatWith("202");
	// A file alone is enough for a message, and the body is then empty.
	p.composer.send("", {pic});
	args = p.link.lastArgs("chat.send");
	QCOMPARE(args.value("to").toString(), QStringLiteral("ext:acme/202"));
	QCOMPARE(args.value("from").toString(), QStringLiteral("ext:acme/300"));
	QCOMPARE(args.value("body").toString(), QString());

	// Counted instead of looked up, because the earlier sends are still in the list: a blank text
	// without files must add nothing.
	const int sent = p.link.sentNames().count("chat.send");
	p.composer.send("   ", {});
	QCOMPARE(p.link.sentNames().count("chat.send"), sent);
}

// bigBytes is the size of the first file only, with 0 for no large one. The second row breaks both
// limits and expects the size notice, so sizes are judged before the count.
void TestComposer::chatLimits_data()
{
	QTest::addColumn<int>("files");
	QTest::addColumn<qint64>("bigBytes");
	QTest::addColumn<QString>("notice");
	QTest::newRow("eleven files") << 11 << qint64(0) << "At most 10 files per message.";
	QTest::newRow("one byte over") << 11 << qint64(10485761) << "A file is larger than 10 MB.";
	QTest::newRow("exactly 10 MB") << 1 << qint64(10485760) << "";
}

void TestComposer::chatLimits()
{
	QFETCH(int, files);
	QFETCH(qint64, bigBytes);
	QFETCH(QString, notice);
	Page p;
	p.conversations.openChatWith("201");
	QVariantList list;
	for (int i = 0; i < files; ++i)
		list.append(p.file(QStringLiteral("f%1.bin").arg(i), i == 0 && bigBytes ? bigBytes : 1024));
	p.composer.send("x", list);
	// A refusal is made before anything reaches the core: either the command goes out or the
	// notice appears, not both.
	QCOMPARE(p.link.sentNames().contains("chat.send"), notice.isEmpty());
	QCOMPARE(p.link.notices(), notice.isEmpty() ? QStringList() : QStringList{notice});
	// The refused files are all kept in the draft, so that the user can take some out and try
	// again.
	if (!notice.isEmpty())
		QCOMPARE(p.composer.draft().value("files").toStringList().size(), files);
}

// Words typed while the core was deciding must survive the refusal: the refused text comes back
// above them, on lines of its own.
void TestComposer::refusedSendsAreGivenBack()
{
	Page p;
	p.conversations.openChatWith("201");
	// Long and outside Latin, with an emoji of two UTF-16 units added below, to show that nothing
	// is shortened or broken on the way back.
	const QString longText(100000, QChar(u'\u05d0'));
	p.composer.setDraft("", {});
	p.composer.send(longText + QStringLiteral(" 😀"), {});
	// Set up after the send, so it counts only what follows: typing the new words and getting the
	// old ones back make one signal together.
	QSignalSpy given(&p.composer, &Composer::draftChanged);
	p.composer.setDraft("new words", {});
	QVERIFY(p.link.answer("chat.send", {}, "invalid"));
	QCOMPARE(p.link.notices(), QStringList{"Message not sent."});
	QCOMPARE(given.count(), 1);
	QCOMPARE(p.composer.draft().value("text").toString(),
		 longText + QStringLiteral(" 😀\nnew words"));
	/* The draft outlives the objects: it is in the preferences. */
	QCOMPARE(p.link.prefs().value("messages/draft").toString().size(), longText.size() + 13);
}

// The core accepts the message and reports its failure later. That event brings only the id, so
// the text has to come from what the composer kept under "m1" after the answer.
void TestComposer::laterFailureGivesTheTextBack()
{
	Page p;
	p.conversations.openChatWith("201");
	p.composer.send("lost?", {});
	QVERIFY(p.link.answer("chat.send", {{"id", "m1"}, {"conversation", "c1"}}));
	QVERIFY(p.link.sentNames().contains("chat.messages"));
	QVERIFY(p.link.speak({{"ev", "chat.failed"}, {"id", "m1"}, {"op", "send"}, {"code", "chat_off"}}));
	QCOMPARE(p.link.notices(), QStringList{"Message not sent: chat is off for this extension."});
	QCOMPARE(p.composer.draft().value("text").toString(), QStringLiteral("lost?"));
}

/* A send the core gave up on (the service did not take it in time) is
 * told; its text and files come back to the draft, also when it was sent
 * before a restart (the core says what it held). */
void TestComposer::sendNotTakenInTimeIsGivenBack()
{
	Page p;
	p.conversations.openChatWith("201");
	p.composer.send("mine", {});
	QVERIFY(p.link.answer("chat.send", {{"id", "m1"}, {"conversation", "c1"}}));
	const QString photo = p.file("p.png", 10);
	// The composer still holds this message and the event brings its body as well; the draft must
	// get the text once, not twice.
	QVERIFY(p.link.speak({{"ev", "chat.failed"}, {"id", "m1"}, {"op", "send"}, {"code", "not_connected"},
			      {"body", "mine"}}));
	QCOMPARE(p.composer.draft().value("text").toString(), QStringLiteral("mine"));
	// Emptied so that the next check sees only what the second event brings back.
	p.composer.setDraft("", {});
	// This run never sent "m0", so the body and files in the event are the only source for the
	// draft.
	QVERIFY(p.link.speak({{"ev", "chat.failed"}, {"id", "m0"}, {"op", "send"}, {"code", "not_connected"},
			      {"body", "from before"}, {"files", QJsonArray{QJsonObject{{"path", photo}}}}}));
	QCOMPARE(p.link.notices(), QStringList(2, "Message not sent: the service can't be reached."));
	QCOMPARE(p.composer.draft().value("text").toString(), QStringLiteral("from before"));
	// Files come in as paths and are kept in the draft as URL text.
	QCOMPARE(p.composer.draft().value("files").toStringList(), QStringList{QUrl::fromLocalFile(photo).toString()});
}

void TestComposer::coreStoppedKeepsTheText()
{
	Page p;
	p.conversations.openChatWith("201");
	// With the core stopped there is no answer to wait for: the notice and the draft must be there
	// as soon as send() returns.
	p.link.setRunning(false);
	p.composer.send("still here", {});
	QCOMPARE(p.link.notices(), QStringList{"Message not sent."});
	QCOMPARE(p.composer.draft().value("text").toString(), QStringLiteral("still here"));
	p.conversations.openSmsWith("5145550199", {});
	p.composer.send("and here", {});
	QCOMPARE(p.link.notices().last(), QStringLiteral("Text message not sent."));
	// The text given back goes above what the draft already held, so the newer one comes first.
	// The draft is shared: it moved along from the chat to the text conversation.
	QCOMPARE(p.composer.draft().value("text").toString(), QStringLiteral("and here\nstill here"));
}

void TestComposer::smsWithPicturesReencoded()
{
	Page p;
	// Text messaging is reported as enabled, with an empty list, before the conversation is
	// opened.
	p.texts.refresh();
	p.link.answer("sms.state", {{"enabled", true}});
	p.link.answer("sms.list", {{"conversations", QJsonArray{}}});
	p.conversations.openSmsWith("5145550199", "15550100");
	// Large in pixels and grainy at a high quality, so the file is heavy and has to be made
	// smaller before it can go.
	const QString big = picturefiles::fileIn(p.dir.path(), "big.jpg",
						 picturefiles::jpeg(picturefiles::photo({4000, 3000}, 40), 95));
	const QString small = picturefiles::fileIn(p.dir.path(), "small.png",
						   picturefiles::png(picturefiles::photo({100, 80}, 0)));
	QSignalSpy preparing(&p.composer, &Composer::preparingChanged);
	p.composer.send("look", {QUrl::fromLocalFile(big), small});
	// Pictures are made ready in the background and the command leaves only afterwards, hence the
	// wait instead of a direct check.
	QTRY_VERIFY_WITH_TIMEOUT(p.link.sentNames().contains("sms.send"), 60000);
	// Once when the preparation starts and once when it ends.
	QCOMPARE(preparing.count(), 2);
	const QJsonObject args = p.link.lastArgs("sms.send");
	// The ten digits typed have gained the country code 1.
	QCOMPARE(args.value("to").toString(), QStringLiteral("15145550199"));
	QCOMPARE(args.value("from").toString(), QStringLiteral("15550100"));
	const QJsonArray files = args.value("files").toArray();
	QCOMPARE(files.size(), 2);
	const QString made = files[0].toObject().value("path").toString();
	QVERIFY(made != big);
	// The longer side comes down to 1280 and the shape is kept: 3000 * 1280 / 4000 = 960.
	QCOMPARE(QImageReader(made).size(), QSize(1280, 960));
	// A picture that is small already goes from its own path, without a copy.
	QCOMPARE(files[1].toObject().value("path").toString(), small);

	QVERIFY(p.link.answer("sms.send", {{"id", "s1"}, {"conversation", "sms:15550100/15145550199"}}));
	// The answer names the conversation, and the open one changes to it from the temporary one for
	// a new number.
	QCOMPARE(p.conversations.open(), QStringLiteral("sms:15550100/15145550199"));
	/* It stays in the thread, "Not sent", to be sent again from there:
	 * the field is not given a second copy. */
	QVERIFY(p.link.speak({{"ev", "sms.failed"}, {"id", "s1"}, {"code", "media_rejected"}}));
	QCOMPARE(p.link.notices(), QStringList{"The carrier refused these files."});
	QCOMPARE(p.composer.draft().value("text").toString(), QString());
	QCOMPARE(p.composer.draft().value("files").toStringList(), QStringList());
}

/* A text the core took and could not send: "Send again" sends its words
 * and files as they were, from the same number to the same person, once
 * however often it is asked while the core decides; taken, the failed copy
 * leaves the thread for good (also when the core lists it again, and after
 * a restart); refused, it stays, and nothing goes to the field. */
void TestComposer::failedTextIsSentAgainFromTheThread()
{
	Page p;
	const QString conversation = QStringLiteral("sms:15550100/15145550199");
	const QString photo = picturefiles::fileIn(p.dir.path(), "p.png",
						   picturefiles::png(picturefiles::photo({100, 80}, 0)));
	const QJsonArray listed{
		QJsonObject{{"id", "in1"}, {"out", false}, {"body", "Send me the part"}, {"created_at", 1700000000}},
		QJsonObject{{"id", "s1"}, {"out", true}, {"body", "Here"}, {"status", "failed"},
			    {"created_at", 1700000060},
			    {"attachments", QJsonArray{QJsonObject{{"name", "p.png"}, {"type", "image/png"},
								   {"size", 10}, {"path", photo}}}}}};
	// The list always holds the failed message, as the core keeps it. When it is missing from the
	// thread later, it was left out on this side.
	const auto listMessages = [&] {
		return p.link.answer("sms.messages", {{"messages", listed}});
	};
	p.conversations.openChat(conversation);
	QVERIFY(listMessages());
	QCOMPARE(p.conversations.messages()->count(), 2);

	/* Refused: told, still there, the field left alone. */
	p.composer.setDraft("typing", {});
	p.composer.resend("s1");
	QTRY_VERIFY_WITH_TIMEOUT(p.link.sentNames().contains("sms.send"), 60000);
	QVERIFY(p.link.answer("sms.send", {}, "not_connected"));
	QCOMPARE(p.link.notices(), QStringList{"Text message not sent: the service can't be reached."});
	QCOMPARE(p.conversations.messages()->count(), 2);
	QCOMPARE(p.composer.draft().value("text").toString(), QStringLiteral("typing"));

	/* Asked twice while the core decides: one send. */
	p.composer.resend("s1");
	p.composer.resend("s1");
	// Two in all: the refused attempt above and a single one for both calls.
	QTRY_COMPARE_WITH_TIMEOUT(p.link.sentNames().count("sms.send"), 2, 60000);
	// Gives an unwanted further send time to show up; the wait above ends as soon as the second
	// one is there.
	QTest::qWait(50);
	QCOMPARE(p.link.sentNames().count("sms.send"), 2);
	const QJsonObject args = p.link.lastArgs("sms.send");
	QCOMPARE(args.value("body").toString(), QStringLiteral("Here"));
	QCOMPARE(args.value("to").toString(), QStringLiteral("15145550199"));
	QCOMPARE(args.value("from").toString(), QStringLiteral("15550100"));
	QCOMPARE(args.value("files").toArray(), (QJsonArray{QJsonObject{{"path", photo}}}));
	QVERIFY(p.link.answer("sms.send", {{"id", "s2"}, {"conversation", conversation}}));
	QCOMPARE(p.conversations.messages()->indexOf("s1"), -1);
	// The id goes into the preferences, which is how the message stays out when the list arrives
	// again.
	QCOMPARE(p.link.prefs().value("messages/resent").toStringList(), QStringList{"s1"});
	QVERIFY(listMessages());
	QCOMPARE(p.conversations.messages()->count(), 1);
	QCOMPARE(p.composer.draft().value("text").toString(), QStringLiteral("typing"));

	/* Only a failed text of an open text conversation is sent again. */
	const int sends = p.link.sentNames().count("sms.send");
	// The first is a received message and the second is no message at all; neither may send.
	p.composer.resend("in1");
	p.composer.resend("nothing");
	QTest::qWait(50);
	QCOMPARE(p.link.sentNames().count("sms.send"), sends);

	/* The next run still leaves it out. */
	Conversations again(p.link, p.contacts, p.texts, p.history);
	again.openChat(conversation);
	QVERIFY(listMessages());
	QCOMPARE(again.messages()->count(), 1);
}

// Each row pairs an error code of the core with the words shown. The last one has no words of its
// own and gets the general notice.
void TestComposer::smsRefusals_data()
{
	QTest::addColumn<QString>("error");
	QTest::addColumn<QString>("notice");
	QTest::newRow("signed out") << "signed_out" << "Sign in to your Sulvan account to send text messages.";
	QTest::newRow("six pictures") << "too_large" << "A text message carries 5 files at most, 10 MB in all.";
	QTest::newRow("not allowed") << "not_allowed" << "This number can't send text messages.";
	QTest::newRow("kind") << "unsupported_type"
			      << "A text message can carry pictures, videos, sound, PDF and contact cards.";
	QTest::newRow("service down") << "not_connected" << "Text message not sent: the service can't be reached.";
	QTest::newRow("other") << "invalid" << "Text message not sent.";
}

void TestComposer::smsRefusals()
{
	QFETCH(QString, error);
	QFETCH(QString, notice);
	Page p;
	p.conversations.openSmsWith("5145550199", {});
	// The same plain text for each row: the notice follows from the code alone, even where it
	// speaks of files.
	p.composer.send("hi", {});
	QVERIFY(p.link.answer("sms.send", {}, error));
	QCOMPARE(p.link.notices(), QStringList{notice});
	// Without an answer that names a conversation the temporary one stays open, with the number in
	// its full form, so a second try goes to the same person.
	QCOMPARE(p.conversations.open(), QStringLiteral("smsnew:15145550199"));
	QCOMPARE(p.composer.draft().value("text").toString(), QStringLiteral("hi"));
}

// A new text is trimmed as in a send, and a blank one isn't sent, so an edit can't empty a
// message.
void TestComposer::editAndDelete()
{
	Page p;
	p.composer.edit("m1", "  ");
	QVERIFY(!p.link.sentNames().contains("chat.edit"));
	p.composer.edit("m1", " new ");
	QCOMPARE(p.link.lastArgs("chat.edit"), (QJsonObject{{"message", "m1"}, {"body", "new"}}));
	p.composer.remove("m1");
	QCOMPARE(p.link.lastArgs("chat.delete"), (QJsonObject{{"message", "m1"}}));
	/* Someone else's message: the core refuses, nothing is shown. */
	QVERIFY(p.link.answer("chat.edit", {}, "not_found"));
	QVERIFY(p.link.notices().isEmpty());
}

// Only the regular file is kept, and its folder is written to the preferences, where
// attachFolder() finds it for the next time the picker opens.
void TestComposer::attachableFilesRememberTheFolder()
{
	Page p;
	const QString a = p.file("a.txt", 3);
	const QStringList kept = p.composer.attachableFiles(
		{QUrl::fromLocalFile(p.dir.path()).toString(), "https://x.example/a",
		 QUrl::fromLocalFile(a).toString()});
	QCOMPARE(kept, QStringList{QUrl::fromLocalFile(a).toString()});
	QCOMPARE(p.link.prefs().value("ui/attach_folder").toString(), p.dir.path());
	QCOMPARE(p.composer.attachFolder(), QUrl::fromLocalFile(p.dir.path()));
}

void TestComposer::badFileNamesAndContents()
{
	Page p;
	p.texts.refresh();
	p.link.answer("sms.state", {{"enabled", true}});
	p.link.answer("sms.list", {{"conversations", QJsonArray{}}});
	p.conversations.openSmsWith("5145550199", {});
	const QString fake = p.file("not-a-picture.jpg", 2000);
	// A third of a real JPEG: its header is whole, so it passes for a picture, but decoding runs
	// out of data.
	QByteArray truncated = picturefiles::jpeg(picturefiles::photo({2000, 1500}, 30), 90);
	truncated.truncate(truncated.size() / 3);
	const QString cut = picturefiles::fileIn(p.dir.path(), "cut.jpg", truncated);
	// 204 characters with the suffix, long but within the usual limit of 255, so it must be kept.
	const QString longName = p.file(QString(200, QLatin1Char('n')) + ".png", 10);
	p.composer.send("odd", {fake, cut, longName, p.dir.path() + "/../x\r\n.png", "/"});
	QTRY_VERIFY_WITH_TIMEOUT(p.link.sentNames().contains("sms.send"), 60000);
	const QJsonArray files = p.link.lastArgs("sms.send").value("files").toArray();
	// The three real files go out, broken as they are; the path with a line break and the root
	// folder are dropped.
	QCOMPARE(files.size(), 3);
	// What can't be decoded is sent from its own path instead of holding up the message.
	QCOMPARE(files[0].toObject().value("path").toString(), fake);
	QVERIFY(p.link.answer("sms.send", {{"id", "s2"}, {"conversation", "sms:1/15145550199"}}));
	QCOMPARE(p.conversations.open(), QStringLiteral("sms:1/15145550199"));
}

QTEST_MAIN(TestComposer)
#include "tst_composer.moc"
