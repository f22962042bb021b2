// The keypad page and the end of a call from the keyboard: Tab reaches
// every control of the dialer in the order it shows them, in view at the
// smallest window size; after hanging up the focus goes where the user
// goes on (the after-call panel, then the number field), and the panel
// closes with the keys on it, by itself or with Escape; the keys that a
// control had go on where the user goes on when it greys out (Call with
// nothing left to call) or goes (the forwarding bar's row turned off).
#include "core_double.h"
#include "screen_test.h"
#include "tab_walk.h"

#include <QQmlContext>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

/* Two working lines, the first with two outside numbers. */
void twoLinesWithNumbers()
{
	deliver("prov.config");
	const QJsonArray accounts{
		QJsonObject{{"id", "a"}, {"aor", "sip:100@127.0.0.1"},
			    {"caller_ids", QJsonArray{QJsonObject{{"number", "5550100100"}, {"main", true}},
						      QJsonObject{{"number", "5550100200"}}}}},
		QJsonObject{{"id", "b"}, {"aor", "sip:200@127.0.0.1"}}};
	CoreDouble::answer("account.list", {{"ok", true}, {"data", QJsonObject{{"accounts", accounts}}}});
	lineState("a", "registered");
	lineState("b", "registered");
}

/* The dialer's stops, in the order that Tab should reach them. */
const QStringList dialerStops{"numberField", "pasteButton", "callButton", "linePick",
			      "callerIdChip", "voicemailBanner", "forwardLink", "featuresLink"};

} // namespace

class TestKeyboardReach : public ScreenTest
{
	Q_OBJECT

private slots:
	void keypadPageTabChain_data();
	void keypadPageTabChain();
	void hangingUpLeavesTheFocusInView();
	void theAfterCallPanelClosesUnderTheKeys_data();
	void theAfterCallPanelClosesUnderTheKeys();
	void escapeOnCallGivesTheKeysToTheField();
	void forwardTurnedOffFromTheKeysGivesThemToThePage();
	void escapeStopsTheTestRingOnly_data();
	void escapeStopsTheTestRingOnly();
	void escapePutsTheAssistantAway_data();
	void escapePutsTheAssistantAway();
	void aClosedDialogGivesTheKeysBack_data();
	void aClosedDialogGivesTheKeysBack();

private:
	/* The main window with an established outgoing call to 5145550123
	 * whose Hang up button has the focus from the keyboard; the button. */
	QQuickItem *callWithFocusedHangUp();
	/* Hangs the call up from the keyboard and waits until its card is
	 * gone. */
	void hangUpWithSpace();
	/* The main window with the audio assistant open from start() on these
	 * devices; its setup object. */
	QObject *openAssistant(const QJsonArray &outputs, const QJsonArray &inputs);
};

void TestKeyboardReach::keypadPageTabChain_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QString>("theme");
	QTest::newRow("English, light") << "en" << "light";
	QTest::newRow("French, dark") << "fr" << "dark";
}

/* At the smallest size, with everything the dialer can show, Tab stops on
 * each of its controls in their order on the page, each in view with its
 * ring. */
