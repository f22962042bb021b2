// The messages page offscreen over the real bridge on the scripted core:
// the empty list and its texts, conversations listed and opened, the
// search sent once after typing pauses, the thread with the user's own
// messages, the composer's send and the send-as question, the times of
// the list and the thread moving on with the clock, and how the page looks
// (written as pictures for the eye).
#include "core_double.h"
#include "picturefiles.h"
#include "screen_test.h"
#include "shifted_wallclock.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

// Builds a direct conversation as the core lists it, with the peer as its one listed member and a
// last message from the other side. The member's read_seq of 2 is what lets a message of the
// user's own with seq 2 read "Seen" in the thread.
QJsonObject chatConv(const QString &id, const QString &peer, double at, int unread,
		     const QString &body)
{
	return {{"id", id}, {"kind", "direct"}, {"peer", peer}, {"last_at", at},
		{"unread", unread}, {"last", QJsonObject{{"body", body}, {"mine", false}}},
		{"members", QJsonArray{QJsonObject{{"address", peer}, {"read_seq", 2}}}}};
}

// Replaces the whole chat list: the change event goes out first, then the list request is
// answered. The "me" address makes the user extension 200 of acme, which is why a bare extension
// typed by the user becomes an "ext:acme/" address. Conversations left out of convs are gone from
// the answer.
void chatList(const QJsonArray &convs)
{
	deliver("chat.changed");
	CoreDouble::answer("chat.list", {{"ok", true},
					 {"data", QJsonObject{{"conversations", convs},
							      {"me", "ext:acme/200"},
							      {"enabled", true},
							      {"files", true}}}});
}

// Replaces the state and the list of the texts, in that order after the change event. With enabled
// false the mailboxes are empty too. With true there is one number that can send and has no label,
// so the page has to name it by its digits: 15145550100 reads "(514) 555-0100" in the composer.
void texts(bool enabled, const QJsonArray &convs = {})
{
	deliver("sms.changed");
	const QJsonArray boxes{QJsonObject{{"did", "15145550100"}, {"can_send", true}, {"label", ""}}};
	CoreDouble::answer("sms.state", {{"ok", true},
					 {"data", QJsonObject{{"enabled", enabled},
							      {"mailboxes", enabled ? boxes : QJsonArray()}}}});
	CoreDouble::answer("sms.list", {{"ok", true}, {"data", QJsonObject{{"conversations", convs}}}});
}

} // namespace

// Drives the messages page through the real bridge while a scripted core stands behind it. A test
// shows the page, feeds it with chatList, texts, or single events and answers, then acts by mouse,
// keys or bridge calls, and checks both the items drawn and the commands that reached the core. A
// command has to be sent before its answer is given, so the order of acting and answering matters
// in every slot. Changes that settle over the event loop are awaited with the QTRY macros, while
// plain comparisons check what must hold at once.
class TestMessagesPage : public ScreenTest
{
	Q_OBJECT

private slots:
	void emptyList();
	void listOpenAndThread();
	void timesMoveOnWithTheClock();
	void searchWaitsForThePause();
	void foundTextInTheMiddle();
	void threadFollowsOnlyAtTheBottom();
	void snippetMarks_data();
	void snippetMarks();
	void sendAsAndComposer();
	void frenchDarkAndSmall();
	void languageChangeInTheNextFrame();
	void editOwnMessage();
	void keyboardReachesEveryAction();
	void foundTextWithoutATime();
	void picturesDecodedSmallAndStrangersOnAClick();
	void numbersThatCantBeReachedAreNamed();
	void partnersSearchAndEnter();
	void newConversationFromTheField_data();
	void newConversationFromTheField();
	void sendAsTitles();
	void linkOptionsStartFromTheLastMode();
	void myLinksTexts();
	void deletedWithTheMouseLeavesNoFocusMark();
	void searchThatCouldNotRunSaysSo_data();
	void searchThatCouldNotRunSaysSo();
	void numberReadsWholeBesideItsTime_data();
	void numberReadsWholeBesideItsTime();
	void signedOutByTheServiceSaysSo();
	void openingTheLastUnreadMovesNoRowUnderThePointer_data();
	void openingTheLastUnreadMovesNoRowUnderThePointer();
	void lastMessageFollowsTheLanguage();

private:
	QQuickItem *showPage(int width = 1000, int height = 640);
	/* The page with one chat conversation, opened from the list; false
	 * when it can't be. */
	bool showOneChatOpened();
	/* The page with one chat conversation, whose one message ("Lunch?")
	 * came at that time, opened from the list; false when it can't be. */
	bool showLunchOpened(double at);
	void shot(const QString &name);
	// Set by showPage and used to call the page's own functions, such as startSms and addFiles. Qt
	// Test runs all the slots on one object, so it keeps the last page shown until showPage runs
	// again; the slots that show only a dialog don't set it.
	QQuickItem *page_ = nullptr;
};

// Creates the page with its "shown" property true, as if the user had it in front of them.
// Language and theme are set on the bridge and the theme before this call in the tests that need
// them from the first frame.
QQuickItem *TestMessagesPage::showPage(int width, int height)
{
	page_ = showFilled(QStringLiteral("MessagesPage"), width, height, QStringLiteral("shown: true"));
	return page_;
}

// Texts are off, so the single chat is row 0. The thread request is left unanswered on purpose:
// callers answer "chat.messages" with the messages they need.
bool TestMessagesPage::showOneChatOpened()
{
	if (!showPage())
		return false;
	chatList({chatConv("c1", "ext:acme/201", 1700000000, 0, "hi")});
	texts(false);
	if (!QTest::qWaitFor([&] { return item("conversation-0") != nullptr; }))
		return false;
	click(item("conversation-0"));
	// True only if the click made the bridge ask for the thread, so a caller never answers a
	// request that was not made.
	return countOf("chat.messages") > 0;
}

// Unlike showOneChatOpened, this also answers the thread request. The one time is used both for
// the conversation's last_at and the message's created_at, so the list and the thread must show
// the same words for it.
bool TestMessagesPage::showLunchOpened(double at)
{
	if (!showPage())
		return false;
	chatList({chatConv("c1", "ext:acme/201", at, 0, "Lunch?")});
	texts(false);
	if (!QTest::qWaitFor([&] { return item("conversation-0") != nullptr; }))
		return false;
	click(item("conversation-0"));
	CoreDouble::answer("chat.messages",
			   {{"ok", true},
			    {"data", QJsonObject{{"messages", QJsonArray{QJsonObject{
					    {"id", "m1"}, {"seq", 1}, {"from", "ext:acme/201"},
					    {"body", "Lunch?"}, {"created_at", at}}}}}}});
	return QTest::qWaitFor([&] { return item("message-0") != nullptr; });
}

// Waits for the layout to settle even when no picture is wanted, and saves one only when
// MESSAGES_SHOTS_DIR names a directory. A failed wait marks the test as failed but returns from
// this helper only; the calling test goes on.
void TestMessagesPage::shot(const QString &name)
{
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	const QString dir = qEnvironmentVariable("MESSAGES_SHOTS_DIR");
	if (!dir.isEmpty())
		window_->grabWindow().save(QDir(dir).filePath(name + ".png"));
}

void TestMessagesPage::emptyList()
{
	/* What the user was writing when the program ended comes back. */
	core_->saveChatDraft(QStringLiteral("Half a thought"), {});
	QVERIFY(showPage());
	QCOMPARE(item("input")->property("text").toString(), QStringLiteral("Half a thought"));
	chatList({});
	texts(false);
	QTRY_COMPARE(textOf("emptyList"),
		     QStringLiteral("No messages yet. Type an extension above to write to a colleague."));
	// The search field's hint depends on the texts: with them off there are only conversations to
	// search, and with them on it reads "Search messages".
	QCOMPARE(item("search")->property("placeholderText").toString(), QStringLiteral("Search conversations"));
	QCOMPARE(item("thread")->property("count").toInt(), 0);
	shot("messages-empty");
}

