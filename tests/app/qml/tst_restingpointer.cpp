// Presses where the pointer rests in the program's main window, over the
// real bridge on the scripted core at 1040x680: what appeared or changed
// under the resting pointer since it last moved takes no press (the
// guard's time made long, so that a loaded machine's late click is still
// one), and the press shows that it was ignored; once the pointer moved,
// a click there is taken. A call's card that comes with its call, the
// second of two ringing calls after the first was answered, a voicemail's
// question in place of its trash icon, the forwarding bar that pushed the
// page down; and the bar turned off stays while the pointer is over the
// page that its going would move.
#include "clickguard.h"
#include "core_double.h"
#include "ink_contrast.h"
#include "screen_test.h"
#include "scripted_rows.h"

#include <QJsonArray>
#include <QQmlContext>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

void forwardState(const QString &mode)
{
	deliver("forward.state", {{"account", "l1"}, {"supported", false}, {"mode", mode},
				  {"to", mode == "off" ? "" : "200"}, {"confirm", false}, {"assumed", mode != "off"}});
}

} // namespace

class TestRestingPointer : public ScreenTest
{
	Q_OBJECT

private slots:
	void aCallsCardUnderTheRestingPointer_data();
	void aCallsCardUnderTheRestingPointer();
	void aDoubleClickAnswersOneOfTwoCalls();
	void aDoubleClickOnTheTrashAsksOnly();
	void theForwardingBarUnderTheRestingPointer();
	void theBarTurnedOffStaysOverThePage();
	void aDoubleClickStartsTheQualityTestOnly();
	void aDoubleClickOnDoneLeavesThePageBehind();
	void theSignStandsOut_data();
	void theSignStandsOut();
	void aSecondPressOnWhatThePressChanged_data();
	void aSecondPressOnWhatThePressChanged();
	void backWhereItLeftTheWindow();

private:
	/* The main window at 1040x680 on that page, the line up. */
	bool showMainOn(const QString &page);
	ClickGuard *guard() const { return root_->findChild<ClickGuard *>("clickGuard"); }
	/* A click where the pointer rests, with no move. */
	void clickUnmoved(QPoint at) { QTest::mouseClick(window_, Qt::LeftButton, {}, at); }
	/* The second click of a double click, unmoved, its press 150 ms
	 * after the first's by the events' times. */
	void secondClickOfADoubleClick(QPoint at) { clickUnmovedAfter(at, 150); }
	/* The sign of the last ignored press shows, centred there. */
	bool signShownAt(QPoint at);
};

bool TestRestingPointer::showMainOn(const QString &page)
{
	core_->setPref("window/click_guard_ms", 3600000);
	core_->exposeAreas(*engine_->rootContext());
	if (!showMain())
		return false;
	lineState("l1", "registered", {{"line", 1}});
	window_->resize(1040, 680);
	if (!QTest::qWaitFor([&] { return window_->contentItem()->width() == 1040 &&
					  window_->contentItem()->height() == 680; }))
		return false;
	QMetaObject::invokeMethod(root_.get(), "openPage", Q_ARG(QVariant, page));
	return QQuickTest::qWaitForPolish(window_);
}

bool TestRestingPointer::signShownAt(QPoint at)
{
	QQuickItem *ring = item("ignoredPressRing");
	return ring && ring->isVisible() && ring->opacity() > 0 &&
	       ring->mapToScene(QPointF(ring->width() / 2, ring->height() / 2)).toPoint() == at;
}

void TestRestingPointer::aCallsCardUnderTheRestingPointer_data()
{
	QTest::addColumn<QString>("page");
	QTest::addColumn<QString>("button");
	QTest::addColumn<QString>("command");
	QTest::newRow("keypad, Answer") << "dialer" << "answerButton" << "call.answer";
	QTest::newRow("keypad, Decline") << "dialer" << "declineButton" << "call.hangup";
	QTest::newRow("voicemail, Answer") << "voicemail" << "answerButton" << "call.answer";
	QTest::newRow("voicemail, Decline") << "voicemail" << "declineButton" << "call.hangup";
}

/* The pointer rests where the card's button lands (found with a first
 * call that went); a second call comes: a click there, unmoved, leaves
 * the call ringing and shows its sign; after the pointer moved, a click
 * acts. */