void TestKeyboardReach::keypadPageTabChain()
{
	QFETCH(QString, language);
	QFETCH(QString, theme);
	QVERIFY(showMain());
	core_->setLanguageMode(language);
	theme_->setMode(theme);
	window_->resize(760, 560);
	twoLinesWithNumbers();
	/* A number called before: the call button brings it back. */
	setCallLog({QJsonObject{{"dir", "out"}, {"number", "5550000002"}}});
	deliver("voicemail.state", {{"account", "a"}, {"waiting", true}, {"new", 2}, {"old", 0}});
	deliver("forward.state", {{"account", "a"}, {"supported", true}, {"mode", "off"}, {"to", ""}});
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QTRY_COMPARE(window_->activeFocusItem(), item("numberField"));

	const QList<TabStop> stops = tabStops(window_);
	QStringList reached;
	for (const TabStop &stop : stops) {
		const QString name = stop.item->objectName();
		QVERIFY2(stop.inView, qPrintable(name + " out of view"));
		QVERIFY2(stop.ringShown, qPrintable(name + " shows no ring"));
		if (dialerStops.contains(name))
			reached << name;
	}
	/* Round the window from the number field back to it. */
	QCOMPARE(reached.join(", "), QStringList(dialerStops.mid(1) << dialerStops.first()).join(", "));
	window_->grabWindow().save(QDir::temp().filePath(
		QStringLiteral("keypad-tab-%1-%2.png").arg(language, theme)));

	/* From the keyboard, the line chooser and the features link do what
	 * a click does. */
	item("linePick")->forceActiveFocus(Qt::TabFocusReason);
	QTest::keyClick(window_, Qt::Key_Return);
	QTRY_VERIFY(item("linePick")->property("popup").value<QObject *>()->property("opened").toBool());
	QTest::keyClick(window_, Qt::Key_Down);
	QTest::keyClick(window_, Qt::Key_Return);
	QTRY_COMPARE(item("dialerPage")->property("item").value<QObject *>()->property("chosenLine").toString(),
		     QString("b"));
	item("featuresLink")->forceActiveFocus(Qt::TabFocusReason);
	QTest::keyClick(window_, Qt::Key_Space);
	QObject *features = nullptr;
	QTRY_VERIFY((features = root_->findChild<QObject *>("featuresDialog")) &&
		    features->property("opened").toBool());
}

QQuickItem *TestKeyboardReach::callWithFocusedHangUp()
{
	if (!showMain())
		return nullptr;
	window_->resize(760, 560);
	addLine("a");
	callState("c1", "established", {{"dir", "out"}, {"peer", "sip:5145550123@127.0.0.1"}});
	QQuickItem *hangUp = nullptr;
	if (!QTest::qWaitFor([&] { return (hangUp = item("hangupButton")) && hangUp->isVisible(); }))
		return nullptr;
	hangUp->forceActiveFocus(Qt::TabFocusReason);
	return hangUp;
}

void TestKeyboardReach::hangUpWithSpace()
{
	QTest::keyClick(window_, Qt::Key_Space);
	QCOMPARE(countOf("call.hangup"), 1);
	callState("c1", "ended", {{"dir", "out"}, {"peer", "sip:5145550123@127.0.0.1"}});
	QTRY_COMPARE(core_->calls()->count(), 0);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
}

/* The Hang up button goes with its card: the focus goes on to the
 * after-call panel, ringed, and once that closes, to the number field;
 * the keys never go to a control that is not shown. */
void TestKeyboardReach::hangingUpLeavesTheFocusInView()
{
	QVERIFY(callWithFocusedHangUp());
	hangUpWithSpace();
	QQuickItem *panel = item("afterCallPanel");
	QVERIFY(panel->isVisible());
	QTRY_COMPARE(window_->activeFocusItem(), item("callBack", panel));
	QVERIFY(showsFocus(window_->activeFocusItem()));
	QVERIFY(!panel->property("touched").toBool());

	item("close", panel)->forceActiveFocus(Qt::TabFocusReason);
	QTest::keyClick(window_, Qt::Key_Return);
	QVERIFY(!panel->isVisible());
	QTRY_COMPARE(window_->activeFocusItem(), item("numberField"));
	type("7");
	QCOMPARE(item("numberField")->property("text").toString(), QString("7"));
}

void TestKeyboardReach::theAfterCallPanelClosesUnderTheKeys_data()
{
	QTest::addColumn<QList<int>>("keys");
	QTest::addColumn<bool>("escape");
	QTest::newRow("focus left where it was put, ten seconds") << QList<int>{} << false;
	QTest::newRow("Tab to the next button, ten seconds") << QList<int>{Qt::Key_Tab} << false;
	QTest::newRow("focus left where it was put, Escape") << QList<int>{} << true;
	QTest::newRow("Tab to the next button, Escape") << QList<int>{Qt::Key_Tab} << true;
}

/* The keys on the panel's buttons (put there by the hang-up, or moved by
 * the user) are no touch: ten seconds without a key, or Escape, close it,
 * and the number field takes the keys. */