void TestMessagesPage::listOpenAndThread()
{
	QVERIFY(showPage());
	// The newer conversation is listed first, so c1 becomes row 0. Its body holds line breaks and
	// a run of spaces, which the one-line preview must fold to single spaces: "Lunch? at noon".
	chatList({chatConv("c1", "ext:acme/201", 1700000000, 2, "Lunch?\n\n  at noon"),
		  chatConv("c2", "ext:acme/202", 1600000000, 0, "ok")});
	texts(false);
	QTRY_COMPARE(textOf("last", item("conversation-0")), QStringLiteral("Lunch? at noon"));
	click(item("conversation-0"));
	// An empty object means no such command was sent. Opening alone does not mark the chat read;
	// the command goes out only after the list has been answered again, with c1 still unread.
	QCOMPARE(argsOf("chat.read"), QJsonObject{});
	CoreDouble::answer("chat.list", {{"ok", true},
					 {"data", QJsonObject{{"conversations", QJsonArray{chatConv("c1", "ext:acme/201", 1700000000, 2, "Lunch?")}},
							      {"me", "ext:acme/200"}, {"enabled", true}, {"files", true}}}});
	QCOMPARE(argsOf("chat.read"), (QJsonObject{{"conversation", "c1"}}));
	// Three cases in one thread: a message from the peer, one of the user's own at seq 2, which
	// the peer's read_seq of 2 covers, and a deleted one whose empty body is replaced by "Message
	// deleted".
	const QJsonArray messages{
		QJsonObject{{"id", "m1"}, {"seq", 1}, {"from", "ext:acme/201"}, {"body", "Lunch?"}, {"created_at", 1700000000}},
		QJsonObject{{"id", "m2"}, {"seq", 2}, {"from", "ext:acme/200"}, {"mine", true},
			    {"body", "Yes, with pleasure — à midi 😀 שלום"}, {"created_at", 1700000100}},
		QJsonObject{{"id", "m3"}, {"seq", 3}, {"from", "ext:acme/200"}, {"mine", true}, {"deleted", true},
			    {"body", ""}, {"created_at", 1700000200}}};
	CoreDouble::answer("chat.messages", {{"ok", true}, {"data", QJsonObject{{"messages", messages}}}});
	QTRY_COMPARE(item("thread")->property("count").toInt(), 3);
	// No name is given for the peer here, so the heading falls back to the extension, the part of
	// the address after the slash.
	QCOMPARE(textOf("openName"), QStringLiteral("201"));
	QTRY_VERIFY(item("message-1"));
	QTRY_VERIFY(textOf("meta", item("message-1")).endsWith(QStringLiteral("Seen")));
	QTRY_COMPARE(textOf("body", item("message-2")), QStringLiteral("Message deleted"));
	shot("messages-thread");

	/* The user's own message offers edit and delete on hover. */
	QTest::mouseMove(window_, centreOf(item("bubble", item("message-1"))));
	QTRY_VERIFY(item("editButton", item("message-1"))->isVisible());
	click(item("deleteButton", item("message-1")));
	// The command goes out with the click itself and names only the message; no question is asked
	// in between.
	QCOMPARE(argsOf("chat.delete"), (QJsonObject{{"message", "m2"}}));
}

/* A conversation and a message of the minute's start read "just now",
 * then "1 min ago" once the minute has turned while the page shows; a
 * window hidden meanwhile shows the times of when it shows again. */
void TestMessagesPage::timesMoveOnWithTheClock()
{
	// Noon of the current day gives an exact start of a minute, so the offsets below can be read
	// as seconds since the message: 5 s is "just now", and 12 * 60 + 5 = 725 s is "12 min ago".
	const QDateTime minute(QDate::currentDate(), QTime(12, 0));
	const double at = double(minute.toSecsSinceEpoch());
	ShiftedWallClock clock;
	clock.set(minute.addSecs(5));
	QVERIFY(showLunchOpened(at));
	/* The times drawn: the conversation's in the list, the message's in
	 * the thread. */
	const auto drawn = [this] {
		// Rows are looked up anew on every call because the waiting comparisons call this
		// repeatedly while the page changes. A row or time that is missing or hidden gives an
		// empty string, so the comparison goes on waiting instead of reading a null item.
		QStringList times;
		for (const auto &[row, name] : {std::pair{"conversation-0", "when"}, {"message-0", "meta"}}) {
			QQuickItem *shown = item(row);
			QQuickItem *time = shown ? item(name, shown) : nullptr;
			times << (time && time->isVisible() ? time->property("text").toString() : QString());
		}
		return times;
	};
	QTRY_COMPARE(drawn(), (QStringList{"just now", "just now"}));

	/* Shown again just before the minute turns: the turn comes while it
	 * shows. */
	QVERIFY(clock.setWhileHidden(window_, minute.addSecs(60).addMSecs(-1500)));
	QTRY_COMPARE_WITH_TIMEOUT(drawn(), (QStringList{"1 min ago", "1 min ago"}), 30000);

	QVERIFY(clock.setWhileHidden(window_, minute.addSecs(12 * 60 + 5)));
	QTRY_COMPARE(drawn(), (QStringList{"12 min ago", "12 min ago"}));
}

void TestMessagesPage::searchWaitsForThePause()
{
	QVERIFY(showPage());
	chatList({chatConv("c1", "ext:acme/201", 1700000000, 0, "hi")});
	texts(true);
	QTRY_COMPARE(item("search")->property("placeholderText").toString(), QStringLiteral("Search messages"));
	// Commands from showing the page are dropped, so the count below is of this search alone.
	CoreDouble::clearCommands();
	QQuickItem *search = item("search");
	search->forceActiveFocus();
	// Two bursts of typing with no pause between them must end in one request. The argument tells
	// which: "abc" proves that nothing was sent for "ab" first.
	type("ab");
	type("c");
	QTRY_COMPARE(countOf("sms.search"), 1);
	QCOMPARE(argsOf("sms.search"), (QJsonObject{{"q", "abc"}}));
	// The results carry the search they answer, here the same "abc" that is in the field.
	deliver("sms.found", {{"q", "abc"}, {"done", true},
			      {"results", QJsonArray{QJsonObject{{"id", "x1"}, {"conversation", "sms:15145550100/15145550199"},
								 {"snippet", "Le <b>ABC</b> & Café"}, {"created_at", 1700000000}}}}});
	QTRY_VERIFY(item("hit-0"));
	// A snippet is the sender's text, not markup: its own tags are escaped and shown, and only the
	// match gets a real bold tag. "abc" finds "ABC" and keeps its capitals.
	QTRY_COMPARE(textOf("snippet", item("hit-0")), QStringLiteral("Le &lt;b&gt;<b>ABC</b>&lt;/b&gt; &amp; Café"));
	QCOMPARE(textOf("foundHeader"), QStringLiteral("In the texts"));
	shot("messages-search");
}

void TestMessagesPage::foundTextInTheMiddle()
{
	QVERIFY(showPage());
	texts(true, QJsonArray{QJsonObject{{"id", "sms:1/15145550199"}, {"did", "1"}, {"remote", "15145550199"},
					   {"last_at", 1700000100}}});
	QJsonArray messages;
	// Enough texts to make the view scroll. Row numbers and ids run together, so t20 is
	// "message-20", a hundred rows above the newest, where a thread that jumped to its end would
	// not show it.
	for (int i = 0; i < 120; ++i)
		messages.append(QJsonObject{{"id", QStringLiteral("t%1").arg(i)}, {"out", i % 2 == 0},
					    {"body", QStringLiteral("Text %1").arg(i)}, {"created_at", 1700000000 + i}});
	// The hit is opened before its messages are there, so the bridge and page have to keep the
	// wanted text in mind until the answer brings its row.
	core_->openSearchHit(QStringLiteral("sms:1/15145550199"), QStringLiteral("t20"));
	CoreDouble::answerAll("sms.messages", {{"ok", true}, {"data", QJsonObject{{"messages", messages}}}});
	QQuickItem *thread = item("thread");
	QTRY_COMPARE(thread->property("flashId").toString(), QStringLiteral("t20"));
	// Following must be off, or the view would return to the newest text and leave the one found.
	QVERIFY(!thread->property("follow").toBool());
	/* The found text sits in the middle of the view, outlined. */
	const auto inTheMiddle = [&] {
		// The middle of the row is mapped into the thread's coordinates and may be off the view's
		// centre by less than one row height, since rows differ in height. No row, or a hidden
		// one, counts as not there yet.
		const QQuickItem *row = item("message-20");
		if (!row || !row->isVisible())
			return false;
		const qreal middle = row->mapToItem(thread, QPointF(0, row->height() / 2)).y();
		return qAbs(middle - thread->height() / 2) < row->height();
	};
	QTRY_VERIFY(inTheMiddle());
	// The border is a grouped property of the bubble, so its width is read through the object that
	// the property returns.
	QCOMPARE(item("bubble", item("message-20"))->property("border").value<QObject *>()->property("width").toInt(), 3);
	shot("messages-found");
}

