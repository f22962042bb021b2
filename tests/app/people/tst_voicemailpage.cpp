// The voicemail page offscreen over the bridge on the scripted core: the
// tab's count of new messages, the empty and loading list, the mailbox
// picker, the caller of a row, lengths as minutes and seconds, moments in
// the language's formats, the player's ten-second steps at the ends, the
// one question before a deletion, the error line's words (nothing under it
// moves), the mailbox that can't be called, the greetings' active choice,
// the draft's errors and the slot it is saved to, a message that goes away
// or plays while a call rings, the call card's transfer into a colleague's
// voicemail through the store, and every control inside the smallest
// window in French.
#include "core_double.h"
#include "quick_texts.h"
#include "reader_tree.h"
#include "screen_test.h"
#include "tab_walk.h"

#include <QAccessible>
#include <QDir>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

QJsonObject message(const QString &id, const QJsonObject &from, int line = 1)
{
	return {{"id", id}, {"line", line}, {"from", from}, {"received_at", "2026-01-05T09:30:00Z"},
		{"duration_ms", 30000}, {"read", false}, {"saved", false}};
}

void messages(const QJsonArray &rows)
{
	deliver("voicemail.messages", {{"messages", rows}, {"tag", "page"}});
}

void playback(const QString &id, const QString &state, int position)
{
	deliver("voicemail.playback",
		{{"id", id}, {"state", state}, {"position_ms", position}, {"duration_ms", 30000}});
}

/* Every item of that object name under from, in the order of the tree. */
QList<QQuickItem *> itemsNamed(QQuickItem *from, const QString &name)
{
	QList<QQuickItem *> out;
	for (QQuickItem *child : from->childItems()) {
		if (child->objectName() == name)
			out << child;
		out << itemsNamed(child, name);
	}
	return out;
}

} // namespace

class TestVoicemailPage : public ScreenTest
{
	Q_OBJECT

private slots:
	void init();
	void theTabCountsNewMessages();
	void anEmptyListSaysSoOnceItArrives();
	void thePickerShowsWithTwoMailboxes();
	void aRowNamesItsCaller_data();
	void aRowNamesItsCaller();
	void aRowOfWrongTypesStillShows();
	void lengthsAsMinutesAndSeconds_data();
	void lengthsAsMinutesAndSeconds();
	void momentsAsTheLanguageWritesThem_data();
	void momentsAsTheLanguageWritesThem();
	void theCallCardTransfersIntoAVoicemail();
	void tenSecondStepsStopAtTheEnds_data();
	void tenSecondStepsStopAtTheEnds();
	void aMessagePlayedToItsEndPlaysAgain();
	void keysChooseAMessageToPlay();
	void aMessagePlayedFromTheKeysKeepsTheListInTheTabChain();
	void deletingAsksOnce();
	void keysReachEveryActionOfARow_data();
	void keysReachEveryActionOfARow();
	void theDeleteKeyAsksAsTheButtonDoes();
	void aRightClickOpensTheNamedMenu();
	void errorsInWords_data();
	void errorsInWords();
	void aMailboxWithoutANumberCantBeCalled();
	void draftErrorsInWords_data();
	void draftErrorsInWords();
	void greetingsShowTheActiveChoice();
	void theDraftIsSavedToTheSlotChosen();
	void aGreetingIsReplacedOnlyAfterAsking();
	void saveAsStartsOnAFreeGreeting_data();
	void saveAsStartsOnAFreeGreeting();
	void aSavedGreetingLeavesSaveAsOnAFreeSlot();
	void deletingTheActiveGreetingAsksAndGoesBack();
	void aMessageGoneElsewhereLeavesThePage();
	void aRingingCallPausesTheMessage();
	void inFrenchEveryControlFitsTheSmallestWindow();

private:
	QQuickItem *page() const { return item("page"); }
	QJsonObject report() const { return probe(page(), "voicemail-page"); }
	QJsonObject row(int index) const
	{
		return report().value("rows").toArray().at(index).toObject();
	}
};

void TestVoicemailPage::init()
{
	ScreenTest::init();
	core_->exposeAreas(*engine_->rootContext());
	lineState("Office", "registered", {{"line", 1}});
	/* The smallest main window, with the colours it gives the controls. */
	QVERIFY(show("Window { width: 760; height: 560; visible: true\n"
		     " palette.window: Theme.bg; palette.windowText: Theme.text\n"
		     " palette.base: Theme.inputBg; palette.text: Theme.inputText\n"
		     " palette.button: Theme.buttonBg; palette.buttonText: Theme.buttonText\n"
		     " palette.light: Theme.surface; palette.mid: Theme.divider\n"
		     " VoicemailPage { objectName: \"page\"; anchors.fill: parent } }"));
	QVERIFY(page());
}

void TestVoicemailPage::theTabCountsNewMessages()
{
	QCOMPARE(textOf("label", item("messagesTab")), QStringLiteral("Messages"));
	deliver("voicemail.state", {{"account", "Office"}, {"new", 3}, {"old", 1}});
	QCOMPARE(textOf("label", item("messagesTab")), QStringLiteral("Messages (3 new)"));
	QCOMPARE(textOf("label", item("greetingsTab")), QStringLiteral("Greetings"));
}

void TestVoicemailPage::anEmptyListSaysSoOnceItArrives()
{
	/* Shown once: one reload of each. */
	QCOMPARE(countOf("voicemail.list"), 1);
	QCOMPARE(countOf("voicemail.greetings"), 1);
	QVERIFY(!item("noMessages")->isVisible());
	QVERIFY(item("loadingIndicator")->isVisible());
	messages({});
	QVERIFY(item("noMessages")->isVisible());
	QVERIFY(!item("loadingIndicator")->isVisible());
	QCOMPARE(textOf("noMessages"), QStringLiteral("No messages"));
}

