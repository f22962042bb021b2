// The contacts page and the contact editor over the real bridge: the one
// list of the user's own, shared and directory contacts with the search
// (by name, and by a number in the form the list shows it or any other),
// the rows' buttons (a deletion asked first, no call without a number), a
// new contact saved and refused, a shared contact that can't be saved,
// and names that would break a row.
#include "core_double.h"
#include "quick_texts.h"
#include "reader_tree.h"
#include "screen_test.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

class TestContactsPage : public ScreenTest
{
	Q_OBJECT

private slots:
	void emptyBookAndSearchWithoutMatch();
	void searchOfBlanksShowsEveryRow();
	void everyBookInOneList();
	void searchByTheShownForm();
	void rowsButtonsAct();
	void deleteIsAskedFirst();
	void noNumberNoCall();
	void callGoesToTheDialableNumber();
	void keysChooseARowAndNeverCall();
	void rowsSayTheirKeys();
	void syncFailureIsShown();
	void newContactIsSaved();
	void refusedSaveKeepsWhatWasTyped();
	void escapeAsksBeforeDroppingWhatWasTyped_data();
	void escapeAsksBeforeDroppingWhatWasTyped();
	void sharedContactCantBeSaved();
	void strangeNamesKeepTheirRow();
	void numberToSaveBecomesAContact();
	void frenchTexts();
	void rowTextsFollowTheLanguageAtOnce();
	void darkThemeDrawsTheSearchAndButtonDark();
	void rowsLieOnThePageGround();
	void aDirectoryHalfGoneAndBackKeepsTheRowsShown();

private:
	bool showPage();
	/* The list's delegates that are shown, in list order. */
	QList<QQuickItem *> shownRows() const;
	QObject *editor() const;
	void typeInto(const QString &name, const QString &text);
	/* Whether the window draws something other than the page's ground
	 * within the item's place: its text is there to read. */
	bool drawn(const QQuickItem *item);
	QObject *deleteQuestion() const;
};

bool TestContactsPage::showPage()
{
	return showFilled(QStringLiteral("ContactsPage"), 760, 560);
}