void TestRestingPointer::aCallsCardUnderTheRestingPointer()
{
	QFETCH(QString, page);
	QFETCH(QString, button);
	QFETCH(QString, command);
	QVERIFY(showMainOn(page));
	if (page == "voicemail")
		deliver("voicemail.messages", {{"messages", QJsonArray{voicemailRow("a1")}}, {"tag", "page"}});

	callState("c0", "incoming", {{"number", "5145550123"}});
	QQuickItem *first = shown(button);
	QVERIFY(first);
	const QPoint at = centreOf(first);
	callState("c0", "ended", {{"code", 487}});
	QTRY_VERIFY(!item("callsPanel")->isVisible());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	bringPointer(window_, at);
	QVERIFY(ClickGuard::pressTaker(window_, at) != first);

	callState("c1", "incoming", {{"number", "5145550124"}});
	QQuickItem *landed = shown(button);
	QVERIFY(landed);
	QCOMPARE(centreOf(landed), at);
	clickUnmoved(at);
	QCOMPARE(countOf(command), 0);
	QCOMPARE(guard()->ignored(), 1);
	QVERIFY(signShownAt(at));

	bringPointer(window_, at);
	clickUnmoved(at);
	QCOMPARE(countOf(command), 1);
	QCOMPARE(argsOf(command).value("call").toString(), QString("c1"));
}

/* Two calls ring; a double click on the first one's Answer: the first
 * click answers it, its card grows into the answered one, and the second
 * click (unmoved, once the window answered, as a person's comes), on what
 * then lies under the pointer, is ignored: nothing else is answered,
 * held or opened. */
void TestRestingPointer::aDoubleClickAnswersOneOfTwoCalls()
{
	QVERIFY(showMainOn("dialer"));
	callState("c1", "incoming", {{"number", "5145550123"}});
	callState("c2", "incoming", {{"number", "5145550124"}});
	QQuickItem *answer = nullptr;
	QTRY_VERIFY((answer = item("answerButton")) && answer->isVisible() &&
		    QQuickTest::qWaitForPolish(window_));
	const QPoint at = centreOf(answer);
	QVERIFY(clickAt(at));
	QCOMPARE(countOf("call.answer"), 1);
	QCOMPARE(argsOf("call.answer").value("call").toString(), QString("c1"));
	callState("c1", "established");
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QVERIFY(ClickGuard::pressTaker(window_, at) != answer);
	secondClickOfADoubleClick(at);
	QCOMPARE(countOf("call.answer"), 1);
	QCOMPARE(countOf("call.hold"), 0);
	QCOMPARE(countOf("call.hangup"), 0);
	QCOMPARE(item("callsPanel")->property("dtmfCall").toString(), QString());
	QCOMPARE(guard()->ignored(), 1);
}

/* A double click on a voicemail's trash icon (its second click unmoved,
 * once the window answered): the question shows in the icon's place and
 * nothing is deleted; "Yes, delete" clicked then
 * deletes. */
void TestRestingPointer::aDoubleClickOnTheTrashAsksOnly()
{
	QVERIFY(showMainOn("voicemail"));
	deliver("voicemail.messages", {{"messages", QJsonArray{voicemailRow("a1"), voicemailRow("b2")}}, {"tag", "page"}});
	QQuickItem *trash = shown("deleteButton");
	QVERIFY(trash);
	const QPoint at = centreOf(trash);
	QVERIFY(clickAt(at));
	QQuickItem *yes = shown("yesButton");
	QVERIFY(yes);
	QCOMPARE(ClickGuard::pressTaker(window_, at), yes);
	secondClickOfADoubleClick(at);
	QCOMPARE(countOf("voicemail.delete"), 0);
	QVERIFY(yes->isVisible());
	QCOMPARE(guard()->ignored(), 1);
	click(yes);
	QCOMPARE(countOf("voicemail.delete"), 1);
	QCOMPARE(argsOf("voicemail.delete").value("message").toString(), QString("a1"));
}

/* The pointer rests in the number field where the bar's "Turn off" lands
 * once a forward is set; a click there, unmoved, leaves the forward on;
 * after the pointer moved, "Turn off" is taken. */
void TestRestingPointer::theForwardingBarUnderTheRestingPointer()
{
	QVERIFY(showMainOn("dialer"));
	forwardState("internal");
	QQuickItem *off = shown("forwardOff");
	QVERIFY(off);
	const QPoint at = centreOf(off);
	forwardState("off");
	QTRY_VERIFY(!item("forwardBanner")->isVisible());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	bringPointer(window_, at);

	forwardState("internal");
	QVERIFY(shown("forwardOff"));
	QCOMPARE(centreOf(item("forwardOff")), at);
	clickUnmoved(at);
	QCOMPARE(countOf("forward.set"), 0);
	QVERIFY(signShownAt(at));

	bringPointer(window_, at);
	clickUnmoved(at);
	QCOMPARE(countOf("forward.set"), 1);
	QCOMPARE(argsOf("forward.set").value("mode").toString(), QString("off"));
}