void TestVoicemailPage::thePickerShowsWithTwoMailboxes()
{
	QVERIFY(report().value("linePick").isNull());
	lineState("Home", "registered", {{"line", 2}});
	QVERIFY(!report().value("linePick").isNull());
	QCOMPARE(item("linePick")->property("displayText").toString(), QStringLiteral("All lines"));

	/* The greetings belong to one line: the first mailbox's. */
	QVERIFY(clickAt(report().value("greetingsTab")));
	QCOMPARE(report().value("line").toInt(), 1);
	QCOMPARE(argsOf("voicemail.greetings").value("line").toInt(), 1);
	QCOMPARE(item("linePick")->property("displayText").toString(), QStringLiteral("Office"));
}

void TestVoicemailPage::aRowNamesItsCaller_data()
{
	QTest::addColumn<QJsonObject>("from");
	QTest::addColumn<QString>("caller");
	QTest::addColumn<bool>("callBack");
	QTest::addColumn<QString>("detailsStart");

	QTest::newRow("name and number") << QJsonObject{{"name", "Anne Roy"}, {"number", "5145550100"}}
					 << "Anne Roy" << true << "(514) 555-0100  ·  ";
	QTest::newRow("number alone") << QJsonObject{{"number", "5145550100"}} << "(514) 555-0100" << true << "";
	QTest::newRow("number as the service writes it") << QJsonObject{{"number", "+15145550100"}}
							  << "(514) 555-0100" << true << "";
	QTest::newRow("nobody") << QJsonObject{} << "Unknown caller" << false << "";
}

void TestVoicemailPage::aRowNamesItsCaller()
{
	QFETCH(QJsonObject, from);
	QFETCH(QString, caller);
	QFETCH(bool, callBack);
	QFETCH(QString, detailsStart);

	messages({message("a1", from)});
	QCOMPARE(report().value("count").toInt(), 1);
	QQuickItem *list = item("messageList");
	QCOMPARE(textOf("caller", list), caller);
	QCOMPARE(item("callBackButton", list)->isVisible(), callBack);
	const QString details = textOf("details", list);
	QVERIFY2(details.endsWith(QStringLiteral("  ·  0:30")), qPrintable(details));
	if (!detailsStart.isEmpty())
		QVERIFY2(details.startsWith(detailsStart), qPrintable(details));
	QVERIFY(item("newBadge", list)->isVisible());
}

void TestVoicemailPage::aRowOfWrongTypesStillShows()
{
	messages({QJsonObject{{"id", "a1"}, {"line", "one"}, {"from", "Front desk"}, {"received_at", 17},
			      {"duration_ms", "long"}, {"read", "yes"}, {"saved", 1}}});
	QCOMPARE(report().value("count").toInt(), 1);
	QQuickItem *list = item("messageList");
	QCOMPARE(textOf("caller", list), QStringLiteral("Front desk"));
	QCOMPARE(textOf("details", list), QStringLiteral("0:00"));
	QVERIFY(!item("callBackButton", list)->isVisible());
	QVERIFY(item("newBadge", list)->isVisible());
	QVERIFY(clickAt(row(0).value("play")));
	QCOMPARE(argsOf("voicemail.play").value("message").toString(), QStringLiteral("a1"));
}

void TestVoicemailPage::lengthsAsMinutesAndSeconds_data()
{
	QTest::addColumn<int>("ms");
	QTest::addColumn<QString>("text");
	QTest::newRow("499 ms") << 499 << "0:00";
	QTest::newRow("500 ms") << 500 << "0:01";
	QTest::newRow("59 500 ms") << 59500 << "1:00";
	QTest::newRow("61 s") << 61000 << "1:01";
	QTest::newRow("62 min") << 3725000 << "62:05";
}

void TestVoicemailPage::lengthsAsMinutesAndSeconds()
{
	QFETCH(int, ms);
	QFETCH(QString, text);
	QVariant out;
	QVERIFY(QMetaObject::invokeMethod(page(), "mmss", Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, ms)));
	QCOMPARE(out.toString(), text);
}

void TestVoicemailPage::momentsAsTheLanguageWritesThem_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QDateTime>("at");
	QTest::addColumn<QString>("text");

	/* The day as the history's headers write it, the time of day in the
	 * program's one form per language. */
	const QDateTime today(QDate::currentDate(), QTime(9, 5));
	const QDateTime yesterday = today.addDays(-1);
	const QDateTime longAgo(QDate(2025, 1, 5), QTime(21, 5));
	QTest::newRow("today") << "en" << today << "9:05 AM";
	QTest::newRow("today in French") << "fr" << today << "9 h 05";
	QTest::newRow("yesterday") << "en" << yesterday << "Yesterday, 9:05 AM";
	QTest::newRow("yesterday in French") << "fr" << yesterday << "Hier, 9 h 05";
	QTest::newRow("another year") << "en" << longAgo << "Sunday 5 January 2025, 9:05 PM";
	QTest::newRow("another year in French") << "fr" << longAgo << "dimanche 5 janvier 2025, 21 h 05";
	QTest::newRow("no date") << "en" << QDateTime() << "";
}

/* The moment a row draws, before its length. */
void TestVoicemailPage::momentsAsTheLanguageWritesThem()
{
	QFETCH(QString, language);
	QFETCH(QDateTime, at);
	QFETCH(QString, text);

	core_->setLanguageMode(language);
	QJsonObject row = message("a1", {{"number", "5145550100"}});
	row.insert("received_at", at.isValid() ? at.toUTC().toString(Qt::ISODate) : QStringLiteral("yesterday"));
	messages({row});
	QCOMPARE(report().value("count").toInt(), 1);
	QTRY_COMPARE(textOf("details", item("messageList")),
		     text.isEmpty() ? QStringLiteral("0:30") : text + QStringLiteral("  ·  0:30"));
}

