// The call screens as a screen reader gets them, through Qt's
// accessibility interface: the calls column a list of its cards, each
// named by whom the call is with and described by its state, with the
// caller's name and the state as texts; the incoming-call window's texts
// (what it is, who calls, the number) beside its two buttons.
#include "callscreen_test.h"
#include "core_double.h"
#include "reader_tree.h"

#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

const QJsonObject bob{{"peer", "sip:5145550102@pbx"}, {"peer_name", "Bob Roy"}};

} // namespace

class TestCallsRead : public CallScreenTest
{
	Q_OBJECT

private slots:
	void callsColumnListsItsCalls();
	void incomingWindowSaysWhoCalls();
};

void TestCallsRead::callsColumnListsItsCalls()
{
	addLine();
	QVERIFY(show("Window { width: 400; height: 760\n"
		     "  CallsPanel { objectName: 'panel'; anchors.fill: parent } }"));
	QJsonObject out = bob;
	out.insert("dir", "out");
	callState("c1", "outgoing", out);
	settlePlaces();
	QTRY_VERIFY(item("hangupButton"));
	screenReaderStarts();

	QVERIFY2(shownObject(window_, QAccessible::Heading, "Calls"), qPrintable(readOut(window_)));
	QVERIFY(shownObject(window_, QAccessible::List, "Calls"));
	QAccessibleInterface *card = shownObject(window_, QAccessible::ListItem, "Bob Roy");
	QVERIFY2(card, qPrintable(readOut(window_)));
	QVERIFY2(card->text(QAccessible::Description).endsWith("Calling…"),
		 qPrintable(card->text(QAccessible::Description)));
	/* Who and the state, as texts of the card; the description says
	 * what the state's line shows. */
	QVERIFY(shownObject(window_, QAccessible::Heading, "Bob Roy"));
	const QList<QAccessibleInterface *> texts = shownOfRole(window_, QAccessible::StaticText);
	QVERIFY(std::any_of(texts.begin(), texts.end(), [card](QAccessibleInterface *text) {
		return spoken(text->text(QAccessible::Name)) == card->text(QAccessible::Description);
	}));
	QVERIFY2(card->text(QAccessible::Description).contains("(514) 555-0102, "),
		 qPrintable(card->text(QAccessible::Description)));
	/* The state follows the call. */
	callState("c1", "established", out);
	QTRY_VERIFY(!card->text(QAccessible::Description).endsWith("Calling…"));
	QVERIFY(card->text(QAccessible::Description).endsWith("0:00"));
}

void TestCallsRead::incomingWindowSaysWhoCalls()
{
	addLine();
	QJsonObject in = bob;
	in.insert("dir", "in");
	callState("c1", "incoming", in);
	auto *window = qobject_cast<QQuickWindow *>(create("IncomingWindow { callId: \"c1\" }"));
	QVERIFY(window);
	QVariant ringing;
	QMetaObject::invokeMethod(window, "refresh", Q_RETURN_ARG(QVariant, ringing));
	QVERIFY(ringing.toBool());
	window->show();
	QVERIFY(QTest::qWaitForWindowExposed(window));
	screenReaderStarts();

	QStringList texts;
	for (QAccessibleInterface *o : shownObjects(window))
		if (o->role() == QAccessible::StaticText || o->role() == QAccessible::Heading)
			texts << o->text(QAccessible::Name);
	QCOMPARE(texts, (QStringList{"Incoming call", "Bob Roy", "5145550102"}));
	QVERIFY(shownObject(window, QAccessible::Heading, "Bob Roy"));
	QCOMPARE(shownOfRole(window, QAccessible::Button).size(), 2);
}

QTEST_MAIN(TestCallsRead)
#include "tst_callsread.moc"