void TestMessagesPage::threadFollowsOnlyAtTheBottom()
{
	QVERIFY(showPage());
	texts(true, QJsonArray{QJsonObject{{"id", "sms:1/15145550199"}, {"did", "1"}, {"remote", "15145550199"},
					   {"last_at", 1700000100}}});
	// The first n texts of the thread, alternating in direction except for the last, whose
	// direction lastMine decides. Calling it with 60, 61 and 62 adds one text at a time below the
	// same earlier ones.
	const auto upTo = [](int n, bool lastMine) {
		QJsonArray messages;
		for (int i = 0; i < n; ++i)
			messages.append(QJsonObject{{"id", QStringLiteral("t%1").arg(i)},
						    {"out", i == n - 1 ? lastMine : i % 2 == 0},
						    {"body", QStringLiteral("Text %1").arg(i)}, {"created_at", 1700000000 + i}});
		return QJsonObject{{"ok", true}, {"data", QJsonObject{{"messages", messages}}}};
	};
	core_->openChat(QStringLiteral("sms:1/15145550199"));
	CoreDouble::answer("sms.messages", upTo(60, false));
	QQuickItem *thread = item("thread");
	// Being at the end is not enough, as a list shorter than its view is at its end too. A
	// contentY above 0 proves that there is something above to scroll back to.
	QTRY_VERIFY(thread->property("contentY").toReal() > 0 && thread->property("atYEnd").toBool());
	QVERIFY(QQuickTest::qWaitForPolish(window_));

	/* Read back with the wheel: a text from the other party leaves the
	 * view where it is. */
	const QPoint at = centreOf(thread);
	// An upward turn of 360 in angle units is three notches of an ordinary wheel, at 120 each. It
	// is sent straight to the window, so the scrolling starts from real wheel input and not from a
	// changed property.
	QWheelEvent up(at, window_->mapToGlobal(at), QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier,
		       Qt::NoScrollPhase, false);
	QGuiApplication::sendEvent(window_, &up);
	QTRY_VERIFY(!thread->property("atYEnd").toBool());
	QVERIFY(!thread->property("follow").toBool());
	// The position is noted after following has gone off and is compared exactly later: the new
	// text may not shift the view at all. The wait for polish before that comparison lets the new
	// row be laid out first.
	const qreal readingAt = thread->property("contentY").toReal();
	deliver("sms.changed");
	CoreDouble::answer("sms.messages", upTo(61, false));
	QTRY_COMPARE(thread->property("count").toInt(), 61);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(thread->property("contentY").toReal(), readingAt);

	/* The user's own text brings the view to the bottom. */
	deliver("sms.changed");
	// The 62nd text is the user's own, the one difference from the step before, and it turns
	// following on again although the view was scrolled back.
	CoreDouble::answer("sms.messages", upTo(62, true));
	QTRY_VERIFY(thread->property("atYEnd").toBool());
	QVERIFY(thread->property("follow").toBool());
}

// The row of a found text does its marking in a function of its own, so these rows repeat the main
// rules of messagesearch::marked: accents ignored, first match only, markup escaped, and no bold
// when folding changes the length, as with a separate accent.
void TestMessagesPage::snippetMarks_data()
{
	QTest::addColumn<QString>("snippet");
	QTest::addColumn<QString>("search");
	QTest::addColumn<QString>("marked");
	QTest::newRow("cafe bolds Café") << "Café ce matin" << "cafe" << "<b>Café</b> ce matin";
	QTest::newRow("first match only") << "papa" << "PA" << "<b>pa</b>pa";
	QTest::newRow("markup as written") << "a<b>&c" << "zz" << "a&lt;b&gt;&amp;c";
	QTest::newRow("separate accent") << "Cafe\u0301" << "cafe" << "Cafe\u0301";
}

void TestMessagesPage::snippetMarks()
{
	QFETCH(QString, snippet);
	QFETCH(QString, search);
	QFETCH(QString, marked);
	QVERIFY(showPage());
	texts(true);
	// The search and its result serve only to bring a "hit-0" row into being, since the function
	// under test belongs to that row. Its snippet plays no part in what is compared.
	core_->setMessageSearch(QStringLiteral("xy"));
	deliver("sms.found", {{"q", "xy"}, {"done", true},
			      {"results", QJsonArray{QJsonObject{{"id", "x1"}, {"conversation", "sms:1/15145550199"},
								 {"snippet", "xy"}, {"created_at", 1}}}}});
	QTRY_VERIFY(item("hit-0"));
	QVariant got;
	// Functions written in QML take and return QVariant, so the strings are wrapped both ways;
	// with other argument types the call would not find the function.
	QMetaObject::invokeMethod(item("hit-0"), "marked", Q_RETURN_ARG(QVariant, got),
				  Q_ARG(QVariant, QVariant(snippet)), Q_ARG(QVariant, QVariant(search)));
	QCOMPARE(got.toString(), marked);
}

void TestMessagesPage::sendAsAndComposer()
{
	QVERIFY(showPage());
	core_->setChat(true);
	// One chat, with texts on as well, so the same composer can first write to a colleague and
	// then to a number.
	chatList({chatConv("c1", "ext:acme/201", 1700000000, 0, "hi")});
	texts(true);
	QTRY_VERIFY(item("conversation-0"));
	click(item("conversation-0"));
	QQuickItem *input = item("input");
	QTRY_VERIFY(input->hasActiveFocus());
	type("hello");
	QTest::keyClick(window_, Qt::Key_Return);
	// The whole object is compared, so a plain message must carry its body and conversation and
	// nothing else, such as an empty list of files.
	QCOMPARE(argsOf("chat.send"), (QJsonObject{{"body", "hello"}, {"conversation", "c1"}}));
	// The field is emptied as the message is sent, before any answer. That is why the refusal
	// below has to put the words back.
	QCOMPARE(input->property("text").toString(), QString());
	CoreDouble::answer("chat.send", {{"ok", false}, {"error", "invalid"}});
	/* Refused: the words come back into the field. */
	QTRY_COMPARE(input->property("text").toString(), QStringLiteral("hello"));

	QMetaObject::invokeMethod(page_, "startSms", Q_ARG(QVariant, QStringLiteral("5145550199")));
	QTRY_VERIFY(item("fromButton")->isVisible());
	QCOMPARE(textOf("fromButton"), QStringLiteral("Your number: (514) 555-0100"));

	/* A picture and a document staged: chips with their names. */
	QTemporaryDir dir;
	// The "#" in the name tests the way from path to address and back: left unescaped in a URL it
	// would start a fragment and cut the name short.
	const QString picture = picturefiles::fileIn(dir.path(), "shop #1.png",
						     picturefiles::png(picturefiles::photo({800, 600}, 0)));
	const QString pdf = picturefiles::fileIn(dir.path(), "quote.pdf",
						 picturefiles::pdf(picturefiles::jpeg(picturefiles::photo({80, 60}, 0), 80), {80, 60}));
	// Four entries, two of which must be dropped: the picture given a second time and the
	// directory itself. That leaves the picture and the PDF, so the last chip is "staged-1".
	const QVariant urls(QStringList{QUrl::fromLocalFile(picture).toString(), QUrl::fromLocalFile(pdf).toString(),
					QUrl::fromLocalFile(picture).toString(), dir.path()});
	QMetaObject::invokeMethod(page_, "addFiles", Q_ARG(QVariant, urls));
	QCOMPARE(page_->property("files").toStringList().size(), 2);
	QTRY_VERIFY(item("staged-1"));
	QVERIFY(item("input")->hasActiveFocus());
	/* A text with a picture and a file in the thread. */
	const QJsonArray attachments{QJsonObject{{"name", "shop #1.png"}, {"type", "image/png"}, {"size", 2048}, {"path", picture}},
				     QJsonObject{{"name", "quote.pdf"}, {"type", "application/pdf"}, {"size", 153600}, {"path", pdf}}};
	// The conversation is listed before it is opened, now with the same number the texts are sent
	// from, so that the thread belongs to a known row.
	texts(true, QJsonArray{QJsonObject{{"id", "sms:15145550100/15145550199"}, {"did", "15145550100"},
					   {"remote", "15145550199"}, {"last_at", 1700000001}}});
	core_->openChat(QStringLiteral("sms:15145550100/15145550199"));
	CoreDouble::answer("sms.messages", {{"ok", true},
					    {"data", QJsonObject{{"messages", QJsonArray{QJsonObject{
						    {"id", "s1"}, {"out", true}, {"body", "The quote and the shop"},
						    {"status", "failed"}, {"created_at", 1700000000},
						    {"attachments", attachments}}}}}}});
	QTRY_VERIFY(item("message-0"));
	// A failed text shows its state in place of the time.
	QTRY_COMPARE(textOf("meta", item("message-0")), QStringLiteral("Not sent"));
	shot("messages-sms");
}

