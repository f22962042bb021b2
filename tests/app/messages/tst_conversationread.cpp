// A conversation as a screen reader gets it, through Qt's accessibility
// interface: the page's title, the conversations a list whose rows read
// as what they show (the name, then the time, the last message and the
// unread count), the number chips checked as shown, the open
// conversation's name, and its messages a list of their texts, each
// described by who wrote it and when, the one the keys are on focused.
#include "core_double.h"
#include "reader_tree.h"
#include "screen_test.h"

#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

const QString conversation = QStringLiteral("sms:15145550100/15145550199");

void texts(const QJsonArray &convs)
{
	deliver("sms.changed");
	const QJsonArray boxes{QJsonObject{{"did", "15145550100"}, {"can_send", true}, {"label", ""}}};
	CoreDouble::answer("sms.state", {{"ok", true},
					 {"data", QJsonObject{{"enabled", true}, {"mailboxes", boxes}}}});
	CoreDouble::answer("sms.list", {{"ok", true}, {"data", QJsonObject{{"conversations", convs}}}});
}

} // namespace

class TestConversationRead : public ScreenTest
{
	Q_OBJECT

private slots:
	void conversationReadsAsItShows();
};

void TestConversationRead::conversationReadsAsItShows()
{
	setContacts({contactRecord("c1", "Bob Roy", {"5145550199"})});
	QVERIFY(showFilled(QStringLiteral("MessagesPage"), 1000, 640, QStringLiteral("shown: true")));
	texts({QJsonObject{{"id", conversation}, {"did", "15145550100"}, {"remote", "15145550199"},
			   {"last_at", 1700000001}, {"unread", 2},
			   {"last", QJsonObject{{"body", "Are you coming?"}, {"out", false}}}}});
	QTRY_VERIFY(item("conversation-0"));
	core_->openChat(conversation);
	CoreDouble::answer("sms.messages",
			   {{"ok", true},
			    {"data", QJsonObject{{"messages",
						  QJsonArray{QJsonObject{{"id", "t1"}, {"out", false},
									 {"body", "Are you coming?"},
									 {"created_at", 1700000000}},
							     QJsonObject{{"id", "t2"}, {"out", true}, {"body", "Yes"},
									 {"created_at", 1700000060}}}}}}});
	QTRY_VERIFY(item("message-1"));
	screenReaderStarts();

	QVERIFY2(shownObject(window_, QAccessible::Heading, "Messages"), qPrintable(readOut(window_)));
	QVERIFY(shownObject(window_, QAccessible::List, "Conversations"));
	QAccessibleInterface *row = shownObject(window_, QAccessible::ListItem, "Bob Roy");
	QVERIFY2(row, qPrintable(readOut(window_)));
	const QString when = textOf("when", item("conversation-0"));
	QCOMPARE(row->text(QAccessible::Description), when + ", Are you coming?, SMS, 2 unread messages");
	QAccessibleInterface *all = shownObject(window_, QAccessible::RadioButton, "All");
	QVERIFY2(all, qPrintable(readOut(window_)));
	QVERIFY(all->state().checkable && all->state().checked);

	/* The open conversation: whose, then its messages. */
	QVERIFY(shownObject(window_, QAccessible::Heading, "Bob Roy"));
	QVERIFY(shownObject(window_, QAccessible::List, "Messages"));
	QAccessibleInterface *theirs = shownObject(window_, QAccessible::ListItem, "Are you coming?");
	QAccessibleInterface *mine = shownObject(window_, QAccessible::ListItem, "Yes");
	QVERIFY2(theirs && mine, qPrintable(readOut(window_)));
	QCOMPARE(theirs->text(QAccessible::Description), spoken(textOf("meta", item("message-0"))));
	QCOMPARE(mine->text(QAccessible::Description), "You, " + spoken(textOf("meta", item("message-1"))));

	/* The keys start on the newest message. */
	QVERIFY(!mine->state().focused);
	item("thread")->forceActiveFocus(Qt::TabFocusReason);
	QTRY_VERIFY(mine->state().focused);
	QVERIFY(!theirs->state().focused);
	QTest::keyClick(window_, Qt::Key_Up);
	QVERIFY(theirs->state().focused);
}

QTEST_MAIN(TestConversationRead)
#include "tst_conversationread.moc"