/* Turned off from the bar, its row stays saying so while the pointer is
 * on the page below it (which its going would move up), and goes once
 * the pointer is on the rail. */
void TestRestingPointer::theBarTurnedOffStaysOverThePage()
{
	QVERIFY(showMainOn("dialer"));
	forwardState("internal");
	QQuickItem *off = shown("forwardOff");
	QVERIFY(off);
	QVERIFY(clickAt(centreOf(off)));
	QCOMPARE(countOf("forward.set"), 1);
	forwardState("off");
	deliver("forward.result", {{"account", "l1"}, {"ok", true}});
	QQuickItem *bar = item("forwardBanner");
	const QPoint page(bar->mapToScene(QPointF(bar->width() / 2, bar->height() + 60)).toPoint());
	bringPointer(window_, page);
	QCoreApplication::processEvents();
	QVERIFY(bar->isVisible());
	QCOMPARE(textOf("forwardText"), QString("Your calls are no longer forwarded."));
	bringPointer(window_, centreOf(item("rail")));
	QTRY_VERIFY(!bar->isVisible());
}

/* "Test call quality" becomes "Stop" in place: a double click (the second
 * click unmoved, once the window answered) starts the test and leaves it
 * running. */
void TestRestingPointer::aDoubleClickStartsTheQualityTestOnly()
{
	QVERIFY(showMainOn("diagnostics"));
	QQuickItem *quality = shown("qualityButton");
	QVERIFY(quality);
	const QPoint at = centreOf(quality);
	QVERIFY(clickAt(at));
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	secondClickOfADoubleClick(at);
	QCOMPARE(countOf("diag.call_test"), 1);
	QCOMPARE(countOf("diag.call_test_stop"), 0);
	QCOMPARE(quality->property("text").toString(), QString("Stop"));
	QCOMPARE(guard()->ignored(), 1);
}

/* The audio assistant's "Done" double clicked over the settings page (the
 * second click unmoved, once the window answered): the assistant closes,
 * and the second click does nothing on the page behind (the control that
 * lies there is not pressed, no shortcut recorder starts). */
void TestRestingPointer::aDoubleClickOnDoneLeavesThePageBehind()
{
	QVERIFY(showMainOn("settings"));
	QObject *setup = engine_->rootContext()->contextProperty("AudioSetup").value<QObject *>();
	QVERIFY(QMetaObject::invokeMethod(setup, "start"));
	CoreDouble::answer("audio.setup_devices", setupDevicesAnswer());
	QObject *assistant = nullptr;
	QTRY_VERIFY((assistant = root_->findChild<QObject *>("audioAssistant")) &&
		    assistant->property("opened").toBool());
	for (int step = 1; step < 4; ++step)
		QVERIFY(QMetaObject::invokeMethod(setup, "next"));
	QQuickItem *done = shown("nextButton");
	QVERIFY(done);
	QTRY_COMPARE(done->property("text").toString(), QString("Done"));
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	const QPoint at = centreOf(done);
	QVERIFY(clickAt(at));
	QTRY_VERIFY(!assistant->property("visible").toBool());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QQuickItem *behind = ClickGuard::pressTaker(window_, at);
	QVERIFY(behind && behind != done);
	QSignalSpy pressedBehind(behind, SIGNAL(pressedChanged()));
	QVERIFY(pressedBehind.isValid());
	secondClickOfADoubleClick(at);
	QCOMPARE(pressedBehind.count(), 0);
	for (QQuickItem *field : root_->findChildren<QQuickItem *>())
		QVERIFY2(!field->property("recording").toBool(), qPrintable(field->objectName()));
	QCOMPARE(guard()->ignored(), 1);
}

void TestRestingPointer::theSignStandsOut_data()
{
	QTest::addColumn<QString>("mode");
	QTest::newRow("light") << "light";
	QTest::newRow("dark") << "dark";
}

/* The ring drawn where an ignored press was: the focus colour, which
 * stands out on the pages' and cards' grounds and the bar's (3:1 and
 * more), between lines of the page's ground, which stand out on the
 * filled buttons. */
