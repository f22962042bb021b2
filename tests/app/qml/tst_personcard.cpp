// The person card over the real bridge: a number nobody knows, saved as a
// contact from the card, reported as spam through the spam dialog (with
// and without the recorded start of the call), and its texts and calls.
#include "core_double.h"
#include "quick_texts.h"
#include "screen_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

// Ten digits on purpose: enough for both the spam report and the "Text" button, and no test has it
// as a contact at the start, so the card has only the number to go by.
const QString stranger = "5145550177";

} // namespace

// Most tests open the card with openCard and read it through nextProbe("person"). In that report a
// button on offer is an array, which clickAt takes as the place to click, and one not on offer is
// null. What the card asks of the core is read with argsOf and countOf; the core's side is played
// by setContacts, setMemos, setSpam, deliver and answer.
class TestPersonCard : public ScreenTest
{
	Q_OBJECT

private slots:
	void nobodyKnown();
	void contactWithoutANumber();
	void savedFromTheCard();
	void textAndMessageButtons_data();
	void textAndMessageButtons();
	void reportableNumbers_data();
	void reportableNumbers();
	void reportedWithOrWithoutClip_data();
	void reportedWithOrWithoutClip();
	void alwaysSendingTheClipIsKept();
	void reportOutcomeIsTold_data();
	void reportOutcomeIsTold();
	void textsBeforeCalls();
	void foundCalledAndListed();

private:
	/* contactId: the contact row's, for one without a number. */
	QObject *openCard(const QString &number, const QString &contactId = QString());
	// Found inside window_, so it is good only as long as that window. openCard looks it up when
	// it loads the window; foundCalledAndListed uses the main window's own card and leaves this
	// one alone.
	QObject *card_ = nullptr;
};

// Loads the window only when there is none, so a second call in one test reopens the same card for
// another number, with what it held before still there to be replaced. The result is null when the
// window doesn't load or holds no card, hence the QVERIFY around the calls.
QObject *TestPersonCard::openCard(const QString &number, const QString &contactId)
{
	if (!window_) {
		if (!show("Window { width: 760; height: 700\n PersonCard { objectName: \"card\" } }"))
			return nullptr;
		// findChild follows QObject parents, not what is drawn inside what, and the card may hang
		// from the content item or from the window itself, so both are searched.
		card_ = window_->contentItem()->findChild<QObject *>("card");
		if (!card_)
			card_ = window_->findChild<QObject *>("card");
	}
	// A QML function takes its untyped parameters as QVariant; passed as plain QString arguments,
	// the call would find no match.
	QMetaObject::invokeMethod(card_, "openFor", Q_ARG(QVariant, number), Q_ARG(QVariant, contactId));
	return card_;
}

void TestPersonCard::nobodyKnown()
{
	QVERIFY(openCard(stranger));
	const QJsonObject report = nextProbe("person");
	QCOMPARE(report.value("name").toString(), QString("(514) 555-0177"));
	// Reads as empty whether the report has an empty source or none at all.
	QCOMPARE(report.value("source").toString(), QString());
	QVERIFY(report.value("create").isArray());
	QVERIFY(report.value("edit").isNull());
	QVERIFY(report.value("report").isArray());
	QVERIFY(item("noActivity")->isVisible());
	QCOMPARE(textOf("noActivity"), QString("No calls or texts with them yet"));
	QVERIFY(!item("sourceLabel")->isVisible());
}

/* The card of a contact without a number (opened from its row): its name
 * and kind, and "Edit contact"; nothing that needs a number ("Call",
 * "Text", "Message", "Create contact", the spam report, the note). Given a
 * number meanwhile, it is that number's card. */