void TestVoicemailPage::theCallCardTransfersIntoAVoicemail()
{
	QSignalSpy notices(core_.get(), &CoreBridge::notice);
	QVERIFY(show("Window { width: 400; height: 200; visible: true\n"
		     " CallCardTransfer { objectName: \"xfer\"; callId: \"c1\"; width: 380 } }"));
	item("xferTo")->setProperty("text", " 204 ");
	click(item("transferToVoicemail"));
	QCOMPARE(argsOf("call.transfer_to_voicemail"), (QJsonObject{{"call", "c1"}, {"extension", "204"}}));
	CoreDouble::answer("call.transfer_to_voicemail", {{"ok", false}, {"error", "invalid"}});
	QCOMPARE(noticesOf(notices), QStringList{"Enter an extension (digits only)."});
}

void TestVoicemailPage::tenSecondStepsStopAtTheEnds_data()
{
	QTest::addColumn<int>("position");
	QTest::addColumn<QString>("button");
	QTest::addColumn<int>("sent");
	QTest::newRow("back at 3 s") << 3000 << "back" << 0;
	QTest::newRow("ahead at 25 s") << 25000 << "ahead" << 30000;
	QTest::newRow("back at 15 s") << 15000 << "back" << 5000;
}

void TestVoicemailPage::tenSecondStepsStopAtTheEnds()
{
	QFETCH(int, position);
	QFETCH(QString, button);
	QFETCH(int, sent);

	messages({message("a1", {{"number", "5145550100"}})});
	QVERIFY(row(0).value("seek").isNull());
	playback("a1", "playing", position);
	QVERIFY(row(0).value("seek").isArray());
	QVERIFY(clickAt(row(0).value(button)));
	QCOMPARE(argsOf("voicemail.seek").value("position_ms").toInt(), sent);
	QCOMPARE(report().value("position").toInt(), sent);
}

/* Played to its end, a message keeps its player, at the end; playing it
 * again starts it afresh, and a step back from the end plays from there. */
void TestVoicemailPage::aMessagePlayedToItsEndPlaysAgain()
{
	messages({message("a1", {{"number", "5145550100"}})});
	QVERIFY(clickAt(row(0).value("play")));
	playback("a1", "playing", 0);
	playback("a1", "done", 30000);
	QVERIFY(row(0).value("seek").isArray());
	QCOMPARE(textOf("time", item("messageList")), QStringLiteral("0:30 / 0:30"));
	QCOMPARE(item("playButton", item("messageList"))->property("iconName").toString(),
		 QStringLiteral("play"));

	QVERIFY(clickAt(row(0).value("play")));
	QCOMPARE(countOf("voicemail.play"), 2);
	QCOMPARE(countOf("voicemail.resume"), 0);
	playback("a1", "playing", 0);
	QCOMPARE(item("seekBar", item("messageList"))->property("value").toDouble(), 0.0);

	playback("a1", "done", 30000);
	QVERIFY(clickAt(row(0).value("back")));
	QCOMPARE(countOf("voicemail.play"), 3);
	QCOMPARE(countOf("voicemail.seek"), 0);
	playback("a1", "playing", 0);
	QCOMPARE(argsOf("voicemail.seek").value("position_ms").toInt(), 20000);

	/* Paused at the very end, it plays again from the start too. */
	playback("a1", "paused", 30000);
	QVERIFY(clickAt(row(0).value("play")));
	QCOMPARE(countOf("voicemail.play"), 4);
	QCOMPARE(countOf("voicemail.resume"), 0);
}

/* The message list is one stop of the Tab chain: Down chooses the next
 * message, Enter or Space plays or pauses the one chosen. */
void TestVoicemailPage::keysChooseAMessageToPlay()
{
	messages({message("a1", {{"number", "5145550100"}}), message("b2", {{"number", "5145550101"}})});
	QQuickItem *list = item("messageList");
	list->forceActiveFocus(Qt::TabFocusReason);
	QTest::keyClick(window_, Qt::Key_Down);
	QTest::keyClick(window_, Qt::Key_Return);
	QCOMPARE(argsOf("voicemail.play").value("message").toString(), QStringLiteral("b2"));
	playback("b2", "playing", 1000);
	QTest::keyClick(window_, Qt::Key_Space);
	QCOMPARE(countOf("voicemail.pause"), 1);
	QCOMPARE(countOf("voicemail.delete") + countOf("voicemail.mark") - 1, 0);
}

/* A message played with Return shows its player in its row: Tab goes on
 * through the player's controls and the page, and comes back to the list
 * at its chosen row (ringed; Down goes on to the next message), never
 * straight to the player's last control. */
void TestVoicemailPage::aMessagePlayedFromTheKeysKeepsTheListInTheTabChain()
{
	messages({message("a1", {{"number", "5145550100"}}), message("b2", {{"number", "5145550101"}})});
	QQuickItem *list = item("messageList");
	list->forceActiveFocus(Qt::TabFocusReason);
	QTest::keyClick(window_, Qt::Key_Return);
	QCOMPARE(argsOf("voicemail.play").value("message").toString(), QStringLiteral("a1"));
	playback("a1", "playing", 1000);
	QTRY_VERIFY(item("seekBar", list));
	QVERIFY(QQuickTest::qWaitForPolish(window_));

	QQuickItem *row = list->property("currentItem").value<QQuickItem *>();
	QVERIFY(row);
	for (int round = 0; round < 2; ++round) {
		bool left = false;
		QQuickItem *focused = nullptr;
		for (int i = 0; i < 20; ++i) {
			QTest::keyClick(window_, Qt::Key_Tab);
			focused = window_->activeFocusItem();
			if (!isUnder(focused, list))
				left = true;
			else if (left)
				break;
		}
		QCOMPARE(focused, row);
		QVERIFY(row->property("keyFocused").toBool());
	}
	QTest::keyClick(window_, Qt::Key_Down);
	QCOMPARE(list->property("currentIndex").toInt(), 1);
	QTest::keyClick(window_, Qt::Key_Return);
	QCOMPARE(argsOf("voicemail.play").value("message").toString(), QStringLiteral("b2"));
}

