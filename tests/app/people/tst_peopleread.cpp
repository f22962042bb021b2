// The people pages as a screen reader gets them, through Qt's
// accessibility interface: the contacts, the history and the voicemail
// each a list named by its page, whose rows read as what they show (who,
// then the number, the direction, how it went, the day and the time), the
// row the keyboard is on focused, every row's buttons named with whom
// they act on, the filter chips and tabs checked as they show, the fields
// named; and the rows' descriptions made only once a reader reads.
#include "core_double.h"
#include "reader_tree.h"
#include "screen_test.h"

#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

/* A call from or to a number that ended: answered ("in" or "out") or
 * missed (an "in" never answered). */
void endedCall(const QString &id, const QString &number, const QString &name, const QString &dir,
	       bool talked)
{
	const QJsonObject peer{{"peer", "sip:" + number + "@pbx"}, {"peer_name", name}, {"dir", dir}};
	callState(id, dir == "out" ? "outgoing" : "incoming", peer);
	if (talked)
		callState(id, "established", peer);
	callState(id, "ended", peer);
}

QString nameOf(QAccessibleInterface *o)
{
	return o ? o->text(QAccessible::Name) : QStringLiteral("<none>");
}

QString descriptionOf(QAccessibleInterface *o)
{
	return o ? o->text(QAccessible::Description) : QStringLiteral("<none>");
}

/* The names of the shown rows that have the focus. */
QStringList focusedRows(QQuickWindow *window)
{
	QStringList out;
	for (QAccessibleInterface *row : shownOfRole(window, QAccessible::ListItem))
		if (row->state().focused)
			out << nameOf(row);
	return out;
}

} // namespace

class TestPeopleRead : public ScreenTest
{
	Q_OBJECT

private slots:
	void contactsAreAListOfPeople();
	void historyRowsReadAsTheyShow();
	void historyRowsAreDescribedOnlyForAReader();
	void historyChipsAreCheckedAsShown();
	void voicemailMessagesAndTabs();

private:
	/* Tab until the item has the focus; false when it never does. */
	bool tabTo(QQuickItem *target);
};

bool TestPeopleRead::tabTo(QQuickItem *target)
{
	for (int i = 0; i < 12 && !target->hasActiveFocus(); ++i)
		QTest::keyClick(window_, Qt::Key_Tab);
	return target->hasActiveFocus();
}

void TestPeopleRead::contactsAreAListOfPeople()
{
	addLine();
	setContacts({contactRecord("c1", "Ann Lee", {"201"}), contactRecord("c2", "Bob Roy", {"5145550102"})});
	QVERIFY(showFilled(QStringLiteral("ContactsPage"), 760, 560));
	screenReaderStarts();
	QTRY_VERIFY2(shownObject(window_, QAccessible::ListItem, "Bob Roy"), qPrintable(readOut(window_)));

	QVERIFY2(shownObject(window_, QAccessible::Heading, "Contacts"), qPrintable(readOut(window_)));
	QVERIFY(shownObject(window_, QAccessible::List, "Contacts"));
	QVERIFY(shownObject(window_, QAccessible::EditableText, "Search a name or number"));
	/* A row reads as what it shows: the name, then the line under it,
	 * then what its keys do. */
	QAccessibleInterface *bob = shownObject(window_, QAccessible::ListItem, "Bob Roy");
	QCOMPARE(descriptionOf(bob), spoken(textOf("numberLine", qobject_cast<QQuickItem *>(bob->object())))
		 + ", Enter opens its card.");
	QVERIFY(descriptionOf(bob).contains("555-0102"));
	/* Each row's buttons say whose row they act on; none is named by its
	 * picture alone. */
	for (const char *button : {"Call Bob Roy", "Delete Bob Roy", "Edit contact Bob Roy",
				   "Add to favorites Bob Roy", "Call Ann Lee", "Delete Ann Lee"})
		QVERIFY2(shownObject(window_, QAccessible::Button, button), qPrintable(readOut(window_)));
	for (const char *picture : {"phone", "trash", "Call", "Delete"})
		QVERIFY2(!shownObject(window_, QAccessible::Button, picture), picture);

	/* The row the keys are on has the focus, and only that one. */
	QVERIFY(focusedRows(window_).isEmpty());
	QVERIFY(tabTo(item("contactList")));
	QCOMPARE(focusedRows(window_), QStringList{"Ann Lee"});
	QTest::keyClick(window_, Qt::Key_Down);
	QCOMPARE(focusedRows(window_), QStringList{"Bob Roy"});
	click(item("search"));
	QVERIFY(focusedRows(window_).isEmpty());
}