void TestMessagesPage::frenchDarkAndSmall()
{
	core_->setLanguageMode(QStringLiteral("fr"));
	theme_->setMode("dark");
	QVERIFY(showPage(760, 560));
	chatList({});
	texts(false);
	QTRY_COMPARE(textOf("emptyList"),
		     QStringLiteral("Aucun message pour l’instant. Tapez un poste ci-dessus pour écrire à un collègue."));
	QCOMPARE(item("search")->property("placeholderText").toString(),
		 QStringLiteral("Chercher dans les conversations"));
	shot("messages-fr-dark-empty");
	// An unread count of three digits and a text too long for its row, to put the narrow list
	// under strain.
	chatList({chatConv("c1", "ext:acme/201", 1700000000, 120, "Une très longue ligne de texte qui ne tient pas")});
	// One second newer than the chat, so the text conversation takes row 0. Its last message has
	// no body, only a file, so the preview is put together from "You", the word for a file and the
	// file's name.
	texts(true, QJsonArray{QJsonObject{{"id", "sms:15145550100/15145550199"}, {"did", "15145550100"},
					   {"remote", "15145550199"}, {"last_at", 1700000001}, {"unread", 3},
					   {"last", QJsonObject{{"out", true}, {"attachments", QJsonArray{QJsonObject{{"name", "صورة.jpg"}}}}}}}});
	QTRY_VERIFY(item("conversation-1"));
	/* The row's "You: " keeps its no-break space; the preview's one line
	 * makes every space of its text a plain one. */
	QTRY_COMPARE(textOf("last", item("conversation-0")), QStringLiteral("Vous\u00a0: Fichier : \u2068صورة.jpg\u2069"));
	QVERIFY(!item("details")->isVisible());
	shot("messages-fr-dark-list");
}

void TestMessagesPage::languageChangeInTheNextFrame()
{
	core_->setLanguageMode(QStringLiteral("en"));
	// 150 seconds is two and a half minutes, which leaves half a minute before the wording would
	// turn to "3 min ago" while the test runs.
	QVERIFY(showLunchOpened(double(QDateTime::currentSecsSinceEpoch() - 150)));
	QTRY_COMPARE(textOf("when", item("conversation-0")), QStringLiteral("2 min ago"));
	QTRY_COMPARE(textOf("meta", item("message-0")), QStringLiteral("2 min ago"));

	/* The frame drawn right after the change, with no turn of the event
	 * loop between them, shows the new language's words. */
	core_->setLanguageMode(QStringLiteral("fr"));
	// Grabbing the window renders a frame at once. The comparisons after it must stay plain ones:
	// a waiting macro runs the event loop, and a late update would then pass unnoticed.
	QVERIFY(!window_->grabWindow().isNull());
	QCOMPARE(textOf("when", item("conversation-0")), QStringLiteral("il y a 2 min"));
	QCOMPARE(textOf("meta", item("message-0")), QStringLiteral("il y a 2 min"));
}

void TestMessagesPage::editOwnMessage()
{
	QVERIFY(showOneChatOpened());
	const QJsonArray messages{QJsonObject{{"id", "m1"}, {"seq", 1}, {"mine", true}, {"body", "Helo"},
					      {"created_at", 1700000000}}};
	CoreDouble::answer("chat.messages", {{"ok", true}, {"data", QJsonObject{{"messages", messages}}}});
	QTRY_VERIFY(item("message-0"));
	QTest::mouseMove(window_, centreOf(item("bubble", item("message-0"))));
	QTRY_VERIFY(item("editButton", item("message-0"))->isVisible());
	click(item("editButton", item("message-0")));
	QQuickItem *input = item("input");
	// Editing borrows the composer: the message's text replaces what is in the field, and
	// attaching is hidden because an edit changes words only.
	QCOMPARE(input->property("text").toString(), QStringLiteral("Helo"));
	QVERIFY(!item("attachButton")->isVisible());
	input->setProperty("text", QStringLiteral("Hello"));
	QTest::keyClick(window_, Qt::Key_Return);
	// Return now sends an edit, which names the message and not the conversation. The zero count
	// that follows shows the same key did not also send a new message.
	QCOMPARE(argsOf("chat.edit"), (QJsonObject{{"message", "m1"}, {"body", "Hello"}}));
	QCOMPARE(countOf("chat.send"), 0);
	// The button coming back shows that the composer has left editing and that the next Return
	// would send again.
	QVERIFY(item("attachButton")->isVisible());
}

/* From the keyboard: a conversation opened from the list with Enter, the
 * thread's arrows on the user's own message show its edit and delete
 * buttons (as the pointer does), and its menu edits it. */