void TestRestingPointer::theSignStandsOut()
{
	QFETCH(QString, mode);
	QVERIFY(showMainOn("dialer"));
	QVERIFY(!shotInMode(mode).isNull());
	/* What covered the window went: the pointer entered, unmoved. */
	const QPoint at(window_->width() / 2, window_->height() / 2);
	bringPointer(window_, at);
	QEnterEvent enter(at, at, window_->mapToGlobal(at));
	QCoreApplication::sendEvent(window_, &enter);
	clickUnmoved(at);
	QObject *fade = root_->findChild<QObject *>("ignoredPressFade");
	QVERIFY(fade);
	fade->setProperty("paused", true);
	QVERIFY(signShownAt(at));
	const QImage shot = window_->grabWindow();
	const QColor ring = themeColor("accent");
	const QColor drawn = shot.pixelColor(at + QPoint(12 * shot.devicePixelRatio(), 0));
	QVERIFY2(contrast(drawn, ring) < 1.2, qPrintable(drawn.name() + " for " + ring.name()));
	for (const char *ground : {"bg", "surface", "surfaceSunken", "accentSoft", "keypadBg"})
		QVERIFY2(contrast(ring, themeColor(ground)) >= 3, ground);
	for (const char *fill : {"accentFill", "successFill", "dangerFill"})
		QVERIFY2(contrast(themeColor("bg"), themeColor(fill)) >= 3, fill);
	fade->setProperty("paused", false);
}

void TestRestingPointer::aSecondPressOnWhatThePressChanged_data()
{
	QTest::addColumn<QString>("control");
	QTest::addColumn<QString>("command");
	QTest::addColumn<QString>("field");
	QTest::addColumn<int>("sincePressMs");
	QTest::addColumn<bool>("acts");
	for (const char *control : {"mute", "hold"}) {
		const QString command = QString("call.") + control;
		const QString name = control == QString("mute") ? "Mute, then Unmute" : "Hold, then Resume";
		QTest::addRow("%s 0.8 s later", qPrintable(name)) << control << command << control << 800 << true;
		QTest::addRow("%s as a double click", qPrintable(name)) << control << command << control << 150
									  << false;
	}
}

/* During a call, Mute (Hold) pressed: its label flips under the resting
 * pointer once the core took it. A second press there without a move
 * 0.8 s later (by the events' times) unmutes (resumes); as the second
 * press of a double click it is ignored, and the first press acted
 * once. */
void TestRestingPointer::aSecondPressOnWhatThePressChanged()
{
	QFETCH(QString, control);
	QFETCH(QString, command);
	QFETCH(QString, field);
	QFETCH(int, sincePressMs);
	QFETCH(bool, acts);
	QVERIFY(showMainOn("dialer"));
	callState("c1", "established", {{"number", "5145550123"}});
	QQuickItem *button = shown(control + "Button");
	QVERIFY(button);
	const QPoint at = centreOf(button);
	const QString before = button->property("caption").toString();
	QVERIFY(clickAt(at));
	QCOMPARE(countOf(command), 1);
	QCOMPARE(argsOf(command).value(field).toBool(), true);
	if (control == "mute")
		CoreDouble::answer(command, {{"ok", true}});
	else
		callState("c1", "established", {{"number", "5145550123"}, {"on_hold", true}});
	QTRY_VERIFY(button->property("caption").toString() != before);
	QVERIFY(QQuickTest::qWaitForPolish(window_));

	clickUnmovedAfter(at, sincePressMs);
	QCOMPARE(countOf(command), acts ? 2 : 1);
	QCOMPARE(guard()->ignored(), acts ? 0 : 1);
	if (acts)
		QCOMPARE(argsOf(command).value(field).toBool(), false);
}

/* The pointer on a key of the keypad leaves the window and comes back to
 * the same pixel with nothing changed there: the next press is taken at
 * once. Something that came there meanwhile waits. */
void TestRestingPointer::backWhereItLeftTheWindow()
{
	QVERIFY(showMainOn("dialer"));
	QQuickItem *key = shown("key5");
	QVERIFY(key);
	const QPoint at = centreOf(key);
	QVERIFY(clickAt(at));
	const QString typed = textOf("numberField");
	/* Left by a move: the pointer is off the window. */
	QCursor::setPos(window_->mapToGlobal(QPoint(-40, -40)));
	QEvent leave(QEvent::Leave);
	QCoreApplication::sendEvent(window_, &leave);
	QCursor::setPos(window_->mapToGlobal(at));
	QEnterEvent enter(at, at, window_->mapToGlobal(at));
	QCoreApplication::sendEvent(window_, &enter);
	clickUnmoved(at);
	QCOMPARE(guard()->ignored(), 0);
	QVERIFY(textOf("numberField") != typed);
}

QTEST_MAIN(TestRestingPointer)
#include "tst_restingpointer.moc"
