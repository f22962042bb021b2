// The keyboard at work around the calls, in the main window: a call
// answered with Space on the calls column's Answer puts the keys on the
// card's first control (Mute), ringed as the keys ring it; keys pressed in the window beside the after-call
// panel count its ten seconds again, as the pointer over the window
// keeps it, so that it doesn't pull the page wider while the user works
// there with the keys; the forwarding dialog opens with the keys on its
// first control.
#include "core_double.h"
#include "screen_test.h"
#include "tab_walk.h"

#include <QDateTime>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

const QJsonObject bob{{"dir", "in"}, {"peer", "sip:5145550123@127.0.0.1"}};

} // namespace

class TestKeysAtWork : public ScreenTest
{
	Q_OBJECT

private slots:
	void answeredWithSpaceGoesOnToTheCard();
	void keysPutOffTheAfterCallPanelsClose();
	void theForwardingDialogOpensOnItsFirstControl();

private:
	/* The after-call panel of an answered call shown beside the keypad
	 * page, the keys on the page's number field; null when it can't be. */
	QQuickItem *panelBesideThePage();
};

void TestKeysAtWork::answeredWithSpaceGoesOnToTheCard()
{
	QVERIFY(showMain());
	window_->resize(760, 560);
	addLine("a");
	callState("c1", "incoming", bob);
	QQuickItem *answer = nullptr;
	QTRY_VERIFY((answer = item("answerButton")) && answer->isVisible());
	/* The keys in the main window, whatever window the ringing opened. */
	window_->requestActivate();
	QVERIFY(QTest::qWaitForWindowActive(window_));
	answer->forceActiveFocus(Qt::TabFocusReason);
	QTest::keyClick(window_, Qt::Key_Space);
	QCOMPARE(countOf("call.answer"), 1);
	callState("c1", "established", bob);
	QQuickItem *mute = item("muteButton");
	QTRY_COMPARE(window_->activeFocusItem(), mute);
	QVERIFY(showsFocus(mute));
	/* And the next Tab goes on from there, within the card. */
	QTest::keyClick(window_, Qt::Key_Tab);
	QCOMPARE(window_->activeFocusItem(), item("holdButton"));
}

QQuickItem *TestKeysAtWork::panelBesideThePage()
{
	if (!showMain())
		return nullptr;
	window_->resize(760, 560);
	QQuickItem *panel = item("afterCallPanel");
	const qint64 now = QDateTime::currentSecsSinceEpoch();
	emit core_->callEnded({{"id", "c7:1"}, {"number", "5145550123"}, {"name", ""}, {"dir", "in"},
			       {"missed", false}, {"elsewhere", false}, {"declined", false},
			       {"started", now - 42}, {"duration", 42}, {"account", "a"}, {"did", ""}});
	if (!panel->isVisible() || !QQuickTest::qWaitForPolish(window_))
		return nullptr;
	item("numberField")->forceActiveFocus(Qt::TabFocusReason);
	return panel;
}

/* Tab and Shift+Tab on the page, Tab along the field's neighbours as a
 * user checks the page: each press starts the panel's ten seconds again
 * (the test stops its timer for the time that went by, which a press
 * starts again); a press after they went by, with the pointer on the
 * window, puts the close off too, which then waits for ten seconds
 * without a key rather than for the pointer to leave. */
void TestKeysAtWork::keysPutOffTheAfterCallPanelsClose()
{
	QQuickItem *panel = panelBesideThePage();
	QVERIFY(panel);
	QObject *idle = panel->findChild<QObject *>("idle");
	QVERIFY(idle && idle->property("running").toBool());
	for (const Qt::KeyboardModifiers held : {Qt::NoModifier, Qt::ShiftModifier}) {
		idle->setProperty("running", false);
		QTest::keyClick(window_, Qt::Key_Tab, held);
		QVERIFY(!isUnder(window_->activeFocusItem(), panel));
		QVERIFY(idle->property("running").toBool());
	}
	QVERIFY(!panel->property("touched").toBool());

	/* The ten seconds go by with the pointer on the page: the panel
	 * waits; a key is pressed, and the pointer leaves: it still stays,
	 * for ten seconds from the key. */
	QTest::mouseMove(window_, QPoint(100, 300));
	QTest::mouseMove(window_, QPoint(102, 302));
	QMetaObject::invokeMethod(idle, "triggered");
	QVERIFY(panel->isVisible());
	idle->setProperty("running", false);
	QTest::keyClick(window_, Qt::Key_Tab);
	QVERIFY(idle->property("running").toBool());
	QTest::mouseMove(window_, QPoint(-20, -20));
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QVERIFY(panel->isVisible());
	QVERIFY(!panel->property("idleDue").toBool());

	/* Ten seconds without a key: it closes. */
	QMetaObject::invokeMethod(idle, "triggered");
	QVERIFY(!panel->isVisible());
	QCOMPARE(panel->property("number").toString(), QString());
}

/* The forwarding dialog opened from the keys (the keypad's forwarding
 * link) has them on its first control, ringed; opened by a click, on
 * the same control without the ring. */
void TestKeysAtWork::theForwardingDialogOpensOnItsFirstControl()
{
	QVERIFY(showMain());
	window_->resize(760, 560);
	addLine("a");
	deliver("forward.state", {{"account", "a"}, {"supported", false}, {"mode", "off"}, {"to", ""},
				  {"confirm", false}, {"assumed", false}});
	QQuickItem *link = nullptr;
	QTRY_VERIFY((link = item("forwardLink")) && link->isVisible());
	for (const bool byKeys : {false, true}) {
		if (byKeys) {
			link->forceActiveFocus(Qt::TabFocusReason);
			QTest::keyClick(window_, Qt::Key_Space);
		} else {
			click(link);
		}
		QObject *dialog = nullptr;
		QTRY_VERIFY((dialog = root_->findChild<QObject *>("forwardDialog")) &&
			    dialog->property("opened").toBool());
		QQuickItem *first = item("optOff");
		QVERIFY(first);
		QTRY_COMPARE(window_->activeFocusItem(), first);
		QCOMPARE(first->property("visualFocus").toBool(), byKeys);
		QTest::keyClick(window_, Qt::Key_Escape);
		QTRY_VERIFY(!dialog->property("visible").toBool());
	}
}

QTEST_MAIN(TestKeysAtWork)
#include "tst_keysatwork.moc"