void TestVoicemailPage::deletingAsksOnce()
{
	messages({message("a1", {{"number", "5145550100"}})});
	QVERIFY(row(0).value("confirm").isNull());
	QVERIFY(clickAt(row(0).value("del")));
	QCOMPARE(textOf("confirmText"), QStringLiteral("Delete this message?"));
	QVERIFY(row(0).value("del").isNull());
	QCOMPARE(countOf("voicemail.delete"), 0);
	QVERIFY(clickAt(row(0).value("confirm")));
	QCOMPARE(countOf("voicemail.delete"), 1);
	QCOMPARE(argsOf("voicemail.delete").value("message").toString(), QStringLiteral("a1"));
	QVERIFY(row(0).value("confirm").isNull());

	deliver("voicemail.deleted", {{"id", "a1"}});
	QCOMPARE(report().value("count").toInt(), 0);
}

void TestVoicemailPage::keysReachEveryActionOfARow_data()
{
	QTest::addColumn<int>("downs");
	QTest::addColumn<QString>("entry");
	QTest::addColumn<QString>("command");
	QTest::addColumn<QJsonObject>("args");
	QTest::newRow("Listen") << 0 << "Listen" << "voicemail.play" << QJsonObject{{"message", "b2"}};
	/* A call starts with the number to call with. */
	QTest::newRow("Call back") << 1 << "Call back" << "caller_id.suggest"
				   << QJsonObject{{"to", "5145550101"}, {"account", "Office"}};
	QTest::newRow("Keep") << 2 << "Keep" << "voicemail.mark" << QJsonObject{{"message", "b2"}, {"saved", true}};
}

/* The Menu key (or Shift+F10) on the message the list's keys are on
 * offers each of its row's actions, in the row's order; the arrow keys
 * and Return do the one chosen, for that message. A screen reader hears
 * in the row's description which keys reach them. */
void TestVoicemailPage::keysReachEveryActionOfARow()
{
	QFETCH(int, downs);
	QFETCH(QString, entry);
	QFETCH(QString, command);
	QFETCH(QJsonObject, args);
	messages({message("a1", {{"number", "5145550100"}}), message("b2", {{"number", "5145550101"}})});
	QQuickItem *list = item("messageList");
	list->forceActiveFocus(Qt::TabFocusReason);
	QTest::keyClick(window_, Qt::Key_Down);
	QTest::keyClick(window_, entry == "Keep" ? Qt::Key_F10 : Qt::Key_Menu,
			entry == "Keep" ? Qt::ShiftModifier : Qt::NoModifier);
	QQuickItem *row = list->property("currentItem").value<QQuickItem *>();
	QObject *menu = nullptr;
	QTRY_VERIFY((menu = row->property("actions").value<QObject *>()) && menu->property("opened").toBool());
	QStringList entries;
	for (QQuickItem *one : itemsNamed(menu->property("contentItem").value<QQuickItem *>(), "messageAction"))
		if (one->isVisible())
			entries << one->property("text").toString();
	QCOMPARE(entries, (QStringList{"Listen", "Call back", "Keep", "Delete"}));
	for (int i = 0; i <= downs; ++i)
		QTest::keyClick(window_, Qt::Key_Down);
	CoreDouble::clearCommands();
	QTest::keyClick(window_, Qt::Key_Return);
	QTRY_VERIFY(!menu->property("visible").toBool());
	QCOMPARE(countOf(command), 1);
	const QJsonObject sent = argsOf(command);
	for (auto it = args.constBegin(); it != args.constEnd(); ++it)
		QCOMPARE(sent.value(it.key()), it.value());
	/* The keys are back on the list, on the same message. */
	QTRY_VERIFY(list->hasActiveFocus());
	QCOMPARE(list->property("currentIndex").toInt(), 1);

	QAccessible::setActive(true);
	QTRY_VERIFY(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Description).contains("Menu"));
}

/* A right click on a message opens the menu that its Menu key opens, at
 * the pointer, on the message clicked; a screen reader hears whose
 * message the menu is about as it opens, not a bare "popup menu". */
void TestVoicemailPage::aRightClickOpensTheNamedMenu()
{
	messages({message("a1", {{"number", "5145550100"}}),
		  message("b2", {{"name", "Bob Tremblay"}, {"number", "5145550102"}})});
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	const QPoint at = pointOf(row(1).value("play")) + QPoint(120, 0);
	QTest::mouseClick(window_, Qt::RightButton, {}, at);
	QQuickItem *list = item("messageList");
	QTRY_COMPARE(list->property("currentIndex").toInt(), 1);
	QQuickItem *clicked = list->property("currentItem").value<QQuickItem *>();
	QObject *menu = nullptr;
	QTRY_VERIFY((menu = clicked->property("actions").value<QObject *>()) && menu->property("opened").toBool());
	QQuickItem *shown = menu->property("contentItem").value<QQuickItem *>();
	QVERIFY(shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height())).contains(at + QPoint(2, 2)));
	QCOMPARE(menu->property("title").toString(), QString("Message from Bob Tremblay"));

	/* Read as a named menu (its popup's object in the tree). */
	QTest::keyClick(window_, Qt::Key_Escape);
	QTRY_VERIFY(!menu->property("visible").toBool());
	screenReaderStarts();
	QTest::mouseClick(window_, Qt::RightButton, {}, at);
	QTRY_VERIFY(menu->property("opened").toBool());
	QAccessibleInterface *read = QAccessible::queryAccessibleInterface(shown->parentItem());
	QVERIFY(read);
	QCOMPARE(read->role(), QAccessible::PopupMenu);
	QCOMPARE(read->text(QAccessible::Name), QString("Message from Bob Tremblay"));
}