void TestKeyboardReach::theAfterCallPanelClosesUnderTheKeys()
{
	QFETCH(QList<int>, keys);
	QFETCH(bool, escape);
	QVERIFY(callWithFocusedHangUp());
	hangUpWithSpace();
	QQuickItem *panel = item("afterCallPanel");
	QTRY_VERIFY(window_->activeFocusItem() && isUnder(window_->activeFocusItem(), panel));
	for (const int key : keys)
		QTest::keyClick(window_, Qt::Key(key));
	QVERIFY(isUnder(window_->activeFocusItem(), panel));
	QVERIFY(!panel->property("touched").toBool());

	if (escape)
		QTest::keyClick(window_, Qt::Key_Escape);
	else
		QMetaObject::invokeMethod(panel->findChild<QObject *>("idle"), "triggered");
	QVERIFY(!panel->isVisible());
	QTRY_COMPARE(window_->activeFocusItem(), item("numberField"));
}

/* Escape on Call (the keys brought there) empties the number: Call greys
 * out, and the keys go to the number field rather than nowhere. */
void TestKeyboardReach::escapeOnCallGivesTheKeysToTheField()
{
	QVERIFY(showMain());
	addLine("a");
	type("5145550123");
	QQuickItem *call = item("callButton");
	QTRY_VERIFY(call->isEnabled());
	call->forceActiveFocus(Qt::TabFocusReason);
	QTest::keyClick(window_, Qt::Key_Escape);
	QCOMPARE(item("numberField")->property("text").toString(), QString());
	QVERIFY(!call->isEnabled());
	QCOMPARE(window_->activeFocusItem(), item("numberField"));
	type("7");
	QCOMPARE(item("numberField")->property("text").toString(), QString("7"));
}

/* The forwarding bar's Turn off pressed from the keys, the pointer away
 * from the bar: the row goes once the line is off, and the keys go on to
 * the page (its number field) rather than nowhere. */
void TestKeyboardReach::forwardTurnedOffFromTheKeysGivesThemToThePage()
{
	QVERIFY(showMain());
	addLine("a");
	deliver("forward.state", {{"account", "a"}, {"supported", true}, {"mode", "internal"}, {"to", "200"}});
	QQuickItem *off = nullptr;
	QTRY_VERIFY((off = item("forwardOff")) && off->isVisible());
	off->forceActiveFocus(Qt::TabFocusReason);
	CoreDouble::answer("forward.set", {{"ok", true}, {"data", QJsonObject{{"account", "a"}}}});
	QTest::keyClick(window_, Qt::Key_Space);
	QCOMPARE(argsOf("forward.set").value("mode").toString(), QString("off"));
	deliver("forward.state", {{"account", "a"}, {"supported", true}, {"mode", "off"}, {"to", ""}});
	deliver("forward.result", {{"account", "a"}, {"ok", true}});
	QTRY_VERIFY(!item("forwardBanner")->isVisible());
	QTRY_COMPARE(window_->activeFocusItem(), item("numberField"));
	QVERIFY(showsFocus(window_->activeFocusItem()));
}

void TestKeyboardReach::escapeStopsTheTestRingOnly_data()
{
	QTest::addColumn<int>("repeats");
	QTest::newRow("pressed") << 0;
	QTest::newRow("held until the key repeats") << 3;
}

QObject *TestKeyboardReach::openAssistant(const QJsonArray &outputs, const QJsonArray &inputs)
{
	if (!showMain())
		return nullptr;
	QObject *setup = engine_->rootContext()->contextProperty("AudioSetup").value<QObject *>();
	QMetaObject::invokeMethod(setup, "start");
	CoreDouble::answer("audio.setup_devices",
			   {{"ok", true},
			    {"data", QJsonObject{{"outputs", outputs}, {"inputs", inputs}, {"selected", QJsonObject{}}}}});
	QObject *assistant = nullptr;
	if (!QTest::qWaitFor([&] {
		    return (assistant = root_->findChild<QObject *>("audioAssistant")) &&
			   assistant->property("opened").toBool();
	    }))
		return nullptr;
	return setup;
}

/* Escape during the test ring silences it, pressed or held, and leaves the
 * assistant open; the next Escape puts it away. */