void TestPersonCard::contactWithoutANumber()
{
	// A line, texts and chat are all there, so the buttons found missing below are missing for
	// want of a number and nothing else.
	addLine();
	setTexts(true);
	core_->setChat(true);
	setContacts({contactRecord("c1", "Ann Lee", {"5145550101"}),
		     contactRecord("c2", "Noa Nonumber", {})});
	// With an empty number, the contact's id is all the card has to find its record.
	QVERIFY(openCard(QString(), "c2"));
	QTRY_VERIFY(card_->property("opened").toBool());
	QJsonObject report = nextProbe("person");
	QCOMPARE(report.value("name").toString(), QString("Noa Nonumber"));
	QCOMPARE(report.value("source").toString(), QString("local"));
	QCOMPARE(textOf("sourceLabel"), QString("My contacts"));
	QVERIFY(report.value("edit").isArray());
	for (const char *button : {"call", "sms", "create", "report"})
		QVERIFY2(report.value(button).isNull(), button);
	QVERIFY(!item("personChat")->isVisible());
	QVERIFY(!item("personNote")->isVisible());
	// A second hit would mean that the name also stands where a number would.
	QCOMPARE(visibleTexts(window_->contentItem()).count("Noa Nonumber"), 1);
	/* "Edit contact" follows the kind: no room is kept for the buttons
	 * that are not there. */
	QQuickItem *kind = item("sourceLabel");
	QQuickItem *edit = item("personEdit");
	// From the bottom of the kind's label to the top of the button, in scene coordinates. With the
	// label ending at 120 and a button 36 high starting at 132, the gap is 12 and passes; a gap of
	// 36 or more would be room for another row, and a negative one an overlap.
	const qreal gap = edit->mapToScene({0, 0}).y() - kind->mapToScene({0, kind->height()}).y();
	QVERIFY2(gap >= 0 && gap < edit->height(), qPrintable(QString::number(gap)));
	// Nothing is checked on the picture; it is left in the temporary directory to be looked at.
	window_->grabWindow().save(QDir::temp().filePath("person-card-no-number.png"));

	setContacts({contactRecord("c1", "Ann Lee", {"5145550101"}),
		     contactRecord("c2", "Noa Nonumber", {"5145550109"})});
	// The card was not opened again: it finds the number by itself, in the new record with the id
	// c2.
	QTRY_COMPARE(card_->property("number").toString(), QString("5145550109"));
	report = nextProbe("person");
	QVERIFY(report.value("call").isArray());
	QVERIFY(report.value("sms").isArray());
	QCOMPARE(report.value("name").toString(), QString("Noa Nonumber"));

	/* Opened for a number again: that number's card. */
	QVERIFY(openCard(stranger));
	// This time no contact id was given, so the card has to let go of c2; otherwise it would still
	// report 5145550109.
	report = nextProbe("person");
	QCOMPARE(report.value("number").toString(), stranger);
	QVERIFY(report.value("create").isArray());
	QVERIFY(item("personNote")->isVisible());
}

// The whole round: the card opens the editor, the editor sends contacts.save, the answer closes
// it, and the contact list from the core turns the stranger's card into a contact's.
void TestPersonCard::savedFromTheCard()
{
	QVERIFY(openCard(stranger));
	QVERIFY(clickAt(nextProbe("person").value("create")));
	QObject *editor = card_->findChild<QObject *>("contactEditor");
	QTRY_VERIFY(editor->property("opened").toBool());
	// No field is clicked first: the keys count on the editor taking the focus as it opens, and
	// Return saves.
	type("Anne");
	QTest::keyClick(window_, Qt::Key_Return);
	const QJsonObject record = argsOf("contacts.save").value("contact").toObject();
	// Nobody typed the number, so it can only have come from the card.
	QCOMPARE(record.value("phones").toArray().at(0).toObject().value("number").toString(), stranger);
	CoreDouble::answer("contacts.save", {{"ok", true}});
	QTRY_VERIFY(!editor->property("visible").toBool());

	/* The core's list brings the contact back. */
	setContacts({contactRecord("c9", "Anne", {stranger}, {{"first_name", "Anne"}})});
	// Each try takes a new report, since one taken earlier would not change.
	QTRY_COMPARE(nextProbe("person").value("source").toString(), QString("local"));
	const QJsonObject report = nextProbe("person");
	QCOMPARE(report.value("name").toString(), QString("Anne"));
	QVERIFY(report.value("edit").isArray());
	QVERIFY(report.value("create").isNull());
	QCOMPARE(textOf("sourceLabel"), QString("My contacts"));
	QCOMPARE(textOf("personEdit"), QString("Edit contact"));
}