/* Delete on the message the keys are on asks the row's question, as its
 * button does (and as its menu's Delete does), with the keys on "No":
 * Escape keeps the message and gives the keys back to the list; "Yes,
 * delete" deletes it. */
void TestVoicemailPage::theDeleteKeyAsksAsTheButtonDoes()
{
	messages({message("a1", {{"number", "5145550100"}}), message("b2", {{"number", "5145550101"}})});
	QQuickItem *list = item("messageList");
	list->forceActiveFocus(Qt::TabFocusReason);
	QTest::keyClick(window_, Qt::Key_Down);
	QTest::keyClick(window_, Qt::Key_Delete);
	QTRY_VERIFY(!row(1).value("confirm").isNull());
	QVERIFY(row(0).value("confirm").isNull());
	QCOMPARE(countOf("voicemail.delete"), 0);
	QTRY_COMPARE(window_->activeFocusItem(), item("noButton"));
	QTest::keyClick(window_, Qt::Key_Escape);
	QTRY_VERIFY(row(1).value("confirm").isNull());
	QTRY_VERIFY(list->hasActiveFocus());
	QCOMPARE(countOf("voicemail.delete"), 0);

	/* The menu's Delete asks the same. */
	QTest::keyClick(window_, Qt::Key_Menu);
	QQuickItem *current = list->property("currentItem").value<QQuickItem *>();
	QObject *menu = nullptr;
	QTRY_VERIFY((menu = current->property("actions").value<QObject *>()) && menu->property("opened").toBool());
	for (int i = 0; i < 4; ++i)
		QTest::keyClick(window_, Qt::Key_Down);
	QTest::keyClick(window_, Qt::Key_Return);
	QTRY_VERIFY(!row(1).value("confirm").isNull());
	QTRY_COMPARE(window_->activeFocusItem(), item("noButton"));
	QTest::keyClick(window_, Qt::Key_Escape);
	QTRY_VERIFY(list->hasActiveFocus());

	QTest::keyClick(window_, Qt::Key_Delete);
	QTRY_COMPARE(window_->activeFocusItem(), item("noButton"));
	QTest::keyClick(window_, Qt::Key_Tab);
	QCOMPARE(window_->activeFocusItem(), item("yesButton"));
	QTest::keyClick(window_, Qt::Key_Space);
	QCOMPARE(countOf("voicemail.delete"), 1);
	QCOMPARE(argsOf("voicemail.delete").value("message").toString(), QStringLiteral("b2"));
	QTRY_VERIFY(list->hasActiveFocus());
}

void TestVoicemailPage::errorsInWords_data()
{
	QTest::addColumn<QString>("code");
	QTest::addColumn<QString>("text");
	QTest::newRow("rate_limited") << "rate_limited" << "Too many changes: try again in a moment.";
	QTest::newRow("unreachable") << "unreachable" << "Voicemail can't be reached right now.";
	QTest::newRow("invalid") << "invalid" << "Something went wrong (invalid).";
	QTest::newRow("not_found") << "not_found" << "";
}

void TestVoicemailPage::errorsInWords()
{
	QFETCH(QString, code);
	QFETCH(QString, text);
	const QPoint listBefore = centreOf(item("messageList"));
	deliver("voicemail.error", {{"op", "mark"}, {"code", code}});
	QCOMPARE(textOf("errorLine"), text);
	/* Nothing moves under the pointer when the line shows. */
	report();
	QCOMPARE(centreOf(item("messageList")), listBefore);
}

void TestVoicemailPage::aMailboxWithoutANumberCantBeCalled()
{
	QSignalSpy notices(core_.get(), &CoreBridge::notice);
	QVERIFY(clickAt(report().value("callMailbox")));
	QVERIFY(!argsOf("voicemail.call").contains("account"));
	CoreDouble::answer("voicemail.call", {{"ok", false}, {"error", "no_number"}});
	QCOMPARE(noticesOf(notices), QStringList{"Voicemail can't be called."});
}

void TestVoicemailPage::draftErrorsInWords_data()
{
	QTest::addColumn<QString>("code");
	QTest::addColumn<QString>("text");
	QTest::newRow("unsupported") << "unsupported" << "This file can't be used: choose a WAV file.";
	QTest::newRow("too_long") << "too_long" << "This greeting is too long (2 minutes at most).";
	QTest::newRow("silence") << "silence" << "Nothing was heard. Check the microphone and try again.";
	QTest::newRow("failed") << "failed" << "Something went wrong (failed).";
}

void TestVoicemailPage::draftErrorsInWords()
{
	QFETCH(QString, code);
	QFETCH(QString, text);
	QVERIFY(clickAt(report().value("greetingsTab")));
	deliver("voicemail.recording", {{"state", "error"}, {"error", code}});
	QCOMPARE(textOf("draftError"), text);
	/* The user can try again at once. */
	QVERIFY(!report().value("record").isNull());
}