void TestKeyboardReach::escapeStopsTheTestRingOnly()
{
	QFETCH(int, repeats);
	const QJsonObject out{{"driver", "pulse"}, {"name", "a"}, {"description", "Speakers"}, {"default", true}};
	QObject *setup = openAssistant({out}, {});
	QVERIFY(setup);
	item("ringButton")->forceActiveFocus(Qt::TabFocusReason);
	QTest::keyClick(window_, Qt::Key_Space);
	QCOMPARE(setup->property("ringState").toString(), QString("ringing"));

	const QString escape(QChar(0x1b));
	QTest::keyPress(window_, Qt::Key_Escape);
	for (int i = 0; i < repeats; ++i) {
		qt_handleKeyEvent(window_, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, escape, true);
		QCoreApplication::processEvents();
	}
	QTest::keyRelease(window_, Qt::Key_Escape);
	QCOMPARE(setup->property("ringState").toString(), QString("paused"));
	QVERIFY(setup->property("open").toBool());

	QTest::keyClick(window_, Qt::Key_Escape);
	QVERIFY(!setup->property("open").toBool());
}

void TestKeyboardReach::escapePutsTheAssistantAway_data()
{
	QTest::addColumn<int>("step");
	QTest::addColumn<QString>("focused");
	QTest::newRow("the speaker's step, on its output") << 1 << "outputCombo";
	QTest::newRow("the speaker's step, on Play the ring") << 1 << "ringButton";
	QTest::newRow("the microphone's step, on a microphone") << 2 << "micRow0";
	QTest::newRow("the microphone's step, on Next") << 2 << "nextButton";
}

/* Wherever the keys are on the first two steps, Escape puts the assistant
 * away. */
void TestKeyboardReach::escapePutsTheAssistantAway()
{
	QFETCH(int, step);
	QFETCH(QString, focused);
	const auto device = [](const char *name) {
		return QJsonObject{{"driver", "pulse"}, {"name", name}, {"description", name}, {"default", true}};
	};
	QObject *setup = openAssistant({device("Speakers"), device("Headset")}, {device("Mic")});
	QVERIFY(setup);
	if (step == 2)
		QMetaObject::invokeMethod(setup, "next");
	QTRY_COMPARE(setup->property("step").toInt(), step);
	QQuickItem *control = nullptr;
	QTRY_VERIFY((control = item(focused)) && control->isVisible());
	control->forceActiveFocus(Qt::TabFocusReason);
	QCOMPARE(window_->activeFocusItem(), control);
	QTest::keyClick(window_, Qt::Key_Escape);
	QTRY_VERIFY(!setup->property("open").toBool());
}

void TestKeyboardReach::aClosedDialogGivesTheKeysBack_data()
{
	QTest::addColumn<int>("page");
	QTest::addColumn<QString>("opener");
	QTest::addColumn<QString>("dialog");
	QTest::newRow("Phone features") << 0 << "featuresLink" << "featuresDialog";
	QTest::newRow("Call forwarding from the keypad") << 0 << "forwardLink" << "forwardDialog";
	QTest::newRow("Call forwarding from Settings") << 3 << "fwSetUp" << "forwardDialog";
}

/* A dialog opened with Space and closed with Escape: the control that
 * opened it has the keys again, ringed, not the number field. */
void TestKeyboardReach::aClosedDialogGivesTheKeysBack()
{
	QFETCH(int, page);
	QFETCH(QString, opener);
	QFETCH(QString, dialog);
	QVERIFY(showMain());
	window_->resize(1040, 680);
	addLine("a");
	deliver("forward.state", {{"account", "a"}, {"supported", true}, {"mode", "off"}, {"to", ""}});
	root_->setProperty("page", page);
	QQuickItem *control = nullptr;
	QTRY_VERIFY((control = item(opener)) && control->isVisible());
	control->forceActiveFocus(Qt::TabFocusReason);
	QTest::keyClick(window_, Qt::Key_Space);
	QObject *shown = nullptr;
	QTRY_VERIFY((shown = root_->findChild<QObject *>(dialog)) && shown->property("opened").toBool());
	QTRY_VERIFY(window_->activeFocusItem() != control);
	QTest::keyClick(window_, Qt::Key_Escape);
	QTRY_VERIFY(!shown->property("visible").toBool());
	QTRY_COMPARE(window_->activeFocusItem(), control);
	QVERIFY(showsFocus(control));
}

QTEST_MAIN(TestKeyboardReach)
#include "tst_keyboardreach.moc"