void TestMessagesPage::keyboardReachesEveryAction()
{
	core_->setLanguageMode(QStringLiteral("fr"));
	theme_->setMode("dark");
	QVERIFY(showPage(760, 560));
	// Two conversations, so that the Down key has somewhere to go and Enter can be seen to open
	// the marked one, c2, and not the first.
	chatList({chatConv("c1", "ext:acme/201", 1700000000, 0, "hi"),
		  chatConv("c2", "ext:acme/202", 1600000000, 0, "ok")});
	texts(false);
	QTRY_VERIFY(item("conversation-1"));
	QQuickItem *convs = item("convs");
	QVERIFY(convs->property("activeFocusOnTab").toBool());
	convs->forceActiveFocus();
	QTRY_VERIFY(item("focusMark", item("conversation-0"))->isVisible());
	QTest::keyClick(window_, Qt::Key_Down);
	QTRY_VERIFY(item("focusMark", item("conversation-1"))->isVisible());
	// Clearing here makes the thread request that follows the one caused by Enter.
	CoreDouble::clearCommands();
	QTest::keyClick(window_, Qt::Key_Return);
	QCOMPARE(argsOf("chat.messages").value("conversation").toString(), QStringLiteral("c2"));
	// Opening from the keyboard moves on to the field, as a click does, so the user can write at
	// once.
	QTRY_VERIFY(item("input")->hasActiveFocus());

	// The user's own message comes first and the peer's last. The thread's focus starts on the
	// newest, so the edit and delete buttons must stay hidden until Up reaches the older one.
	const QJsonArray messages{
		QJsonObject{{"id", "m1"}, {"seq", 1}, {"mine", true}, {"body", "Helo"}, {"created_at", 1700000000}},
		QJsonObject{{"id", "m2"}, {"seq", 2}, {"from", "ext:acme/202"}, {"body", "Hi"}, {"created_at", 1700000100}}};
	CoreDouble::answer("chat.messages", {{"ok", true}, {"data", QJsonObject{{"messages", messages}}}});
	QTRY_VERIFY(item("message-1"));
	QQuickItem *thread = item("thread");
	QVERIFY(thread->property("activeFocusOnTab").toBool());
	QVERIFY(!item("ownActions", item("message-0"))->isVisible());
	thread->forceActiveFocus();
	/* The keyboard starts on the newest message, the other party's. */
	QTRY_VERIFY(item("focusMark", item("message-1"))->isVisible());
	QVERIFY(!item("ownActions", item("message-0"))->isVisible());
	QTest::keyClick(window_, Qt::Key_Up);
	QTRY_VERIFY(item("ownActions", item("message-0"))->isVisible());
	shot("messages-keyboard-actions");
	QTest::keyClick(window_, Qt::Key_Menu);
	// A menu is not an item of the scene, so it is looked up as a plain object under the thread.
	QObject *menu = thread->findChild<QObject *>("messageMenu");
	QVERIFY(menu);
	QTRY_VERIFY(menu->property("opened").toBool());
	// The menu opens with no entry marked: Down goes to the first, and Return runs it. The checks
	// below show that this entry is the edit one.
	QTest::keyClick(window_, Qt::Key_Down);
	QTest::keyClick(window_, Qt::Key_Return);
	QTRY_VERIFY(item("input")->hasActiveFocus());
	QCOMPARE(item("input")->property("text").toString(), QStringLiteral("Helo"));
	// The thread also keeps the id of the message being edited, which ties the words in the field
	// to m1.
	QCOMPARE(thread->property("editing").toString(), QStringLiteral("m1"));
	shot("messages-keyboard");
}

/* A text found that the service gave no time shows none (not 1970). */
void TestMessagesPage::foundTextWithoutATime()
{
	QVERIFY(showPage());
	texts(true);
	core_->setMessageSearch(QStringLiteral("open"));
	// The second result has no created_at at all. A missing number reads as 0 in JSON, so the row
	// has to tell "no time" apart from a time before it formats one.
	deliver("sms.found", {{"q", "open"}, {"done", true},
			      {"results", QJsonArray{QJsonObject{{"id", "x1"}, {"conversation", "sms:1/15145550199"},
								 {"snippet", "open on Sunday?"}, {"created_at", 1700000000}},
						     QJsonObject{{"id", "x2"}, {"conversation", "sms:1/15145550198"},
								 {"snippet", "open late?"}}}}});
	QTRY_VERIFY(item("hit-1"));
	QVERIFY(item("when", item("hit-0"))->isVisible());
	QVERIFY(!textOf("when", item("hit-0")).isEmpty());
	QVERIFY(!item("when", item("hit-1"))->isVisible());
	QCOMPARE(textOf("when", item("hit-1")), QString());
}

/* A picture of the user's own is decoded at the size of its box, not its
 * own (5000 by 5000 pixels here); one from a stranger's server waits for a
 * click before it is asked for. */
void TestMessagesPage::picturesDecodedSmallAndStrangersOnAClick()
{
	core_->setLanguageMode(QStringLiteral("fr"));
	theme_->setMode("dark");
	QVERIFY(showPage(760, 560));
	QTemporaryDir dir;
	const QString huge = picturefiles::fileIn(dir.path(), "huge.png",
						  picturefiles::png(picturefiles::photo({5000, 5000}, 0)));
	texts(true, QJsonArray{QJsonObject{{"id", "sms:15145550100/15145550199"}, {"did", "15145550100"},
					   {"remote", "15145550199"}, {"last_at", 1700000001}}});
	core_->openChat(QStringLiteral("sms:15145550100/15145550199"));
	// The first picture has a path on this computer and the second only an address on another
	// server; that difference decides whether it is shown at once.
	const QJsonArray attachments{
		QJsonObject{{"name", "huge.png"}, {"type", "image/png"}, {"size", 1000}, {"path", huge}},
		QJsonObject{{"name", "p.png"}, {"type", "image/png"}, {"size", 1000},
			    {"url", "http://tracker.example/p.png"}}};
	CoreDouble::answer("sms.messages", {{"ok", true},
		{"data", QJsonObject{{"messages", QJsonArray{QJsonObject{{"id", "t1"}, {"out", true}, {"body", "Look"},
									  {"created_at", 1700000000},
									  {"attachments", attachments}}}}}}});
	QTRY_VERIFY(item("attachment-1", item("message-0")));
	QQuickItem *own = item("picture", item("attachment-0", item("message-0")));
	QQuickItem *stranger = item("picture", item("attachment-1", item("message-0")));
	QTRY_COMPARE(own->property("status").toInt(), 1 /* Image.Ready */);
	// An image's implicit size follows the size it was decoded at, so these limits show that the
	// 5000 by 5000 pixels were reduced while loading and not merely scaled when drawn.
	QVERIFY(own->implicitWidth() <= 260);
	QVERIFY(own->implicitHeight() <= 200);
	// An empty source means nothing has been requested, so the other server does not learn that
	// the message was opened. A chip with the file stands in the picture's place and takes the
	// click.
	QVERIFY(stranger->property("source").toUrl().isEmpty());
	QQuickItem *asking = stranger->parentItem();
	QVERIFY(item("fileChip", asking)->isVisible());
	shot("messages-pictures");
	click(asking);
	QCOMPARE(stranger->property("source").toUrl(), QUrl("http://tracker.example/p.png"));
}

/* The numbers past the cap of live channels, and one the service does not
 * answer for, are named with why they can't be reached. */
void TestMessagesPage::numbersThatCantBeReachedAreNamed()
{
	core_->setLanguageMode(QStringLiteral("fr"));
	theme_->setMode("dark");
	QVERIFY(showPage(760, 560));
	// The answers are given by hand because texts() knows one working number only.
	deliver("sms.changed");
	QJsonArray boxes{QJsonObject{{"did", "15145550100"}, {"can_send", true}, {"label", "Front desk"},
				     {"connected", false}, {"error", "unreachable"}}};
	// Of the four numbers, Front desk is unreachable, the first of the loop is connected with a
	// null error, and the last two are over the cap. Hence the sentence's two figures: 2 that
	// can't be reached, and 2 that keep a live connection.
	for (int i = 1; i <= 3; ++i)
		boxes.append(QJsonObject{{"did", QStringLiteral("1514555010%1").arg(i)}, {"can_send", true},
					 {"connected", i < 2}, {"error", i < 2 ? QJsonValue() : QJsonValue("too_many_mailboxes")}});
	CoreDouble::answer("sms.state", {{"ok", true}, {"data", QJsonObject{{"enabled", true}, {"mailboxes", boxes}}}});
	CoreDouble::answer("sms.list", {{"ok", true}, {"data", QJsonObject{{"conversations", QJsonArray{}}}}});
	QTRY_VERIFY(item("boxesDown")->isVisible());
	QCOMPARE(textOf("boxesDown"),
		 QStringLiteral("2 de vos numéros ne sont pas joignables\u00a0: cet ordinateur garde une connexion en direct pour "
				"ses 2 premiers numéros seulement.\nFront desk est injoignable pour l’instant\u00a0: le service ne "
				"répond pas."));
	/* The chips wrap onto two lines and the words onto several: nothing
	 * runs into what follows. */
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	// An item's y counts from its parent, so the bottoms and tops compared here mean something
	// only for items placed in the same parent.
	const auto bottom = [](QQuickItem *i) { return i->y() + i->height(); };
	QVERIFY(item("chips")->height() > 40);
	// A height below the implicit one would mean that the wrapped words are cut off or run over
	// what follows.
	QVERIFY(item("boxesDown")->height() >= item("boxesDown")->implicitHeight());
	QVERIFY(item("boxesDown")->y() >= bottom(item("chips")));
	QVERIFY(item("search")->y() >= bottom(item("boxesDown")));
	shot("messages-fr-dark-boxes-down");
}