void TestVoicemailPage::greetingsShowTheActiveChoice()
{
	QVERIFY(clickAt(report().value("greetingsTab")));
	QCOMPARE(report().value("active"), QJsonValue());
	QVERIFY(item("defaultChoice")->property("checked").toBool());

	const QJsonArray greetings{QJsonObject{{"slot", 1}, {"duration_ms", 12000}},
			       QJsonObject{{"slot", 7}, {"duration_ms", 4000}, {"recorded_at", "2026-01-05T09:30:00Z"}}};
	const auto choices = [this] {
		QStringList out;
		for (QQuickItem *title : itemsNamed(window_->contentItem(), "greetingTitle"))
			out << title->property("text").toString() + (title->property("font").value<QFont>().bold() ? "*" : "");
		return out.join(',');
	};
	deliver("voicemail.greetings", {{"slots", greetings}, {"active_slot", 7}});
	QVERIFY(!item("defaultChoice")->property("checked").toBool());
	QCOMPARE(choices(), QStringLiteral("Greeting 1,Greeting 7*"));
	QStringList details;
	for (QQuickItem *d : itemsNamed(window_->contentItem(), "greetingDetails"))
		details << d->property("text").toString();
	QCOMPARE(details.first(), QStringLiteral("0:12"));
	QVERIFY2(details.last().startsWith(QStringLiteral("0:04  ·  ")), qPrintable(details.last()));

	deliver("voicemail.greetings", {{"slots", greetings}, {"active_slot", QJsonValue::Null}});
	QVERIFY(item("defaultChoice")->property("checked").toBool());
	QCOMPARE(choices(), QStringLiteral("Greeting 1,Greeting 7"));

	/* A slot that no listed greeting has: nothing is checked. */
	deliver("voicemail.greetings", {{"slots", greetings}, {"active_slot", 5}});
	QVERIFY(!item("defaultChoice")->property("checked").toBool());
	for (QQuickItem *choice : itemsNamed(window_->contentItem(), "greetingChoice"))
		QVERIFY(!choice->property("checked").toBool());

	QVERIFY(clickAt(report().value("defaultChoice")));
	QVERIFY(argsOf("voicemail.greeting_active").value("slot").isNull());
}

void TestVoicemailPage::theDraftIsSavedToTheSlotChosen()
{
	QVERIFY(clickAt(report().value("greetingsTab")));
	deliver("voicemail.recording", {{"state", "ready"}, {"duration_ms", 8200}});
	QCOMPARE(textOf("readyText"), QStringLiteral("Ready: 0:08. Listen to it before saving."));
	QVERIFY(QMetaObject::invokeMethod(item("slotBox"), "activated", Q_ARG(int, 3)));
	QVERIFY(clickAt(report().value("saveDraft")));
	QCOMPARE(argsOf("voicemail.greeting_save"), (QJsonObject{{"slot", "name"}, {"tag", "saved"}, {"line", 1}}));
	deliver("voicemail.greetings", {{"slots", QJsonArray{}}, {"tag", "saved"}});
	QCOMPARE(report().value("draft").toString(), QStringLiteral("idle"));
	QVERIFY(!report().value("record").isNull());
}

/* A slot that holds a greeting is replaced only once the user says so; a
 * free slot takes the draft at once. */
void TestVoicemailPage::aGreetingIsReplacedOnlyAfterAsking()
{
	QVERIFY(clickAt(report().value("greetingsTab")));
	deliver("voicemail.greetings",
		{{"slots", QJsonArray{QJsonObject{{"slot", 1}, {"duration_ms", 12000}}}}});
	deliver("voicemail.recording", {{"state", "ready"}, {"duration_ms", 8200}});
	QObject *dialog = item("page")->findChild<QObject *>("replaceGreeting");
	QVERIFY(dialog);

	/* "Save as" starts on the free greeting 2: greeting 1 is chosen. */
	QCOMPARE(item("slotBox")->property("displayText").toString(), QStringLiteral("Greeting 2"));
	QVERIFY(QMetaObject::invokeMethod(item("slotBox"), "activated", Q_ARG(int, 0)));
	QVERIFY(clickAt(report().value("saveDraft")));
	QTRY_VERIFY(dialog->property("opened").toBool());
	QCOMPARE(dialog->property("title").toString(), QStringLiteral("Replace “Greeting 1”?"));
	QCOMPARE(countOf("voicemail.greeting_save"), 0);
	click(item("keepGreeting"));
	QTRY_VERIFY(!dialog->property("visible").toBool());
	QCOMPARE(countOf("voicemail.greeting_save"), 0);

	QVERIFY(clickAt(report().value("saveDraft")));
	QTRY_VERIFY(dialog->property("opened").toBool());
	click(item("replaceGreetingOk"));
	QCOMPARE(argsOf("voicemail.greeting_save"), (QJsonObject{{"slot", "1"}, {"tag", "saved"}, {"line", 1}}));

	QVERIFY(QMetaObject::invokeMethod(item("slotBox"), "activated", Q_ARG(int, 1)));
	QVERIFY(clickAt(report().value("saveDraft")));
	QCOMPARE(countOf("voicemail.greeting_save"), 2);
	QCOMPARE(argsOf("voicemail.greeting_save").value("slot").toString(), QStringLiteral("2"));
	QVERIFY(!dialog->property("visible").toBool());
}

/* "Save as" starts on the first greeting that holds nothing, whichever
 * is active, so that a new greeting replaces none unasked; greeting 1
 * when none is free. The box shows it, and the user's own choice stays
 * as the greetings change. */