// The length of the number decides: three digits can be messaged, ten can be texted, and seven can
// be neither.
void TestPersonCard::textAndMessageButtons_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<bool>("text");
	QTest::addColumn<bool>("message");
	QTest::newRow("an extension") << "204" << false << true;
	QTest::newRow("7 digits") << "5550177" << false << false;
	QTest::newRow("10 digits") << stranger << true << false;
}

void TestPersonCard::textAndMessageButtons()
{
	QFETCH(QString, number);
	QFETCH(bool, text);
	QFETCH(bool, message);
	// Both services are on, so a hidden button is due to the number alone.
	setTexts(true);
	core_->setChat(true);
	QVERIFY(openCard(number));
	QTRY_COMPARE(item("personSms")->isVisible(), text);
	QCOMPARE(item("personChat")->isVisible(), message);
	// The signal is declared in QML and has no C++ member to point to, hence the SIGNAL string.
	QSignalSpy chat(card_, SIGNAL(chatRequested(QString)));
	if (message) {
		click(item("personChat"));
		QCOMPARE(chat.count(), 1);
		QCOMPARE(chat.at(0).at(0).toString(), number);
		QTRY_VERIFY(!card_->property("visible").toBool());
	}
}

// Digits count, not characters: "514-555-0177" has 12 characters but 10 digits, and "+1 514 555
// 0177" has 11 digits.
void TestPersonCard::reportableNumbers_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<bool>("reportable");
	QTest::newRow("9 digits") << "514555017" << false;
	QTest::newRow("10 digits") << "514-555-0177" << true;
	QTest::newRow("11 digits") << "+1 514 555 0177" << true;
}

void TestPersonCard::reportableNumbers()
{
	QFETCH(QString, number);
	QFETCH(bool, reportable);
	QVERIFY(openCard(number));
	QCOMPARE(nextProbe("person").value("report").isArray(), reportable);
	// The bridge is asked as well, so that the card's button and the bridge's rule can't drift
	// apart.
	QCOMPARE(core_->spamReportable(number), reportable);
}

// There is no row for sending without a clip, as the dialog then has no box to check.
void TestPersonCard::reportedWithOrWithoutClip_data()
{
	QTest::addColumn<bool>("withClip");
	QTest::addColumn<bool>("send");
	QTest::newRow("no clip") << false << false;
	QTest::newRow("clip kept") << true << false;
	QTest::newRow("clip sent") << true << true;
}

void TestPersonCard::reportedWithOrWithoutClip()
{
	QFETCH(bool, withClip);
	QFETCH(bool, send);
	if (withClip)
		setMemos({memoClip("m1", "c1", stranger, 1.7e12)});
	QVERIFY(openCard(stranger));
	QVERIFY(clickAt(nextProbe("person").value("report")));
	QObject *dialog = card_->findChild<QObject *>("spamDialog");
	QTRY_VERIFY(dialog->property("opened").toBool());
	QJsonObject report = nextProbe("spam-dialog");
	QCOMPARE(report.value("clip").toBool(), withClip);
	// isBool tells a box that is there but unchecked (false) from one that is not offered (no
	// boolean at all); toBool would read both as false.
	QCOMPARE(report.value("sendClip").isBool(), withClip);
	if (send)
		QVERIFY(clickAt(report.value("sendClipAt")));
	click(item("spamNote"));
	type("  sells ducts  ");
	QVERIFY(clickAt(nextProbe("spam-dialog").value("yes")));
	QTRY_VERIFY(!dialog->property("visible").toBool());
	const QJsonObject mark = argsOf("spam.mark");
	QCOMPARE(mark.value("number").toString(), stranger);
	// The spaces typed around the note are gone.
	QCOMPARE(mark.value("note").toString(), QString("sells ducts"));
	// A kept clip must not be named in the command; a missing "clip" reads as the empty string
	// here.
	QCOMPARE(mark.value("clip").toString(), send ? QString("m1") : QString());
	// Sending the clip once must leave the lasting setting as it was.
	QCOMPARE(countOf("settings.set"), 0);

	// The card follows the core's word: once the number is marked "mine", the report gives way to
	// its undoing.
	setSpam(stranger, "mine");
	QTRY_COMPARE(nextProbe("person").value("spam").toString(), QString("mine"));
	QVERIFY(nextProbe("person").value("report").isNull());
	QVERIFY(item("personUnmark")->isVisible());
}