void TestPeopleRead::historyRowsReadAsTheyShow()
{
	addLine();
	endedCall("c1", "5145550101", "Ann Lee", "out", true);
	endedCall("c2", "5145550102", "Bob Roy", "in", false);
	QVERIFY(showFilled(QStringLiteral("HistoryPage"), 760, 560));
	screenReaderStarts();
	QTRY_VERIFY2(shownObject(window_, QAccessible::ListItem, "Bob Roy"), qPrintable(readOut(window_)));

	QVERIFY(shownObject(window_, QAccessible::Heading, "History"));
	QVERIFY(shownObject(window_, QAccessible::List, "History"));
	/* Who, then the direction the row's icon shows, how it went, the
	 * day of its header and its time, then what its keys do. */
	QAccessibleInterface *bob = shownObject(window_, QAccessible::ListItem, "Bob Roy");
	auto *bobRow = qobject_cast<QQuickItem *>(bob->object());
	QVERIFY(bobRow);
	const QString second = bobRow->property("secondLine").toString();
	const QString time = bobRow->property("timeText").toString();
	QVERIFY(!time.isEmpty());
	QCOMPARE(descriptionOf(bob), "Missed call, " + spoken(second) + ", Today, " + time
		 + ", Enter opens its card; the Menu key offers its other actions.");
	QAccessibleInterface *ann = shownObject(window_, QAccessible::ListItem, "Ann Lee");
	QVERIFY(descriptionOf(ann).startsWith("Outgoing call, "));

	/* Eight rows, eight buttons of their own, not eight "Call back". */
	QVERIFY(shownObject(window_, QAccessible::Button, "Call back Bob Roy"));
	QVERIFY(shownObject(window_, QAccessible::Button, "Call back Ann Lee"));
	QVERIFY(shownObject(window_, QAccessible::Button, "Add to contacts Bob Roy"));
	QVERIFY(!shownObject(window_, QAccessible::Button, "Call back"));

	QVERIFY(focusedRows(window_).isEmpty());
	QVERIFY(tabTo(item("historyList")));
	QCOMPARE(focusedRows(window_), QStringList{"Bob Roy"});
	QTest::keyClick(window_, Qt::Key_Down);
	QCOMPARE(focusedRows(window_), QStringList{"Ann Lee"});
}

void TestPeopleRead::historyRowsAreDescribedOnlyForAReader()
{
	addLine();
	endedCall("c1", "5145550102", "Bob Roy", "in", false);
	QVERIFY(showFilled(QStringLiteral("HistoryPage"), 760, 560));
	QQuickItem *callBack = nullptr;
	QTRY_VERIFY((callBack = item("callBack")) != nullptr);
	QAccessibleInterface *button = QAccessible::queryAccessibleInterface(callBack);
	QAccessibleInterface *row = button->parent();
	while (row && row->role() != QAccessible::ListItem)
		row = row->parent();
	QVERIFY(row);
	/* Nobody reads: the plain names, nothing composed. */
	QCOMPARE(nameOf(button), QStringLiteral("Call back"));
	QCOMPARE(descriptionOf(row), QString());
	screenReaderStarts();
	QCOMPARE(nameOf(button), QStringLiteral("Call back Bob Roy"));
	QVERIFY(descriptionOf(row).startsWith("Missed call, "));
}

void TestPeopleRead::historyChipsAreCheckedAsShown()
{
	addLine();
	endedCall("c1", "5145550102", "Bob Roy", "in", false);
	QVERIFY(showFilled(QStringLiteral("HistoryPage"), 760, 560));
	screenReaderStarts();
	QAccessibleInterface *all = nullptr;
	QTRY_VERIFY2((all = shownObject(window_, QAccessible::RadioButton, "All")), qPrintable(readOut(window_)));
	QAccessibleInterface *missed = shownObject(window_, QAccessible::RadioButton, "Missed (1)");
	QVERIFY2(missed, qPrintable(readOut(window_)));
	QVERIFY(all->state().checkable && all->state().checked);
	QVERIFY(missed->state().checkable && !missed->state().checked);
	click(item("missedTab"));
	QTRY_VERIFY(missed->state().checked);
	QVERIFY(!all->state().checked);
}

void TestPeopleRead::voicemailMessagesAndTabs()
{
	core_->exposeAreas(*engine_->rootContext());
	lineState("Office", "registered", {{"line", 1}});
	QVERIFY(showFilled(QStringLiteral("VoicemailPage"), 760, 560));
	deliver("voicemail.messages",
		{{"tag", "page"},
		 {"messages", QJsonArray{QJsonObject{{"id", "a1"}, {"line", 1},
						     {"from", QJsonObject{{"name", "Bob Roy"}, {"number", "5145550102"}}},
						     {"received_at", "2026-01-05T09:30:00Z"}, {"duration_ms", 30000},
						     {"read", false}, {"saved", true}}}}});
	QTRY_VERIFY(item("callBackButton"));
	screenReaderStarts();
	QTRY_VERIFY2(shownObject(window_, QAccessible::ListItem, "Bob Roy"), qPrintable(readOut(window_)));

	QVERIFY(shownObject(window_, QAccessible::Heading, "Voicemail"));
	QVERIFY(shownObject(window_, QAccessible::List, "Messages"));
	QAccessibleInterface *messagesTab = shownObject(window_, QAccessible::RadioButton, "Messages");
	QAccessibleInterface *greetingsTab = shownObject(window_, QAccessible::RadioButton, "Greetings");
	QVERIFY2(messagesTab && greetingsTab, qPrintable(readOut(window_)));
	QVERIFY(messagesTab->state().checkable && messagesTab->state().checked);
	QVERIFY(greetingsTab->state().checkable && !greetingsTab->state().checked);
	/* New and kept, then the line under the name, then the keys that
	 * reach its buttons. */
	QAccessibleInterface *bob = shownObject(window_, QAccessible::ListItem, "Bob Roy");
	const QString details = textOf("details", qobject_cast<QQuickItem *>(bob->object()));
	QCOMPARE(descriptionOf(bob), "New, Kept, " + spoken(details) +
					     ", Enter plays it; the Menu key offers its other actions; Delete deletes it.");
	for (const char *button : {"Listen Bob Roy", "Call back Bob Roy", "Don't keep Bob Roy", "Delete Bob Roy"})
		QVERIFY2(shownObject(window_, QAccessible::Button, button), qPrintable(readOut(window_)));

	QVERIFY(tabTo(item("messageList")));
	QCOMPARE(focusedRows(window_), QStringList{"Bob Roy"});
	click(item("greetingsTab"));
	QTRY_VERIFY(greetingsTab->state().checked);
	QVERIFY(!messagesTab->state().checked);
}

QTEST_MAIN(TestPeopleRead)
#include "tst_peopleread.moc"