void TestMessagesPage::partnersSearchAndEnter()
{
	QVERIFY(showPage());
	core_->setChat(true);
	// Two partners, with the accent in the first one's name, so that "andre" can pick out just
	// one.
	const QJsonArray entries{QJsonObject{{"address", "ext:beta/700"}, {"name", "André Roy"}, {"extension", "700"}},
				 QJsonObject{{"address", "ext:beta/701"}, {"name", "Zoé"}, {"extension", "701"}}};
	// Answered by hand because chatList() gives no partner companies, and the button is awaited
	// only after such a list.
	deliver("chat.changed");
	CoreDouble::answer("chat.list", {{"ok", true},
					 {"data", QJsonObject{{"conversations", QJsonArray{}}, {"me", "ext:acme/200"},
							      {"enabled", true},
							      {"partners", QJsonArray{QJsonObject{{"company", "beta"},
												  {"name", "Beta Inc"},
												  {"entries", entries}}}}}}});
	texts(false);
	QTRY_VERIFY(item("partnersButton")->isVisible());
	click(item("partnersButton"));
	QTRY_VERIFY(item("partnersSearch") && item("partnersSearch")->hasActiveFocus());
	// Spaces around the name and the missing accent must not matter: this finds "André Roy", and
	// Return opens the one found without a click on it.
	type("  andre ");
	QTest::keyClick(window_, Qt::Key_Return);
	// "new:" before an address stands for a chat with someone who has no conversation in the list
	// yet.
	QTRY_COMPARE(core_->chatOpen(), QStringLiteral("new:ext:beta/700"));
	QVERIFY(item("input")->hasActiveFocus());
}

void TestMessagesPage::newConversationFromTheField_data()
{
	QTest::addColumn<bool>("sms");
	QTest::addColumn<QString>("typed");
	QTest::addColumn<QString>("opened");
	// Ten digits are taken as a phone number and get a leading 1: (514) 555-0199 becomes
	// 15145550199. With texts off, the same digits are an extension of the user's own company,
	// whatever their length.
	QTest::newRow("ten digits text") << true << "(514) 555-0199" << "smsnew:15145550199";
	QTest::newRow("extension") << true << "201" << "new:ext:acme/201";
	QTest::newRow("texts off: an extension") << false << "5145550199" << "new:ext:acme/5145550199";
	// Input with no digits opens nothing, so the open conversation stays empty.
	QTest::newRow("symbols only") << true << "()" << "";
	QTest::newRow("letters refused") << true << "abc" << "";
}

void TestMessagesPage::newConversationFromTheField()
{
	QFETCH(bool, sms);
	QFETCH(QString, typed);
	QFETCH(QString, opened);
	QVERIFY(showPage());
	core_->setChat(true);
	chatList({});
	texts(sms);
	QQuickItem *field = item("newTo");
	field->forceActiveFocus();
	type(typed);
	QTest::keyClick(window_, Qt::Key_Return);
	QCOMPARE(core_->chatOpen(), opened);
	// The field ends up empty in every row, for what was refused as well as for what was opened.
	QCOMPARE(field->property("text").toString(), QString());
}

void TestMessagesPage::sendAsTitles()
{
	// The dialog is shown alone in a window, with no page around it. It is then found as a plain
	// object, since a dialog is not an item of the scene.
	QVERIFY(show("Window { width: 800; height: 600\n SendAsDialog { objectName: \"dialog\" } }"));
	QObject *dialog = root_->findChild<QObject *>("dialog");
	QVERIFY(dialog);
	const QVariant one(QStringList{"file:///a.jpg"});
	const QVariant two(QStringList{"file:///a.jpg", "file:///b.jpg"});
	QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, one));
	QCOMPARE(dialog->property("title").toString(), QStringLiteral("Send the photo as…"));
	// The signal is declared in QML and has no C++ member to point to, so it is named by its
	// signature, which must match the declared types exactly.
	QSignalSpy chosen(dialog, SIGNAL(chosen(QString, QVariant)));
	// Opened again without being closed: the title must follow the new number of files.
	QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, two));
	QCOMPARE(dialog->property("title").toString(), QStringLiteral("Send the photos as…"));
	shot("messages-send-as");
	QMetaObject::invokeMethod(dialog, "pick", Q_ARG(QVariant, QStringLiteral("both")));
	QCOMPARE(chosen.count(), 1);
	QCOMPARE(chosen.first().value(0).toString(), QStringLiteral("both"));
	// The choice hands back the files of the latest opening, two and not one, and the dialog
	// closes itself afterwards.
	QCOMPARE(chosen.first().value(1).toStringList().size(), 2);
	QVERIFY(!dialog->property("visible").toBool());
}

void TestMessagesPage::linkOptionsStartFromTheLastMode()
{
	QVERIFY(show("Window { width: 800; height: 600\n LinkOptionsDialog { objectName: \"dialog\" } }"));
	QObject *dialog = root_->findChild<QObject *>("dialog");
	QVERIFY(dialog);
	const QVariant one(QStringList{"file:///a.jpg"});
	QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, one));
	// The first opening starts on the "hour" choice, and the radio text and its check mark are
	// tested against the same mode.
	QCOMPARE(dialog->property("mode").toString(), QStringLiteral("hour"));
	QTRY_VERIFY(item("mode-hour"));
	QCOMPARE(item("mode-hour")->property("text").toString(), QStringLiteral("1 hour after it's opened"));
	QVERIFY(item("mode-hour")->property("checked").toBool());
	// Putting everything behind one link is a question only with several files: it is hidden for
	// one, and shown and already checked for three.
	QVERIFY(!item("oneLink")->isVisible());
	const QVariant three(QStringList{"file:///a.jpg", "file:///b.jpg", "file:///c.jpg"});
	QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, three));
	QTRY_VERIFY(item("oneLink")->isVisible());
	QVERIFY(item("oneLink")->property("checked").toBool());
	shot("messages-link-options");
}

void TestMessagesPage::myLinksTexts()
{
	theme_->setMode("dark");
	QVERIFY(show("Window { width: 800; height: 600\n MyLinksDialog { objectName: \"dialog\" } }"));
	QObject *dialog = root_->findChild<QObject *>("dialog");
	QVERIFY(dialog);
	// Two links marked live that differ in state. The second must read "Turned off", so the state
	// decides and the live flag does not overrule it.
	const QVariant fresh(QVariantMap{{"state", "live"}, {"live", true}, {"ends_at", 1700000000}});
	const QVariant off(QVariantMap{{"state", "off"}, {"live", true}});
	QVariant text;
	// An empty text for when the link was opened means it never was, which selects "Not opened
	// yet".
	const QVariant never{QString()};
	QMetaObject::invokeMethod(dialog, "stateText", Q_RETURN_ARG(QVariant, text), Q_ARG(QVariant, fresh),
				  Q_ARG(QVariant, never));
	// Only the start is compared, because the date after it depends on the time zone and format of
	// the machine.
	QVERIFY2(text.toString().startsWith(QStringLiteral("Not opened yet · until ")), qPrintable(text.toString()));
	QMetaObject::invokeMethod(dialog, "stateText", Q_RETURN_ARG(QVariant, text), Q_ARG(QVariant, fresh),
				  Q_ARG(QVariant, QVariant(QStringLiteral("3 min ago"))));
	QVERIFY2(text.toString().startsWith(QStringLiteral("Opened 3 min ago · until ")), qPrintable(text.toString()));
	QMetaObject::invokeMethod(dialog, "stateText", Q_RETURN_ARG(QVariant, text),
				  Q_ARG(QVariant, off), Q_ARG(QVariant, never));
	QCOMPARE(text.toString(), QStringLiteral("Turned off"));
	// A link that gives no mode is labelled like the "hour" one.
	QMetaObject::invokeMethod(dialog, "modeLabel", Q_RETURN_ARG(QVariant, text), Q_ARG(QVariant, QVariant()));
	QCOMPARE(text.toString(), QStringLiteral("1 hour after it's opened"));

	QMetaObject::invokeMethod(dialog, "open");
	const QJsonArray links{
		QJsonObject{{"id", "L1"}, {"url", "https://l.example/L1"}, {"state", "live"}, {"mode", "days"},
			    {"count", 3}, {"names", QJsonArray{"a.jpg", "b.jpg", "c.jpg"}}, {"ends_at", 1767000000}},
		QJsonObject{{"id", "L2"}, {"url", "https://l.example/L2"}, {"state", "off"}, {"mode", "once"},
			    {"count", 1}, {"names", QJsonArray{"receipt.png"}}, {"ends_at", 1767000000}}};
	// The list arrives as an event after the dialog is open, so an open dialog has to fill itself
	// when it comes.
	deliver("share.list", {{"shares", links}});
	QTRY_COMPARE(item("linksList")->property("count").toInt(), 2);
	shot("messages-my-links");
}