void TestPersonCard::alwaysSendingTheClipIsKept()
{
	/* Both boxes checked: the clip goes and the setting becomes true. */
	setMemos({memoClip("m1", "c1", stranger, 1.7e12)});
	QVERIFY(openCard(stranger));
	QVERIFY(clickAt(nextProbe("person").value("report")));
	QObject *dialog = card_->findChild<QObject *>("spamDialog");
	QTRY_VERIFY(dialog->property("opened").toBool());
	QVERIFY(clickAt(nextProbe("spam-dialog").value("sendClipAt")));
	// The second box is waited for after the click on the first, as its place may only be known
	// once that one is checked.
	QTRY_VERIFY(nextProbe("spam-dialog").value("alwaysAt").isArray());
	QVERIFY(clickAt(nextProbe("spam-dialog").value("alwaysAt")));
	QTRY_VERIFY(nextProbe("spam-dialog").value("always").toBool());
	QVERIFY(clickAt(nextProbe("spam-dialog").value("yes")));
	QCOMPARE(argsOf("spam.mark").value("clip").toString(), QString("m1"));
	QCOMPARE(argsOf("settings.set").value("key").toString(), QString("calls.spam_send_clip"));
	QCOMPARE(argsOf("settings.set").value("value").toBool(), true);

	/* The next report opens with both boxes checked. */
	coreSettings({{"calls.spam_send_clip", true}});
	// No setSpam came after the first report, so the number is still unmarked for the card and can
	// be reported again.
	QVERIFY(clickAt(nextProbe("person").value("report")));
	QTRY_VERIFY(dialog->property("opened").toBool());
	const QJsonObject report = nextProbe("spam-dialog");
	QVERIFY(report.value("sendClip").toBool());
	QVERIFY(report.value("always").toBool());
}

void TestPersonCard::reportOutcomeIsTold_data()
{
	QTest::addColumn<QJsonObject>("event");
	QTest::addColumn<QString>("notice");
	QTest::newRow("with clip") << QJsonObject{{"ok", true}, {"ref", "R-12"}, {"clip", "sent"}}
				   << "Report and clip sent to Sulvan (R-12)";
	QTest::newRow("without clip") << QJsonObject{{"ok", true}, {"ref", "R-13"}}
				      << "Report sent to Sulvan (R-13)";
}

// No card is opened: the bridge alone turns the core's event into the notice, adding the reference
// and, for "clip": "sent", the mention of the clip.
void TestPersonCard::reportOutcomeIsTold()
{
	QFETCH(QJsonObject, event);
	QFETCH(QString, notice);
	QSignalSpy notices(core_.get(), &CoreBridge::notice);
	deliver("spam.reported", event);
	QCOMPARE(noticesOf(notices), QStringList{notice});
}