QList<QQuickItem *> TestContactsPage::shownRows() const
{
	QList<QQuickItem *> rows;
	auto *list = item("contactList");
	const auto content = list->property("contentItem").value<QQuickItem *>();
	for (QQuickItem *child : content->childItems())
		if (child->isVisible() && child->height() > 0 && child->property("contactId").isValid())
			rows << child;
	std::sort(rows.begin(), rows.end(),
		  [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
	return rows;
}

QObject *TestContactsPage::editor() const
{
	return item("page")->findChild<QObject *>("contactEditor");
}

void TestContactsPage::typeInto(const QString &name, const QString &text)
{
	click(item(name));
	type(text);
}

bool TestContactsPage::drawn(const QQuickItem *item)
{
	if (!item || !QQuickTest::qWaitForPolish(window_))
		return false;
	const QImage shot = window_->grabWindow();
	const QRect place = item->mapRectToScene(item->boundingRect()).toAlignedRect() &
			    shot.rect();
	const QColor ground = themeColor("bg");
	for (int y = place.top(); y <= place.bottom(); ++y)
		for (int x = place.left(); x <= place.right(); ++x)
			if (shot.pixelColor(x, y) != ground)
				return true;
	return false;
}

QObject *TestContactsPage::deleteQuestion() const
{
	return item("page")->findChild<QObject *>("confirmDeleteContact");
}

void TestContactsPage::emptyBookAndSearchWithoutMatch()
{
	QVERIFY(showPage());
	QVERIFY(item("noContacts")->isVisible());
	QCOMPARE(textOf("noContacts"), QString("No contacts"));

	setContacts({contactRecord("c1", "Ann Lee", {"201"})});
	QTRY_COMPARE(shownRows().size(), 1);
	QVERIFY(!item("noContacts")->isVisible());

	/* A search that matches nobody says so, and its button brings the
	 * list back with the focus in the search. */
	typeInto("search", "zzz ");
	QTRY_COMPARE(shownRows().size(), 0);
	QVERIFY(!item("noContacts")->isVisible());
	QVERIFY(item("noMatch")->isVisible());
	QCOMPARE(textOf("noMatch"), QString("No contact matches “zzz”"));
	QCOMPARE(nextProbe("contacts-page").value("rows").toInt(), 1);
	click(item("clearSearch"));
	QTRY_COMPARE(shownRows().size(), 1);
	QCOMPARE(item("page")->property("filter").toString(), QString());
	QVERIFY(item("search")->hasActiveFocus());
	QVERIFY(!item("noMatch")->isVisible());
}

void TestContactsPage::searchOfBlanksShowsEveryRow()
{
	setContacts({contactRecord("c1", "Ann Lee", {"5145550101"}),
		     contactRecord("c2", "Noa Nonumber", {})});
	QVERIFY(showPage());
	QTRY_COMPARE(shownRows().size(), 2);
	typeInto("search", "   ");
	QTRY_COMPARE(item("page")->property("filter").toString(), QString("   "));
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(shownRows().size(), 2);
	QCOMPARE(item("contactList")->property("count").toInt(), 2);
}

void TestContactsPage::everyBookInOneList()
{
	setSampleBooks();
	setDirectory({QJsonObject{{"name", "Front Desk"}, {"number", "204"}}});
	QVERIFY(showPage());
	QTRY_COMPARE(shownRows().size(), 4);
	QCOMPARE(textOf("directoryLine"), QString("Includes the directory: Company"));

	QStringList lines;
	for (QQuickItem *row : shownRows())
		lines << textOf("name", row) + " | " + textOf("numberLine", row);
	QCOMPARE(lines, (QStringList{"Yves Star | (514) 555-0103",
				     "Élise Tremblay | (514) 555-0102  ·  Sales team",
				     "Front Desk | 204  ·  Directory", "Zoé Roy | (514) 555-0101"}));
	const QList<QQuickItem *> rows = shownRows();
	QVERIFY(item("editButton", rows.at(0))->isVisible());
	QVERIFY(!item("editButton", rows.at(1))->isVisible());
	QVERIFY(!item("star", rows.at(2))->isVisible());

	/* The search ignores accents and case, and finds numbers by digits. */
	typeInto("search", "elise");
	QTRY_COMPARE(shownRows().size(), 1);
	QCOMPARE(textOf("name", shownRows().first()), QString("Élise Tremblay"));
	item("search")->setProperty("text", QString());
	typeInto("search", "555-0103");
	QTRY_COMPARE(item("page")->property("filter").toString(), QString("555-0103"));
	QTRY_COMPARE(shownRows().size(), 1);
	QCOMPARE(textOf("name", shownRows().first()), QString("Yves Star"));
}

/* A contact kept as the core keeps a saved number ("+1" and ten digits) is
 * found by the form the list shows it in, typed key by key, and by the
 * other forms of it; a number nobody has leaves the list empty under its
 * "no match" line, drawn where the rows were. */
void TestContactsPage::searchByTheShownForm()
{
	setContacts({contactRecord("c1", "Élise Tremblay", {"+15145550102"}),
		     contactRecord("c2", "Ann Lee", {"4385550199"})});
	QVERIFY(showPage());
	QTRY_COMPARE(shownRows().size(), 2);
	QCOMPARE(textOf("numberLine", shownRows().at(1)), QString("(514) 555-0102"));

	for (const char *form : {"(514) 555-0102", "+1 (514) 555-0102", "+15145550102",
				 "5145550102", "555-0102"}) {
		item("search")->setProperty("text", QString());
		QTRY_COMPARE(shownRows().size(), 2);
		typeInto("search", form);
		QCOMPARE(item("page")->property("filter").toString(), QString(form));
		QVERIFY(QQuickTest::qWaitForPolish(window_));
		const QList<QQuickItem *> rows = shownRows();
		QCOMPARE(rows.size(), 1);
		QCOMPARE(textOf("name", rows.first()), QString("Élise Tremblay"));
		QVERIFY2(drawn(item("name", rows.first())), form);
		QVERIFY(!item("noMatch")->isVisible());
	}

	item("search")->setProperty("text", QString());
	typeInto("search", "+1 (514) 555-0103");
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(shownRows().size(), 0);
	QVERIFY(item("noMatch")->isVisible());
	QCOMPARE(textOf("noMatch"), QString("No contact matches “+1 (514) 555-0103”"));
	QVERIFY(drawn(item("noMatch")));
	window_->grabWindow().save(QDir::temp().filePath("contacts-no-match.png"));
}

void TestContactsPage::rowsButtonsAct()
{
	setContacts({contactRecord("c1", "Ann Lee", {"5145550101"}, {{"favorite", true}})});
	QVERIFY(showPage());
	QTRY_COMPARE(shownRows().size(), 1);
	QQuickItem *row = shownRows().first();
	QSignalSpy person(item("page"), SIGNAL(personRequested(QString,QString)));

	click(item("star", row));
	QCOMPARE(argsOf("contacts.save").value("contact").toObject().value("favorite").toBool(), false);
	click(item("name", row));
	QCOMPARE(person.count(), 1);
	QCOMPARE(person.at(0).at(0).toString(), QString("5145550101"));

	QVERIFY(clickAt(nextProbe("contacts-page").value("firstEdit")));
	QTRY_VERIFY(editor()->property("opened").toBool());
	QCOMPARE(editor()->property("title").toString(), QString("Edit contact"));
}

/* The bin asks before the contact goes: kept on "Cancel" and on Escape,
 * deleted on "Delete"; in French at the window's least size, in the dark
 * theme, the question and its buttons fit. */
void TestContactsPage::deleteIsAskedFirst()
{
	setContacts({contactRecord("c1", "Ann Lee", {"5145550101"}),
		     contactRecord("c2", QString(300, QChar('W')), {"5145550102"})});
	QVERIFY(showPage());
	QTRY_COMPARE(shownRows().size(), 2);

	click(item("delete", shownRows().at(0)));
	QTRY_VERIFY(deleteQuestion()->property("opened").toBool());
	QCOMPARE(deleteQuestion()->property("title").toString(), QString("Delete “Ann Lee”?"));
	QCOMPARE(countOf("contacts.delete"), 0);
	click(item("cancelDeleteContact"));
	QTRY_VERIFY(!deleteQuestion()->property("visible").toBool());
	click(item("delete", shownRows().at(0)));
	QTRY_VERIFY(deleteQuestion()->property("opened").toBool());
	QTest::keyClick(window_, Qt::Key_Escape);
	QTRY_VERIFY(!deleteQuestion()->property("visible").toBool());
	QCOMPARE(countOf("contacts.delete"), 0);

	click(item("delete", shownRows().at(0)));
	QTRY_VERIFY(deleteQuestion()->property("opened").toBool());
	click(item("confirmDeleteContactOk"));
	QCOMPARE(argsOf("contacts.delete"), (QJsonObject{{"contact_id", "c1"}}));
	QTRY_VERIFY(!deleteQuestion()->property("visible").toBool());

	theme_->setMode("dark");
	core_->setLanguageMode("fr");
	click(item("delete", shownRows().at(1)));
	QTRY_VERIFY(deleteQuestion()->property("opened").toBool());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(textOf("confirmDeleteContactOk"), QString("Supprimer"));
	QCOMPARE(textOf("cancelDeleteContact"), QString("Annuler"));
	const auto *ground = deleteQuestion()->property("background").value<QQuickItem *>();
	const QRectF frame = ground->mapRectToScene(ground->boundingRect());
	QVERIFY(QRectF(0, 0, window_->width(), window_->height()).contains(frame));
	for (const char *name : {"cancelDeleteContact", "confirmDeleteContactOk"}) {
		const QQuickItem *button = item(name);
		QVERIFY(frame.contains(button->mapRectToScene(button->boundingRect())));
	}
	window_->grabWindow().save(QDir::temp().filePath("contacts-delete-fr-dark.png"));
	QTest::keyClick(window_, Qt::Key_Escape);
	QCOMPARE(countOf("contacts.delete"), 1);
}

/* A contact without a number keeps its call button in line with the
 * other rows' but greyed, and it calls nothing. */
void TestContactsPage::noNumberNoCall()
{
	addLine();
	setContacts({contactRecord("c1", "Ann Lee", {"5145550101"}),
		     contactRecord("c2", "Noa Nonumber", {})});
	QVERIFY(showPage());
	QTRY_COMPARE(shownRows().size(), 2);
	QQuickItem *callable = item("call", shownRows().at(0));
	QQuickItem *numberless = item("call", shownRows().at(1));
	QVERIFY(callable->isEnabled());
	QVERIFY(!numberless->isEnabled());
	QCOMPARE(numberless->mapToScene({0, 0}).x(), callable->mapToScene({0, 0}).x());

	const QImage shot = shotInMode("light");
	const auto disc = [&](const QQuickItem *button) {
		/* Inside the disc, clear of the icon. */
		return shot.pixelColor(button->mapToScene({button->width() / 2, 3}).toPoint()).name();
	};
	QCOMPARE(disc(callable), themeColor("successFill").name());
	QVERIFY(disc(numberless) != themeColor("successFill").name());
	shot.save(QDir::temp().filePath("contacts-no-number.png"));
	shotInMode("dark").save(QDir::temp().filePath("contacts-no-number-dark.png"));

	QVERIFY(clickAt(centreOf(numberless)));
	QCOMPARE(countOf("caller_id.suggest"), 0);
	click(callable);
	QCOMPARE(countOf("caller_id.suggest"), 1);

	/* Its name opens the card of the contact itself, by its id. */
	QSignalSpy person(item("page"), SIGNAL(personRequested(QString,QString)));
	click(item("name", shownRows().at(1)));
	QCOMPARE(person.count(), 1);
	QCOMPARE(person.at(0).at(0).toString(), QString());
	QCOMPARE(person.at(0).at(1).toString(), QString("c2"));
}

/* A number kept with its punctuation (as a directory or a shared book
 * gives it) is called in its dialable form. */
void TestContactsPage::callGoesToTheDialableNumber()
{
	addLine();
	setContacts({contactRecord("c1", "Bob Roy", {"+1(514)555-0102"})});
	setDirectory({QJsonObject{{"name", "Front Desk"}, {"number", "(514) 555-0100 x 204"}}});
	QVERIFY(showPage());
	QTRY_COMPARE(shownRows().size(), 2);
	QStringList to;
	for (QQuickItem *row : shownRows()) {
		click(item("call", row));
		to << CoreDouble::lastCommand("caller_id.suggest").value("to").toString();
	}
	QCOMPARE(to, (QStringList{"+15145550102", "5145550100"}));
}

/* Tab goes from the search to the list, whose rows Up and Down choose,
 * marked while the list has the focus; Space or Enter opens the card of
 * the row chosen. No key ever reaches a row's buttons or places a call. */
/* A contact row says its key to a screen reader, as a voicemail row
 * does. */
void TestContactsPage::rowsSayTheirKeys()
{
	setContacts({contactRecord("c1", "Ann Lee", {"5145550101"})});
	QVERIFY(showPage());
	screenReaderStarts();
	QTRY_COMPARE(shownRows().size(), 1);
	const auto said = [&] {
		return QAccessible::queryAccessibleInterface(shownRows().at(0))->text(QAccessible::Description);
	};
	QTRY_VERIFY2(said().endsWith("Enter opens its card."), qPrintable(said()));
}

void TestContactsPage::keysChooseARowAndNeverCall()
{
	addLine();
	setContacts({contactRecord("c1", "Ann Lee", {"5145550101"}),
		     contactRecord("c2", "Bob Roy", {"5145550102"})});
	QVERIFY(showPage());
	QTRY_COMPARE(shownRows().size(), 2);
	QSignalSpy person(item("page"), SIGNAL(personRequested(QString,QString)));
	click(item("search"));
	QTest::keyClick(window_, Qt::Key_Tab);
	QVERIFY(item("contactList")->hasActiveFocus());
	const QList<QQuickItem *> rows = shownRows();
	QVERIFY(rows.at(0)->property("keyFocused").toBool());
	QVERIFY(item("rowFocus", rows.at(0))->isVisible());
	QVERIFY(!item("rowFocus", rows.at(1))->isVisible());
	theme_->setMode("dark");
	window_->grabWindow().save(QDir::temp().filePath("contacts-row-focus-dark.png"));

	QTest::keyClick(window_, Qt::Key_Space);
	QTest::keyClick(window_, Qt::Key_Down);
	QVERIFY(item("rowFocus", rows.at(1))->isVisible());
	QVERIFY(!item("rowFocus", rows.at(0))->isVisible());
	QTest::keyClick(window_, Qt::Key_Return);
	QTest::keyClick(window_, Qt::Key_Down);
	QTest::keyClick(window_, Qt::Key_Space);
	QCOMPARE(person.count(), 3);
	QCOMPARE(person.at(0).at(0).toString(), QString("5145550101"));
	QCOMPARE(person.at(2).at(0).toString(), QString("5145550102"));

	/* Around the whole Tab chain: the header, the search and the list,
	 * never a row's button. */
	QStringList chain;
	for (int i = 0; i < 4; ++i) {
		QTest::keyClick(window_, Qt::Key_Tab);
		QString named;
		for (const char *name : {"newContact", "search", "contactList"})
			if (item(name)->hasActiveFocus())
				named = name;
		chain << named;
	}
	QCOMPARE(chain, (QStringList{"newContact", "search", "contactList", "newContact"}));
	QCOMPARE(countOf("caller_id.suggest"), 0);
}

/* The contacts out of step with the service: told once, then shown under
 * the list (nothing above it moves) until the next snapshot in step. */
void TestContactsPage::syncFailureIsShown()
{
	setContacts({contactRecord("c1", "Ann Lee", {"5145550101"})});
	QVERIFY(showPage());
	QTRY_COMPARE(shownRows().size(), 1);
	const QPointF rowAt = shownRows().first()->mapToScene({0, 0});
	QVERIFY(!item("contactsFault")->isVisible());

	QSignalSpy notices(core_.get(), &CoreBridge::notice);
	deliver("contacts.error", {{"op", "upload"}, {"code", "refused"}, {"status", 500},
				   {"retry_s", 15}});
	deliver("contacts.error", {{"op", "upload"}, {"code", "refused"}, {"status", 500},
				   {"retry_s", 30}});
	const QString upload = "Your contact changes are kept on this computer but couldn't be "
			       "sent to the server (500). They will be sent again.";
	QCOMPARE(noticesOf(notices), QStringList{upload});
	QTRY_VERIFY(item("contactsFault")->isVisible());
	QCOMPARE(textOf("contactsFault"), upload);
	QCOMPARE(shownRows().first()->mapToScene({0, 0}), rowAt);

	deliver("contacts.changed", {{"contacts", QJsonArray{contactRecord("c1", "Ann Lee", {"5145550101"})}},
				     {"error", QJsonObject{{"op", "fetch"}, {"code", "unreachable"}}}});
	QCOMPARE(textOf("contactsFault"),
		 QString("Your contacts couldn't be brought up to date from the server (unreachable). "
			 "It will be tried again."));
	/* A list refused for its size is not tried again by itself. */
	deliver("contacts.error", {{"op", "fetch"}, {"code", "too_large"}, {"status", 200}});
	QCOMPARE(textOf("contactsFault"),
		 QString("The server's contact list is larger than this computer can keep: "
			 "the contacts you have are kept, but not brought up to date."));
	core_->setLanguageMode("fr");
	deliver("contacts.error", {{"op", "fetch"}, {"code", "too_large"}, {"status", 200}});
	QTRY_COMPARE(textOf("contactsFault"),
		     QString("La liste de contacts du serveur est plus grande que ce que cet "
			     "ordinateur peut garder\u00a0: vos contacts actuels sont gardés, mais ne "
			     "sont pas mis à jour."));
	deliver("contacts.error", {{"op", "fetch"}, {"code", "unreachable"}});
	QTRY_COMPARE(textOf("contactsFault"),
		     QString("Vos contacts n’ont pas pu être mis à jour depuis le serveur "
			     "(unreachable). Un nouvel essai suivra."));
	setContacts({contactRecord("c1", "Ann Lee", {"5145550101"})});
	QTRY_VERIFY(!item("contactsFault")->isVisible());
	QCOMPARE(noticesOf(notices).size(), 1);
}

void TestContactsPage::newContactIsSaved()
{
	QVERIFY(showPage());
	QVERIFY(clickAt(nextProbe("contacts-page").value("newContact")));
	QTRY_VERIFY(editor()->property("opened").toBool());
	QJsonObject report = nextProbe("contact-editor");
	QCOMPARE(editor()->property("title").toString(), QString("New contact"));
	QCOMPARE(report.value("phones").toArray().size(), 1);
	QVERIFY(report.value("empty").toBool());
	QVERIFY(!item("save")->isEnabled());
	QCOMPARE(item("type", editor()->property("contentItem").value<QQuickItem *>())
			 ->property("currentText").toString(),
		 QString("Mobile"));

	/* A number alone is enough; the focus stays in its field. */
	QVERIFY(clickAt(report.value("phones").toArray().at(0).toObject().value("number")));
	type(" 514 555 0199 ");
	QTRY_VERIFY(item("save")->isEnabled());
	QVERIFY(clickAt(nextProbe("contact-editor").value("firstName")));
	type("Ann");
	QTest::keyClick(window_, Qt::Key_Return);
	const QJsonObject sent = argsOf("contacts.save").value("contact").toObject();
	QCOMPARE(sent.value("first_name").toString(), QString("Ann"));
	QCOMPARE(sent.value("phones").toArray(),
		 (QJsonArray{QJsonObject{{"type", "mobile"}, {"number", "514 555 0199"}}}));
	QVERIFY(sent.value("display_name").isNull());
	QCOMPARE(textOf("save"), QString("Saving…"));
	CoreDouble::answer("contacts.save", {{"ok", true}});
	QTRY_VERIFY(!editor()->property("visible").toBool());
}

void TestContactsPage::refusedSaveKeepsWhatWasTyped()
{
	QVERIFY(showPage());
	QVERIFY(clickAt(nextProbe("contacts-page").value("newContact")));
	QTRY_VERIFY(editor()->property("opened").toBool());
	type("Bob");
	click(item("save"));
	CoreDouble::answer("contacts.save", {{"ok", false}, {"error", "offline"}});
	QTRY_COMPARE(textOf("error"), QString("The contact couldn't be saved (offline)."));
	QVERIFY(editor()->property("visible").toBool());
	QCOMPARE(nextProbe("contact-editor").value("first").toString(), QString("Bob"));
	QVERIFY(item("save")->isEnabled());
}

void TestContactsPage::escapeAsksBeforeDroppingWhatWasTyped_data()
{
	QTest::addColumn<QString>("typed");
	QTest::addColumn<QString>("field");
	QTest::addColumn<bool>("asked");
	QTest::newRow("nothing typed") << "" << "firstName" << false;
	QTest::newRow("a name typed") << "Bob" << "firstName" << true;
	QTest::newRow("a number typed") << "514" << "number" << true;
	QTest::newRow("an existing name changed") << "x" << "lastName" << true;
}

/* Escape in the editor closes it at once when nothing was typed; after
 * typing, it asks first: Escape or "Keep editing" keeps the form as it
 * was, "Discard" closes it without saving. */
void TestContactsPage::escapeAsksBeforeDroppingWhatWasTyped()
{
	QFETCH(QString, typed);
	QFETCH(QString, field);
	QFETCH(bool, asked);
	QVERIFY(showPage());
	const bool existing = field == "lastName";
	QMetaObject::invokeMethod(editor(), "openFor",
				  Q_ARG(QVariant, existing ? QVariant(QVariantMap{{"id", "c1"}, {"first_name", "Ann"},
										 {"last_name", "Lee"}})
							   : QVariant(QVariantMap{})));
	QTRY_VERIFY(editor()->property("opened").toBool());
	if (field == "number")
		QVERIFY(clickAt(nextProbe("contact-editor").value("phones").toArray().at(0).toObject().value("number")));
	else
		QVERIFY(clickAt(nextProbe("contact-editor").value(field)));
	type(typed);
	QTest::keyClick(window_, Qt::Key_Escape);
	QObject *question = item("page")->findChild<QObject *>("confirmDiscardContact");
	if (!asked) {
		QTRY_VERIFY(!editor()->property("visible").toBool());
		QVERIFY(!question || !question->property("visible").toBool());
		return;
	}
	QTRY_VERIFY((question = item("page")->findChild<QObject *>("confirmDiscardContact")) &&
		    question->property("opened").toBool());
	QVERIFY(editor()->property("visible").toBool());
	QTest::keyClick(window_, Qt::Key_Escape);
	QTRY_VERIFY(!question->property("visible").toBool());
	QVERIFY(editor()->property("visible").toBool());
	QCOMPARE(nextProbe("contact-editor").value(existing ? "last" : "first").toString(),
		 existing ? QString("Lee") + typed : field == "number" ? QString() : typed);

	QTest::keyClick(window_, Qt::Key_Escape);
	QTRY_VERIFY(question->property("opened").toBool());
	click(item("discardContact"));
	QTRY_VERIFY(!editor()->property("visible").toBool());
	QCOMPARE(countOf("contacts.save"), 0);
}

void TestContactsPage::sharedContactCantBeSaved()
{
	deliver("contacts.changed",
		{{"books", QJsonArray{QJsonObject{{"id", "b2"}, {"name", "Sales team"}}}},
		 {"contacts", QJsonArray{contactRecord("c2", "Élise Tremblay", {"5145550102"},
						       {{"book", "b2"}, {"first_name", "Élise"}})}}});
	QVERIFY(showPage());
	QMetaObject::invokeMethod(editor(), "openFor",
				  Q_ARG(QVariant, core_->contactFor("5145550102")));
	QTRY_VERIFY(editor()->property("opened").toBool());
	click(item("save"));
	QCOMPARE(argsOf("contacts.save").value("contact").toObject().value("book").toString(),
		 QString("b2"));
	CoreDouble::answer("contacts.save", {{"ok", false}, {"error", "read_only"}});
	QTRY_COMPARE(textOf("error"), QString("This contact belongs to a shared address book."));
	QVERIFY(editor()->property("visible").toBool());
	QCOMPARE(nextProbe("contact-editor").value("first").toString(), QString("Élise"));
}

void TestContactsPage::strangeNamesKeepTheirRow()
{
	const QString longName = QString(10000, QChar('W'));
	setContacts({contactRecord("c1", longName, {"5145550101"}),
		     contactRecord("c2", "😀 Smiley", {"5145550102"}),
		     contactRecord("c3", "שלום עליכם", {"5145550103"}),
		     contactRecord("c4", QString("Tab\tBell\aNew\nLine"), {"5145550104"}),
		     contactRecord("c5", "<b>Bold</b>", {"5145550105"})});
	QVERIFY(showPage());
	QTRY_COMPARE(shownRows().size(), 5);
	for (QQuickItem *row : shownRows()) {
		QCOMPARE(row->height(), 58.0);
		QVERIFY(item("name", row)->height() < 24);
		QVERIFY(item("name", row)->width() < 760);
	}
	QVERIFY(visibleTexts(window_->contentItem()).contains("<b>Bold</b>"));
	QImage shot = window_->grabWindow();
	QVERIFY(!shot.isNull());
	shot.save(QDir::temp().filePath("contacts-strange-names.png"));
}

void TestContactsPage::numberToSaveBecomesAContact()
{
	deliver("calllog.changed");
	CoreDouble::answer("calllog.list", {{"ok", true},
					    {"data", QJsonObject{{"enabled", true},
								 {"entries", QJsonArray{QJsonObject{
									     {"id", "e1"}, {"number", "5145550177"},
									     {"name", "ROY, ANNE"}, {"dir", "in"},
									     {"at", 1.7e12}, {"talk_s", 30},
									     {"outcome", "answered"}}}}}}});
	QVERIFY(showPage());
	QJsonObject report = nextProbe("contacts-page");
	QCOMPARE(report.value("toSave").toInt(), 1);
	QVERIFY(clickAt(report.value("toSaveCard")));
	const QJsonObject dialog = nextProbe("to-save");
	QCOMPARE(dialog.value("rows").toArray().size(), 1);
	QVERIFY(clickAt(dialog.value("rows").toArray().at(0).toObject().value("create")));
	QTRY_VERIFY(editor()->property("opened").toBool());
	report = nextProbe("contact-editor");
	QCOMPARE(report.value("first").toString(), QString("Anne"));
	QCOMPARE(report.value("last").toString(), QString("Roy"));
}

void TestContactsPage::frenchTexts()
{
	setContacts({contactRecord("c1", "Élise Tremblay", {"5145550101"}, {{"favorite", true}}),
		     contactRecord("c2", "Zoé Roy", {"5145550102"})});
	setDirectory({QJsonObject{{"name", "Réception"}, {"number", "204"}}});
	QVERIFY(showPage());
	theme_->setMode("dark");
	core_->setLanguageMode("fr");
	QTRY_COMPARE(textOf("directoryLine"), QString("Comprend l’annuaire\u00a0: Company"));
	window_->grabWindow().save(QDir::temp().filePath("contacts-fr-dark.png"));
	setContacts({});
	QTRY_COMPARE(textOf("noContacts"), QString("Aucun contact"));
	QCOMPARE(textOf("newContact"), QString("Nouveau contact"));
	QVERIFY(clickAt(nextProbe("contacts-page").value("newContact")));
	QTRY_VERIFY(editor()->property("opened").toBool());
	QCOMPARE(editor()->property("title").toString(), QString("Nouveau contact"));
	QCOMPARE(textOf("save"), QString("Enregistrer"));
	QImage shot = window_->grabWindow();
	shot.save(QDir::temp().filePath("contact-editor-fr.png"));
}

/* A row's texts are in the new language in the frame of the change, before
 * any event runs: the language is switched and read in one go. */
void TestContactsPage::rowTextsFollowTheLanguageAtOnce()
{
	setDirectory({QJsonObject{{"name", "Front Desk"}, {"number", "204"}}});
	QVERIFY(showPage());
	QTRY_COMPARE(shownRows().size(), 1);
	QCOMPARE(textOf("numberLine", shownRows().first()), QString("204  ·  Directory"));
	core_->setLanguageMode("fr");
	QCOMPARE(textOf("numberLine", shownRows().first()), QString("204  ·  Annuaire"));
	core_->setLanguageMode("en");
	QCOMPARE(textOf("numberLine", shownRows().first()), QString("204  ·  Directory"));
}

/* In the dark theme the search field and the New contact button are drawn
 * on the theme's field and button grounds, as on the other pages, not in
 * the light colours of the bare controls. */
void TestContactsPage::darkThemeDrawsTheSearchAndButtonDark()
{
	QVERIFY(showPage());
	theme_->setMode("dark");
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	const QImage shot = window_->grabWindow();
	shot.save(QDir::temp().filePath("contacts-dark.png"));
	const auto groundOf = [&](const QString &name) {
		/* Just inside the top left corner, clear of the border, the
		 * rounding and the text. */
		const QQuickItem *control = item(name);
		return shot.pixelColor(control->mapToScene({8, 4}).toPoint());
	};
	const auto token = [&](const char *name) {
		return QColor::fromString(theme_->tokens().value(name).toString());
	};
	QCOMPARE(groundOf("search").name(), token("inputBg").name());
	QCOMPARE(groundOf("newContact").name(), token("buttonBg").name());
	QVERIFY(token("inputBg").lightnessF() < 0.3);
}

/* A row draws the page's ground under its parts (so that a scroll repaints
 * whole rows): where it shows nothing, in either theme, the list looks as
 * the page does around it. */
void TestContactsPage::rowsLieOnThePageGround()
{
	setContacts({contactRecord("c1", "Ann Lee", {"5145550101"})});
	QVERIFY(showPage());
	QTRY_COMPARE(shownRows().size(), 1);
	for (const char *mode : {"dark", "light"}) {
		const QImage shot = shotInMode(mode);
		/* Past the end of the short name, before the buttons. */
		const QQuickItem *who = item("who", shownRows().first());
		const QPoint inRow = who->mapToScene({who->width() - 2, who->height() / 2}).toPoint();
		QCOMPARE(shot.pixelColor(inRow).name(), themeColor("bg").name());
		QCOMPARE(shot.pixelColor(2, 2).name(), themeColor("bg").name());
	}
}

namespace {

/* A directory of n desks, the kept ones, named between the contacts of
 * ownContacts. */
QJsonArray desks(int n, bool (*kept)(int))
{
	QJsonArray entries;
	for (int i = 0; i < n; ++i)
		if (kept(i))
			entries.append(QJsonObject{{"name", QStringLiteral("Name %1").arg(3 * i + 1, 5, 10, QLatin1Char('0'))},
						   {"number", QStringLiteral("2%1").arg(i, 5, 10, QLatin1Char('0'))}});
	return entries;
}

QJsonArray ownContacts(int n)
{
	QJsonArray records;
	for (int i = 0; i < n; ++i)
		records.append(contactRecord(QStringLiteral("c%1").arg(i),
					     QStringLiteral("Name %1").arg(3 * i, 5, 10, QLatin1Char('0')),
					     {QStringLiteral("514555%1").arg(i, 4, 10, QLatin1Char('0'))}));
	return records;
}

} // namespace

/* A directory revision that drops every other desk among the user's
 * contacts, and the next that brings them back, change the list in place
 * (thousands of runs, no reset): the row at the top of the scrolled list
 * stays where it is drawn, and the rows under it are drawn in the list's
 * new order. */
void TestContactsPage::aDirectoryHalfGoneAndBackKeepsTheRowsShown()
{
	setContacts(ownContacts(300));
	setDirectory(desks(600, [](int) { return true; }));
	QVERIFY(showPage());
	QTRY_VERIFY(!shownRows().isEmpty());
	auto *list = item("contactList");
	const auto *shown = list->property("model").value<QAbstractItemModel *>();
	QVERIFY(shown);
	const int idRole = shown->roleNames().key("id", -1);
	const auto rowOf = [&](const QString &id) {
		for (int i = 0; i < shown->rowCount(); ++i)
			if (shown->index(i, 0).data(idRole).toString() == id)
				return i;
		return -1;
	};
	QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, rowOf("c151")),
					  Q_ARG(int, 0 /* ListView.Beginning */)));
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	/* The rows in the list's view, a row kept aside for the next one
	 * scrolled in left out. */
	const auto inView = [&] {
		QList<QQuickItem *> rows;
		const qreal from = list->property("contentY").toReal();
		for (QQuickItem *row : shownRows())
			if (row->y() + row->height() > from && row->y() < from + list->height())
				rows << row;
		return rows;
	};
	QCOMPARE(inView().first()->property("contactId").toString(), QString("c151"));
	const qreal top = inView().first()->mapToScene({0, 0}).y();
	/* The rows drawn from the top, as the list orders them from c151. */
	const auto inOrder = [&] {
		const QList<QQuickItem *> rows = inView();
		const int first = rowOf("c151");
		for (int k = 0; k < rows.size(); ++k)
			if (rows.at(k)->property("contactId").toString() !=
			    shown->index(first + k, 0).data(idRole).toString())
				return false;
		return rows.size() > 3 && rows.first()->mapToScene({0, 0}).y() == top;
	};
	QVERIFY(inOrder());
	QSignalSpy reset(shown, &QAbstractItemModel::modelReset);
	for (const bool half : {true, false}) {
		setDirectory(desks(600, half ? [](int i) { return i % 2 == 0; } : [](int) { return true; }));
		QCOMPARE(shown->rowCount(), half ? 600 : 900);
		QVERIFY(QQuickTest::qWaitForPolish(window_));
		QVERIFY2(inOrder(), half ? "half gone" : "back");
		/* The second row's name is drawn where the row stands. */
		QQuickItem *second = inView().at(1);
		QCOMPARE(textOf("name", second), shown->index(rowOf("c151") + 1, 0).data(shown->roleNames().key("name")).toString());
		QVERIFY(drawn(item("name", second)));
	}
	QCOMPARE(reset.count(), 0);
}

QTEST_MAIN(TestContactsPage)
#include "tst_contactspage.moc"