/* A message deleted with the mouse leaves no keyboard focus mark behind:
 * not on its row, nor on any other. */
void TestMessagesPage::deletedWithTheMouseLeavesNoFocusMark()
{
	QVERIFY(showOneChatOpened());
	// The message to delete sits between two others, so a focus mark that slipped to a neighbour
	// would be seen as well.
	QJsonArray messages{
		QJsonObject{{"id", "m1"}, {"seq", 1}, {"from", "ext:acme/201"}, {"body", "Lunch?"}, {"created_at", 1700000000}},
		QJsonObject{{"id", "m2"}, {"seq", 2}, {"mine", true}, {"body", "Yes"}, {"created_at", 1700000100}},
		QJsonObject{{"id", "m3"}, {"seq", 3}, {"mine", true}, {"body", "Oops, wrong chat"}, {"created_at", 1700000200}}};
	CoreDouble::answer("chat.messages", {{"ok", true}, {"data", QJsonObject{{"messages", messages}}}});
	QTRY_VERIFY(item("message-2"));
	QTest::mouseMove(window_, centreOf(item("bubble", item("message-1"))));
	QTRY_VERIFY(item("deleteButton", item("message-1")));
	click(item("deleteButton", item("message-1")));
	QCOMPARE(argsOf("chat.delete"), (QJsonObject{{"message", "m2"}}));
	/* The core deletes it; the thread is listed again. */
	QJsonObject deleted = messages[1].toObject();
	deleted.insert("deleted", true);
	messages[1] = deleted;
	deliver("chat.changed");
	CoreDouble::answer("chat.messages", {{"ok", true}, {"data", QJsonObject{{"messages", messages}}}});
	QTRY_COMPARE(textOf("body", item("message-1")), QStringLiteral("Message deleted"));
	// The pointer is moved off the rows first, so that what is left on them can't come from
	// hovering.
	QTest::mouseMove(window_, QPoint(5, 5));
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	for (int row = 0; row < 3; ++row)
		QVERIFY2(!item("focusMark", item(QStringLiteral("message-%1").arg(row)))->isVisible(), qPrintable(QString::number(row)));
	QVERIFY(!item("thread")->hasActiveFocus());
}

/* A search of the texts that could not run says so, not "No text found". */
void TestMessagesPage::searchThatCouldNotRunSaysSo_data()
{
	QTest::addColumn<QString>("error");
	QTest::addColumn<QString>("header");
	// "not_connected" is the one refusal here with a reason the user can be told; the other gets
	// the general sentence without a cause.
	QTest::newRow("service away") << "not_connected"
				      << "Could not search the texts: the service can't be reached.";
	QTest::newRow("other refusal") << "failed" << "Could not search the texts.";
}

void TestMessagesPage::searchThatCouldNotRunSaysSo()
{
	QFETCH(QString, error);
	QFETCH(QString, header);
	QVERIFY(showPage());
	texts(true);
	QTRY_COMPARE(item("search")->property("placeholderText").toString(), QStringLiteral("Search messages"));
	item("search")->forceActiveFocus();
	type("part");
	// The request goes out only after the typing pause, and it has to be there before it can be
	// refused below.
	QTRY_COMPARE(countOf("sms.search"), 1);
	// While the answer is awaited the heading says that the search is running, so nobody takes an
	// empty list for a result.
	QTRY_COMPARE(textOf("foundHeader"), QStringLiteral("Searching the texts…"));
	CoreDouble::answer("sms.search", {{"ok", false}, {"error", error}});
	QTRY_COMPARE(textOf("foundHeader"), header);
	QVERIFY(item("foundHeader")->isVisible());
	/* A new search starts afresh. */
	type("s");
	QTRY_COMPARE(textOf("foundHeader"), QStringLiteral("Searching the texts…"));
}

/* A text conversation's number reads whole beside the time of its last
 * message, whatever its day, bold while unread, in English and French,
 * at the page's width of the smallest window. */
void TestMessagesPage::numberReadsWholeBesideItsTime_data()
{
	QTest::addColumn<QString>("lang");
	QTest::newRow("en") << "en";
	QTest::newRow("fr") << "fr";
}

void TestMessagesPage::numberReadsWholeBesideItsTime()
{
	QFETCH(QString, lang);
	core_->setLanguageMode(lang);
	// The page gets 680 of the window's 760, the rest being outside the page.
	QVERIFY(showPage(760 - 80, 560));
	const qint64 now = QDateTime::currentSecsSinceEpoch();
	QJsonArray convs;
	/* The last: the demo's text, from late December of last year. */
	const QDate today = QDate::currentDate();
	const qint64 lastYear = QDateTime(QDate(today.year() - 1, 12, 29), QTime(12, 0)).toSecsSinceEpoch();
	// In seconds: five minutes, a day, three days, forty days, and back to 29 December. The time
	// is written differently with age, and each form takes another width from the number beside
	// it.
	const qint64 ages[] = {300, 86400, 3 * 86400, 40 * 86400, now - lastYear};
	for (int i = 0; i < 5; ++i) {
		const QString remote = QStringLiteral("1555010400%1").arg(i);
		// The remote number ends in the row's index, so each row can be checked for its own: row 2
		// must read "(555) 010-4002". Rows 1, 3 and 4 have 12 unread and are therefore bold, which
		// is the wider case.
		convs.append(QJsonObject{{"id", "sms:15145550100/" + remote}, {"did", "15145550100"},
					 {"remote", remote}, {"last_at", double(now - ages[i])},
					 {"unread", i % 2 || i == 4 ? 12 : 0},
					 {"last", QJsonObject{{"body", "See you at the shop"}}}});
	}
	texts(true, convs);
	QTRY_VERIFY(item("conversation-4"));
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	for (int i = 0; i < 5; ++i) {
		QQuickItem *row = item(QStringLiteral("conversation-%1").arg(i));
		QCOMPARE(textOf("name", row), QStringLiteral("(555) 010-400%1").arg(i));
		// The text itself reports whether it was shortened to fit. On a failure the time in that
		// row is printed, as it tells which form left too little room.
		QVERIFY2(!item("name", row)->property("truncated").toBool(), qPrintable(textOf("when", row)));
		QVERIFY(!textOf("when", row).isEmpty());
	}
	shot("messages-list-times-" + lang);
}

/* The service ended the account's session: a bar across the page says
 * the user was signed out and why the texts are gone, "Sign in" starts a
 * sign-in and "Not now" leaves the user out, the bar gone. French, dark,
 * at the smallest window. */