void TestPersonCard::textsBeforeCalls()
{
	setTexts(true);
	CoreDouble::answer("sms.list",
			   {{"ok", true},
			    {"data", QJsonObject{{"conversations",
						  QJsonArray{QJsonObject{{"id", "sms:5145550999/" + stranger},
									 {"remote", stranger},
									 {"last", QJsonObject{{"body", "See you"}}},
									 {"last_at", 1.7e9}}}}}}});
	const QJsonObject fields{{"dir", "in"}, {"peer", "sip:" + stranger + "@pbx"}};
	// Incoming, then ended with no "established" between them: that is what makes the call read
	// "Missed" below.
	CoreDouble::deliver(callEvent("k1", "incoming", fields));
	CoreDouble::deliver(callEvent("k1", "ended", fields));
	QVERIFY(openCard(stranger));
	const QJsonObject report = nextProbe("person");
	QCOMPARE(report.value("texts").toInt(), 1);
	QCOMPARE(report.value("calls").toInt(), 1);
	QVERIFY(!item("noActivity")->isVisible());
	const QStringList shown = visibleTexts(item("activity"));
	// The size is checked first, as at(0) and at(1) on a shorter list would abort the test
	// program; a failed QVERIFY2 returns before that.
	QVERIFY2(shown.size() >= 2 && shown.at(0).startsWith("See you  ·  "), qPrintable(shown.join('|')));
	QVERIFY2(shown.at(1).endsWith("  ·  Missed"), qPrintable(shown.join('|')));
	window_->grabWindow().save(QDir::temp().filePath("person-card.png"));
}

void TestPersonCard::foundCalledAndListed()
{
	/* In the main window: a contact searched on the contacts page, its
	 * card opened from the row, called from the card, and the ended call
	 * at the top of the history page. */
	QVERIFY(showMain());
	// The line's id is the "account" of the call delivered further down.
	addLine("a");
	setContacts({contactRecord("c1", "Ann Lee", {"5145550101"}),
		     contactRecord("c2", "Bob Roy", {"5145550102"})});
	QMetaObject::invokeMethod(window_, "openPage", Q_ARG(QVariant, "contacts"));
	click(item("search"));
	type("ann");
	QQuickItem *list = item("contactList");
	QQuickItem *name = nullptr;
	// The row is looked up again at each try, since the list may rebuild its rows while the search
	// narrows; the pointer clicked is the one from the try that passed.
	QTRY_VERIFY((name = item("name", list)) && name->property("text").toString() == "Ann Lee");
	click(name);
	QObject *card = window_->findChild<QObject *>("personCard");
	QTRY_VERIFY(card && card->property("opened").toBool());
	QJsonObject report = nextProbe("person");
	QCOMPARE(report.value("name").toString(), QString("Ann Lee"));
	QCOMPARE(report.value("source").toString(), QString("local"));

	QVERIFY(clickAt(report.value("call")));
	QTRY_VERIFY(!card->property("visible").toBool());
	// The card may dial at once or first ask which caller ID to use. Either command will do, as
	// both carry the number in "to".
	QTRY_VERIFY(countOf("call.dial") + countOf("caller_id.suggest") > 0);
	const QJsonObject asked = countOf("call.dial") ? argsOf("call.dial") : argsOf("caller_id.suggest");
	QVERIFY2(asked.value("to").toString().contains("5145550101"),
		 qPrintable(QJsonDocument(asked).toJson()));

	// Three events under one id, k1, make one call, which the history takes the name "Ann Lee" for
	// from the number in "peer".
	const QJsonObject call{{"dir", "out"}, {"peer", "sip:5145550101@pbx"}, {"account", "a"}};
	CoreDouble::deliver(callEvent("k1", "outgoing", call));
	CoreDouble::deliver(callEvent("k1", "established", call));
	CoreDouble::deliver(callEvent("k1", "ended", call));
	QMetaObject::invokeMethod(window_, "openPage", Q_ARG(QVariant, "history"));
	// The first row is read only once there is one; on an empty array, at(0) gives an undefined
	// value and the title would read as empty.
	QTRY_VERIFY(!nextProbe("history").value("rows").toArray().isEmpty());
	const QJsonObject top = nextProbe("history").value("rows").toArray().at(0).toObject();
	QCOMPARE(top.value("title").toString(), QString("Ann Lee"));
	QVERIFY2(top.value("second").toString().startsWith("(514) 555-0101"),
		 qPrintable(top.value("second").toString()));
}

// The .moc file has to be included after it because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_MAIN(TestPersonCard)
#include "tst_personcard.moc"