void TestVoicemailPage::saveAsStartsOnAFreeGreeting_data()
{
	QTest::addColumn<QList<int>>("taken");
	QTest::addColumn<int>("active");
	QTest::addColumn<QString>("shown");
	QTest::newRow("none") << QList<int>{} << 0 << "Greeting 1";
	QTest::newRow("1 active") << QList<int>{1} << 1 << "Greeting 2";
	QTest::newRow("1 and 3, 3 active") << QList<int>{1, 3} << 3 << "Greeting 2";
	QTest::newRow("1 and 2, 7 active") << QList<int>{1, 2, 7} << 7 << "Greeting 3";
	QTest::newRow("all") << QList<int>{1, 2, 3} << 2 << "Greeting 1";
}

void TestVoicemailPage::saveAsStartsOnAFreeGreeting()
{
	QFETCH(QList<int>, taken);
	QFETCH(int, active);
	QFETCH(QString, shown);
	QVERIFY(clickAt(report().value("greetingsTab")));
	QJsonArray greetings;
	for (int slot : taken)
		greetings.append(QJsonObject{{"slot", slot}, {"duration_ms", 5000}});
	deliver("voicemail.greetings", {{"slots", greetings},
					{"active_slot", active ? QJsonValue(active) : QJsonValue()}});
	deliver("voicemail.recording", {{"state", "ready"}, {"duration_ms", 8200}});
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QQuickItem *box = item("slotBox");
	QVERIFY(box->isVisible());
	QCOMPARE(box->property("displayText").toString(), shown);
	QVERIFY(visibleTexts(box).contains(shown));
	if (taken.size() < 3) {
		QVERIFY(clickAt(report().value("saveDraft")));
		QCOMPARE(argsOf("voicemail.greeting_save").value("slot").toString(), shown.right(1));
	}

	/* Chosen by the user, the slot stays as the greetings change. */
	QVERIFY(QMetaObject::invokeMethod(box, "activated", Q_ARG(int, 3)));
	deliver("voicemail.greetings", {{"slots", QJsonArray{}}});
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(box->property("displayText").toString(), QStringLiteral("Your name"));
}

/* The slot the user picked in "Save as" (from the list, as a click does)
 * is for that greeting: once it is saved, the box shows the next free
 * slot, not the one just filled. */
void TestVoicemailPage::aSavedGreetingLeavesSaveAsOnAFreeSlot()
{
	QVERIFY(clickAt(report().value("greetingsTab")));
	deliver("voicemail.greetings", {{"slots", QJsonArray{QJsonObject{{"slot", 1}, {"duration_ms", 5000}}}}});
	deliver("voicemail.recording", {{"state", "ready"}, {"duration_ms", 8200}});
	QQuickItem *box = item("slotBox");
	QCOMPARE(box->property("displayText").toString(), QStringLiteral("Greeting 2"));
	/* Picked from the list: the box's own index changes, then it tells. */
	box->setProperty("currentIndex", 2);
	QVERIFY(QMetaObject::invokeMethod(box, "activated", Q_ARG(int, 2)));
	QVERIFY(clickAt(report().value("saveDraft")));
	QCOMPARE(argsOf("voicemail.greeting_save").value("slot").toString(), QStringLiteral("3"));
	deliver("voicemail.greetings", {{"slots", QJsonArray{QJsonObject{{"slot", 1}, {"duration_ms", 5000}},
							     QJsonObject{{"slot", 3}, {"duration_ms", 8200}}}},
					{"tag", "saved"}});
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(box->property("displayText").toString(), QStringLiteral("Greeting 2"));
	QVERIFY(visibleTexts(box).contains(QStringLiteral("Greeting 2")));

	/* The next greeting goes there unasked. */
	deliver("voicemail.recording", {{"state", "ready"}, {"duration_ms", 4000}});
	QVERIFY(clickAt(report().value("saveDraft")));
	QCOMPARE(argsOf("voicemail.greeting_save").value("slot").toString(), QStringLiteral("2"));
}

/* Deleting the greeting callers hear asks first, naming the one they will
 * hear instead: the greeting active before it, made active again once it
 * is gone. Another greeting is deleted at once. */