void TestMessagesPage::signedOutByTheServiceSaysSo()
{
	core_->setLanguageMode(QStringLiteral("fr"));
	theme_->setMode("dark");
	QVERIFY(showPage(760 - 80, 560));
	texts(true);
	QTRY_VERIFY(!item("sessionEnded")->isVisible());
	// The failure comes before the signed-out state, and the texts go off last. The bar needs the
	// cause: being signed out would not by itself say that the service did it.
	deliver("iam.failed", {{"code", "refresh"}});
	deliver("iam.state", {{"signed_in", false}});
	texts(false);
	QTRY_VERIFY(item("sessionEnded")->isVisible());
	QVERIFY(textOf("sessionEndedText").startsWith(QStringLiteral("Vous avez été déconnecté de votre compte Sulvan")));
	QVERIFY(!item("sessionEndedText")->property("truncated").toBool());
	/* The page's own controls start under the bar. */
	const auto bottomOf = [](QQuickItem *i) { return i->mapToScene(QPointF(0, i->height())).y(); };
	QVERIFY(item("search")->mapToScene(QPointF(0, 0)).y() >= bottomOf(item("sessionEnded")));
	shot("messages-signed-out-fr-dark");
	CoreDouble::clearCommands();
	click(item("sessionSignIn"));
	// Signing in starts one login and leaves the bar up, since nothing has been answered yet; "Not
	// now" can still be clicked after it.
	QCOMPARE(countOf("iam.login"), 1);
	click(item("sessionNotNow"));
	// Declining sends a logout to the core as well as hiding the bar.
	QCOMPARE(countOf("iam.logout"), 1);
	QTRY_VERIFY(!item("sessionEnded")->isVisible());
}

/* Opening the last unread text takes the mark-all-read button away and,
 * with the demo's numbers in French at the smallest window, shortens its
 * number's chip ("Front desk (1)" to "Front desk"), which puts the chips
 * on fewer lines: while the pointer rests on the column the conversations
 * keep their places under it, and they move up once it leaves. */
void TestMessagesPage::openingTheLastUnreadMovesNoRowUnderThePointer_data()
{
	QTest::addColumn<QStringList>("labels");
	QTest::addColumn<QString>("lang");
	QTest::newRow("one unnamed number") << QStringList{""} << "en";
	// In French with three labels the chips fill more than one line, so a shorter label can take a
	// line away. The single unnamed number covers the other change, the button that disappears.
	QTest::newRow("chips shortened keep their lines under the pointer")
		<< QStringList{"Front desk", "Sales", "Support"} << "fr";
}

void TestMessagesPage::openingTheLastUnreadMovesNoRowUnderThePointer()
{
	QFETCH(QStringList, labels);
	QFETCH(QString, lang);
	core_->setLanguageMode(lang);
	QVERIFY(showPage(760 - 80, 560));
	chatList({});
	// Lists one number and one conversation for each label, with only the first conversation
	// carrying the unread count. Times go down by a second per row, which keeps their order the
	// same in both calls, so any movement comes from the layout and not from sorting.
	const auto listed = [&](int unread) {
		QJsonArray boxes, convs;
		for (int i = 0; i < labels.size(); ++i) {
			const QString did = QStringLiteral("155501020%1").arg(i, 2, 10, QLatin1Char('0'));
			boxes.append(QJsonObject{{"did", did}, {"can_send", true}, {"label", labels[i]}});
			const QString remote = QStringLiteral("155501030%1").arg(i);
			convs.append(QJsonObject{{"id", "sms:" + did + "/" + remote}, {"did", did},
						 {"remote", remote}, {"last_at", 1700000010 - i}, {"unread", i == 0 ? unread : 0},
						 {"last", QJsonObject{{"body", "Is the shop open on Sunday?"}}}});
		}
		/* A second conversation on the first number when it is alone. */
		if (labels.size() == 1)
			convs.append(QJsonObject{{"id", "sms:15550102000/15550103009"}, {"did", "15550102000"},
						 {"remote", "15550103009"}, {"last_at", 1700000001},
						 {"last", QJsonObject{{"body", "Hello"}}}});
		deliver("sms.changed");
		CoreDouble::answer("sms.state", {{"ok", true}, {"data", QJsonObject{{"enabled", true}, {"mailboxes", boxes}}}});
		CoreDouble::answer("sms.list", {{"ok", true}, {"data", QJsonObject{{"conversations", convs}}}});
	};
	listed(1);
	QTRY_VERIFY(item("markAllRead")->isVisible());
	QTRY_VERIFY(item("conversation-1"));
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QQuickItem *chips = item("chips");
	// Height and places are taken after the layout has settled and before the click, as the
	// measure for everything below.
	const qreal chipsHeight = chips->height();
	const auto placeOf = [this](const char *name) { return item(name)->mapToScene({0, 0}); };
	const QPointF first = placeOf("conversation-0");
	const QPointF second = placeOf("conversation-1");
	// No mouse movement follows this click, so the pointer stays over the column while the second
	// list, without unread texts, arrives.
	click(item("conversation-0"));
	listed(0);
	QTRY_VERIFY(!item("markAllRead")->isVisible());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	// Compared exactly and only after polish: the button is already gone, so a layout that closed
	// the gap would have moved the rows by now.
	QCOMPARE(placeOf("conversation-0"), first);
	QCOMPARE(placeOf("conversation-1"), second);
	QCOMPARE(chips->height(), chipsHeight);

	// The far corner of the window is outside the list's column, and leaving the column is what
	// lets the rows move up.
	QTest::mouseMove(window_, QPoint(window_->width() - 2, window_->height() - 2));
	QTRY_VERIFY(placeOf("conversation-0").y() < first.y());
	// The distance between the two rows is unchanged, so the list moved as a whole.
	QCOMPARE(placeOf("conversation-1").y() - placeOf("conversation-0").y(), second.y() - first.y());
	/* With the demo's numbers, the chips took fewer lines. */
	if (labels.size() > 1)
		QVERIFY(chips->height() < chipsHeight);
}

/* The last message of a row as the language in force writes it, also for
 * rows listed before the language changed; a picture's row is tagged as
 * the picture message it is, a text's as a text. */
void TestMessagesPage::lastMessageFollowsTheLanguage()
{
	core_->setLanguageMode(QStringLiteral("en"));
	QVERIFY(showPage(760, 560));
	chatList({});
	// The first row's last message is a file with no words, sent by the user, and the second is a
	// plain text received. One gives "MMS" and a preview built from translated words; the other
	// gives the tag that differs by language.
	texts(true, QJsonArray{QJsonObject{{"id", "sms:15145550100/15145550199"}, {"did", "15145550100"},
					   {"remote", "15145550199"}, {"last_at", 1700000002},
					   {"last", QJsonObject{{"out", true},
								{"attachments", QJsonArray{QJsonObject{{"name", "red-square.png"}}}}}}},
			       QJsonObject{{"id", "sms:15145550100/15145550198"}, {"did", "15145550100"},
					   {"remote", "15145550198"}, {"last_at", 1700000001},
					   {"last", QJsonObject{{"body", "See you"}}}}});
	QTRY_VERIFY(item("conversation-1"));
	const auto tagOf = [this](const char *row) { return textOf("tag", item(row)); };
	QTRY_COMPARE(textOf("last", item("conversation-0")), QStringLiteral("You: File: red-square.png"));
	QCOMPARE(tagOf("conversation-0"), QStringLiteral("MMS"));
	QCOMPARE(tagOf("conversation-1"), QStringLiteral("SMS"));

	// No list is delivered after this, so the new wording has to be made again from what the rows
	// already hold. A preview stored as a finished sentence would stay English.
	core_->setLanguageMode(QStringLiteral("fr"));
	QTRY_COMPARE(textOf("last", item("conversation-0")),
		     QStringLiteral("Vous\u00a0: Fichier : red-square.png"));
	QCOMPARE(tagOf("conversation-0"), QStringLiteral("MMS"));
	// "MMS" is the same in both languages, so this row is the one that proves the tags are
	// translated too.
	QCOMPARE(tagOf("conversation-1"), QStringLiteral("Texto"));
}

QTEST_MAIN(TestMessagesPage)
#include "tst_messagespage.moc"