void TestVoicemailPage::deletingTheActiveGreetingAsksAndGoesBack()
{
	QVERIFY(clickAt(report().value("greetingsTab")));
	const auto greeting = [](int slot) { return QJsonObject{{"slot", slot}, {"duration_ms", 5000}}; };
	const auto rowButton = [this](int index, const char *name) {
		const QList<QQuickItem *> all = itemsNamed(window_->contentItem(), name);
		return index < all.size() ? all.at(index) : nullptr;
	};
	deliver("voicemail.greetings", {{"slots", QJsonArray{greeting(1), greeting(2), greeting(3)}}, {"active_slot", 1}});
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	click(rowButton(1, "greetingChoice"));
	QCOMPARE(argsOf("voicemail.greeting_active").value("slot").toInt(), 2);
	deliver("voicemail.greetings", {{"slots", QJsonArray{greeting(1), greeting(2), greeting(3)}}, {"active_slot", 2}});
	QObject *dialog = page()->findChild<QObject *>("deleteGreeting");
	QVERIFY(dialog);

	/* Not the active one: at once. */
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	click(rowButton(2, "greetingDelete"));
	QCOMPARE(argsOf("voicemail.greeting_delete").value("slot").toString(), QStringLiteral("3"));
	QVERIFY(!dialog->property("visible").toBool());
	deliver("voicemail.greetings", {{"slots", QJsonArray{greeting(1), greeting(2)}}, {"active_slot", 2}});

	/* The active one: asked, and kept on Cancel. */
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	click(rowButton(1, "greetingDelete"));
	QTRY_VERIFY(dialog->property("opened").toBool());
	QCOMPARE(dialog->property("title").toString(), QStringLiteral("Delete “Greeting 2”?"));
	QVERIFY(visibleTexts(window_->contentItem())
			.contains(QStringLiteral("Callers hear it now. Once it is deleted, they hear “Greeting 1” again.")));
	click(item("keepActiveGreeting"));
	QTRY_VERIFY(!dialog->property("visible").toBool());
	QCOMPARE(countOf("voicemail.greeting_delete"), 1);

	click(rowButton(1, "greetingDelete"));
	QTRY_VERIFY(dialog->property("opened").toBool());
	CoreDouble::clearCommands();
	click(item("deleteGreetingOk"));
	QCOMPARE(argsOf("voicemail.greeting_delete").value("slot").toString(), QStringLiteral("2"));
	QCOMPARE(countOf("voicemail.greeting_active"), 0);
	/* Gone, and the service fell back to the default: greeting 1 again. */
	deliver("voicemail.greetings", {{"slots", QJsonArray{greeting(1)}}, {"active_slot", QJsonValue::Null}});
	QCOMPARE(argsOf("voicemail.greeting_active").value("slot").toInt(), 1);
	deliver("voicemail.greetings", {{"slots", QJsonArray{greeting(1)}}, {"active_slot", 1}});
	QCOMPARE(countOf("voicemail.greeting_active"), 1);

	/* The last one: the default greeting, named as such. */
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	click(rowButton(0, "greetingDelete"));
	QTRY_VERIFY(dialog->property("opened").toBool());
	QVERIFY(visibleTexts(window_->contentItem())
			.contains(QStringLiteral("Callers hear it now. Once it is deleted, they hear the default greeting.")));
	click(item("deleteGreetingOk"));
	deliver("voicemail.greetings", {{"slots", QJsonArray{}}, {"active_slot", QJsonValue::Null}});
	QCOMPARE(countOf("voicemail.greeting_active"), 1);
}

void TestVoicemailPage::aMessageGoneElsewhereLeavesThePage()
{
	messages({message("a1", {{"number", "5145550100"}}), message("b2", {{"number", "5145550101"}})});
	playback("a1", "playing", 1000);
	messages({message("b2", {{"number", "5145550101"}})});
	QCOMPARE(report().value("count").toInt(), 1);
	QCOMPARE(row(0).value("id").toString(), QStringLiteral("b2"));
	QCOMPARE(countOf("voicemail.stop"), 1);
}

void TestVoicemailPage::aRingingCallPausesTheMessage()
{
	messages({message("a1", {{"number", "5145550100"}})});
	playback("a1", "playing", 1000);
	callState("c1", "incoming");
	QCOMPARE(countOf("voicemail.pause"), 1);
}

void TestVoicemailPage::inFrenchEveryControlFitsTheSmallestWindow()
{
	core_->setLanguageMode(QStringLiteral("fr"));
	theme()->setMode(QStringLiteral("dark"));
	lineState("Home", "registered", {{"line", 2}});
	deliver("voicemail.state", {{"account", "Office"}, {"new", 3}, {"old", 1}});
	messages({message("a1", {{"name", "Anne Roy-Tremblay"}, {"number", "5145550100"}}),
		  message("b2", {{"number", "5145550101"}}, 2), message("c3", {})});
	playback("a1", "playing", 12000);
	QVERIFY(clickAt(row(2).value("del")));
	QCOMPARE(textOf("label", item("messagesTab")), QStringLiteral("Messages (nouveaux\u00a0: 3)"));
	QCOMPARE(textOf("caller", item("messageList")), QStringLiteral("Anne Roy-Tremblay"));

	const auto inside = [this](const QJsonValue &pos) {
		const QPoint p = pointOf(pos);
		return p.x() > 0 && p.x() < window_->width() && p.y() > 0 && p.y() < window_->height();
	};
	const QJsonObject r = report();
	for (const char *control : {"callMailbox", "linePick", "messagesTab", "greetingsTab"})
		QVERIFY2(inside(r.value(control)), control);
	for (const QJsonValue &shown : r.value("rows").toArray()) {
		const QJsonObject one = shown.toObject();
		for (const char *control : {"play", "del", "save", "confirm", "back", "ahead"})
			if (!one.value(control).isNull())
				QVERIFY2(inside(one.value(control)), control);
	}
	const QJsonArray seek = row(0).value("seek").toArray();
	QVERIFY(seek.at(2).toInt() > 200);

	/* At the page's width in the smallest window (the rail takes 76 px),
	 * the title and the mailbox button keep their whole text. */
	window_->setWidth(760 - 76);
	QTRY_COMPARE(page()->property("width").toDouble(), 760.0 - 76);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(textOf("pageTitle"), QStringLiteral("Boîte vocale"));
	QVERIFY(!item("pageTitle")->property("truncated").toBool());
	for (const char *control : {"callMailbox", "linePick", "yesButton"}) {
		QQuickItem *shown = item(control);
		const QRectF box = shown->mapRectToScene(shown->boundingRect());
		QVERIFY2(box.left() >= 0 && box.right() <= window_->width(), control);
	}
	window_->grabWindow().save(QDir::temp().filePath("voicemail-fr-dark.png"));

	QVERIFY(clickAt(report().value("greetingsTab")));
	deliver("voicemail.recording", {{"state", "recording"}, {"elapsed_ms", 8200}, {"level", 0.1}});
	QCOMPARE(textOf("recordingText"), QStringLiteral("Enregistrement… 0:08 / 2:00"));
	QCOMPARE(item("levelBar")->property("value").toDouble(), 0.3);
	QVERIFY(inside(report().value("stopRecord")));
}

QTEST_MAIN(TestVoicemailPage)
#include "tst_voicemailpage.moc"
