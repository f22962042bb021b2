// The window's click guard on a window of two buttons in one spot, with
// the guard's clock set by the test: a press where the pointer rests acts
// on what was there when the pointer last moved; what appeared, moved,
// changed or went from under the resting pointer takes no press until the
// pointer moves or the guard's time passes, and each press kept from the
// window is told where it was.
#include "clickguard.h"
#include "screen_test.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStyleHints>
#include <QtTest>

class TestClickGuard : public ScreenTest
{
	Q_OBJECT

private slots:
	void init();
	void whatChangedUnderTheRestingPointerWaits_data();
	void whatChangedUnderTheRestingPointerWaits();
	void aChangeSeenOnlyAtThePressWaitsToo();
	void theSecondClickOfADoubleClickLeavesTheQuestion();
	void whatStayedTakesThePressAtOnce();
	void theWheelAimsAtWhatItBrings();
	void aWindowComingOutFromUnderAnotherWaits();
	void aDriftIsNoAim_data();
	void aDriftIsNoAim();
	void comingBackWhereItLeft_data();
	void comingBackWhereItLeft();
	void whatThePressChangedWaitsForADoubleClickOnly_data();
	void whatThePressChangedWaitsForADoubleClickOnly();
	void aDoubleClickAnsweredLateActsOnce();
	void theGuardsTimeFromASetting_data();
	void theGuardsTimeFromASetting();

private:
	/* The window: "start" and "yes" in one spot, "yes" hidden; their
	 * clicks counted. */
	bool showButtons();
	/* Where the pointer rests: on "start" as it first shows. */
	QPoint spot() const { return rest_; }
	int clicks(const char *button) const { return root_->property(button).toInt(); }
	/* A press and release where the pointer is, as a click that comes
	 * with no move. */
	void clickWhereItRests();

	static constexpr qint64 guardMs = 1000;
	ClickGuard *guard_ = nullptr;
	qint64 now_ = 0;
	QPoint rest_;
};

void TestClickGuard::init()
{
	ScreenTest::init();
	guard_ = nullptr;
	now_ = 1000000;
}

bool TestClickGuard::showButtons()
{
	QQuickWindow *window = show(
		"import QtQuick\nimport QtQuick.Controls.Basic\nimport SvIlo\n"
		"Window { id: w; width: 300; height: 240; visible: true\n"
		" property int start: 0; property int yes: 0; property bool asks: false; property bool flips: false\n"
		" ClickGuard { objectName: 'guard'; window: w; guardMs: 1000 }\n"
		" Flickable { objectName: 'list'; anchors.fill: parent; contentHeight: 1000; interactive: false\n"
		"  Button { id: start; objectName: 'start'; x: 40; y: 40; width: 160; height: 40; text: 'Start'\n"
		"   onClicked: { w.start++; if (w.flips) start.text = 'Stop'\n"
		"    if (w.asks) { start.visible = false; yes.visible = true } } }\n"
		"  Button { id: yes; objectName: 'yes'; x: 40; y: 40; width: 160; height: 40; text: 'Yes'\n"
		"   visible: false; onClicked: w.yes++ }\n"
		"  Button { objectName: 'below'; x: 40; y: 160; width: 160; height: 40; text: 'Below' } } }");
	if (!window)
		return false;
	guard_ = window->findChild<ClickGuard *>("guard");
	if (!guard_)
		return false;
	guard_->setClock([this] { return now_; });
	rest_ = centreOf(item("start"));
	/* The pointer came to the spot: the user aims at "start". */
	bringPointer(window, spot());
	return guard_->armed();
}

void TestClickGuard::clickWhereItRests()
{
	QTest::mouseClick(window_, Qt::LeftButton, {}, spot());
}

void TestClickGuard::whatChangedUnderTheRestingPointerWaits_data()
{
	QTest::addColumn<QString>("change");
	QTest::addColumn<QByteArray>("under");
	QTest::newRow("appeared") << "yes.visible = true" << QByteArray("yes");
	QTest::newRow("went") << "yes.visible = true; aim(); yes.visible = false" << QByteArray("start");
	QTest::newRow("moved") << "start.y = 50" << QByteArray("start");
	QTest::newRow("changed its text") << "start.text = 'Stop'" << QByteArray("start");
	QTest::newRow("turned enabled") << "start.enabled = false; aim(); start.enabled = true"
					<< QByteArray("start");
}

/* A press half the guard's time after the change is ignored, shown where
 * it was; one at the guard's time is taken; so is one after the pointer
 * moved. */
void TestClickGuard::whatChangedUnderTheRestingPointerWaits()
{
	QFETCH(QString, change);
	QFETCH(QByteArray, under);
	QVERIFY(showButtons());
	QQuickItem *start = item("start"), *yes = item("yes");
	/* Each step of the change; "aim()": the user aims at what shows
	 * then. */
	for (const QString &step : change.split("; ")) {
		if (step == "aim()") {
			bringPointer(window_, spot());
			continue;
		}
		const QStringList sides = step.split(" = ");
		QQuickItem *target = sides[0].startsWith("yes") ? yes : start;
		const QByteArray property = sides[0].section('.', 1).toUtf8();
		const QString value = sides[1];
		target->setProperty(property, value.startsWith('\'') ? QVariant(value.mid(1, value.size() - 2))
				    : value == "true" || value == "false" ? QVariant(value == "true")
									  : QVariant(value.toInt()));
	}
	guard_->look();
	QVERIFY(!guard_->armed());
	QSignalSpy ignored(guard_, &ClickGuard::pressIgnored);

	now_ += guardMs / 2;
	const int before = clicks(under);
	clickWhereItRests();
	QCOMPARE(clicks(under), before);
	QCOMPARE(ignored.size(), 1);
	QCOMPARE(ignored.first().first().toPointF().toPoint(), spot());
	QCOMPARE(guard_->ignored(), 1);

	now_ += guardMs / 2;
	clickWhereItRests();
	QCOMPARE(clicks(under), before + 1);
	QCOMPARE(ignored.size(), 1);

	/* Moved again, then the pointer moved: taken at once. */
	item(under)->setY(item(under)->y() - 5);
	guard_->look();
	clickWhereItRests();
	QCOMPARE(ignored.size(), 2);
	bringPointer(window_, spot());
	clickWhereItRests();
	QCOMPARE(clicks(under), before + 2);
}

/* A change that no drawing showed the guard yet (the press comes first)
 * counts from the press. */
void TestClickGuard::aChangeSeenOnlyAtThePressWaitsToo()
{
	QVERIFY(showButtons());
	item("yes")->setVisible(true);
	clickWhereItRests();
	QCOMPARE(clicks("yes"), 0);
	now_ += guardMs - 1;
	clickWhereItRests();
	QCOMPARE(clicks("yes"), 0);
	now_ += 1;
	clickWhereItRests();
	QCOMPARE(clicks("yes"), 1);
}

/* A double click on a button whose click puts a question in its place:
 * the first click asks, the second (press, double click and release)
 * leaves the question unanswered; a click once the pointer moved answers
 * it. */
void TestClickGuard::theSecondClickOfADoubleClickLeavesTheQuestion()
{
	QVERIFY(showButtons());
	root_->setProperty("asks", true);
	QSignalSpy ignored(guard_, &ClickGuard::pressIgnored);
	QTest::mouseDClick(window_, Qt::LeftButton, {}, spot());
	QCOMPARE(clicks("start"), 1);
	QVERIFY(item("yes")->isVisible());
	QCOMPARE(clicks("yes"), 0);
	QCOMPARE(ignored.size(), 1);
	bringPointer(window_, spot());
	clickWhereItRests();
	QCOMPARE(clicks("yes"), 1);
}

/* Nothing changed under the resting pointer: the press is taken however
 * soon it comes. */
void TestClickGuard::whatStayedTakesThePressAtOnce()
{
	QVERIFY(showButtons());
	guard_->look();
	clickWhereItRests();
	clickWhereItRests();
	QCOMPARE(clicks("start"), 2);
	QCOMPARE(guard_->ignored(), 0);
}

/* The wheel scrolls a list under the resting pointer: what it brings
 * there is what the user aimed at. */
void TestClickGuard::theWheelAimsAtWhatItBrings()
{
	QVERIFY(showButtons());
	QQuickItem *list = item("list");
	/* Scrolled without the wheel: what came is not aimed at. */
	list->setProperty("contentY", 120);
	QCOMPARE(ClickGuard::pressTaker(window_, spot()), item("below"));
	guard_->look();
	QVERIFY(!guard_->armed());
	/* Scrolled back by the wheel (its handler moves the list as the
	 * event is delivered). */
	QWheelEvent wheel(spot(), window_->mapToGlobal(spot()), QPoint(), QPoint(0, 120), Qt::NoButton,
			  Qt::NoModifier, Qt::NoScrollPhase, false);
	QCoreApplication::sendEvent(window_, &wheel);
	list->setProperty("contentY", 0);
	QTRY_VERIFY(guard_->armed());
	clickWhereItRests();
	QCOMPARE(clicks("start"), 1);
}

/* What covered the window went with the pointer resting, or the window
 * mapped under it over another program (the window is entered, and the
 * move that Qt sends before a press comes to the same point): a press
 * there waits; one after a move is taken. */
void TestClickGuard::aWindowComingOutFromUnderAnotherWaits()
{
	QVERIFY(showButtons());
	QEnterEvent enter(spot(), spot(), window_->mapToGlobal(spot()));
	QCoreApplication::sendEvent(window_, &enter);
	QVERIFY(!guard_->armed());
	/* Qt moves the pointer to a press at a point it had not seen: no
	 * aim. */
	QTest::mouseMove(window_, spot());
	QVERIFY(!guard_->armed());
	clickWhereItRests();
	QCOMPARE(clicks("start"), 0);
	QCOMPARE(guard_->ignored(), 1);
	bringPointer(window_, spot());
	clickWhereItRests();
	QCOMPARE(clicks("start"), 1);
}

static int dragDistance()
{
	return QGuiApplication::styleHints()->startDragDistance();
}

void TestClickGuard::aDriftIsNoAim_data()
{
	QTest::addColumn<int>("drift");
	QTest::addColumn<bool>("aims");
	QTest::newRow("a pixel") << 1 << false;
	QTest::newRow("the drag distance") << dragDistance() << false;
	QTest::newRow("beyond the drag distance") << dragDistance() + 1 << true;
}

/* "Yes" comes under the resting pointer; the pointer drifts: a press
 * half the guard's time after the change waits unless the drift went
 * beyond the drag distance; the guard's time still counts from the
 * change, not from the drift. */
void TestClickGuard::aDriftIsNoAim()
{
	QFETCH(int, drift);
	QFETCH(bool, aims);
	QVERIFY(showButtons());
	item("yes")->setVisible(true);
	guard_->look();
	now_ += guardMs / 2;
	const QPoint drifted = spot() + QPoint(0, drift);
	QTest::mouseMove(window_, drifted);
	QTest::mouseClick(window_, Qt::LeftButton, {}, drifted);
	QCOMPARE(clicks("yes"), aims ? 1 : 0);
	if (aims)
		return;
	now_ += guardMs / 2;
	QTest::mouseClick(window_, Qt::LeftButton, {}, drifted);
	QCOMPARE(clicks("yes"), 1);
}

void TestClickGuard::comingBackWhereItLeft_data()
{
	QTest::addColumn<bool>("covered");
	QTest::addColumn<bool>("changed");
	QTest::addColumn<bool>("taken");
	QTest::newRow("left and came back") << false << false << true;
	QTest::newRow("came back to a change") << false << true << false;
	QTest::newRow("covered, uncovered") << true << false << false;
}

/* The pointer leaves the window by a move and comes back to the same
 * pixel: with nothing changed there, a press is taken at once. A window
 * covered by another under the pointer (which stays over it) and
 * uncovered is all new. */
void TestClickGuard::comingBackWhereItLeft()
{
	QFETCH(bool, covered);
	QFETCH(bool, changed);
	QFETCH(bool, taken);
	QVERIFY(showButtons());
	QCursor::setPos(window_->mapToGlobal(covered ? spot() : QPoint(-40, -40)));
	QEvent leave(QEvent::Leave);
	QCoreApplication::sendEvent(window_, &leave);
	if (changed)
		item("start")->setProperty("text", "Stop");
	QCursor::setPos(window_->mapToGlobal(spot()));
	QEnterEvent enter(spot(), spot(), window_->mapToGlobal(spot()));
	QCoreApplication::sendEvent(window_, &enter);
	clickWhereItRests();
	QCOMPARE(clicks("start"), taken ? 1 : 0);
	QCOMPARE(guard_->ignored(), taken ? 0 : 1);
}

void TestClickGuard::whatThePressChangedWaitsForADoubleClickOnly_data()
{
	QTest::addColumn<QString>("change");
	QTest::addColumn<QByteArray>("under");
	QTest::addColumn<int>("sincePressMs");
	QTest::addColumn<bool>("taken");
	const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
	for (const auto &[name, change, under] :
	     {std::tuple{"its label flipped", "flips", "start"}, std::tuple{"a question in its place", "asks", "yes"}}) {
		QTest::addRow("%s, a double click", name) << change << QByteArray(under) << interval / 2 << false;
		QTest::addRow("%s, 0.8 s later", name) << change << QByteArray(under) << 800 << true;
	}
	QTest::newRow("came by itself, 0.8 s later") << "moves" << QByteArray("start") << 800 << false;
}

/* "Start" pressed changes what lies under the resting pointer: a press
 * there within the double-click interval of the first (by the events'
 * times) is held, one after it is taken. What moved there by itself
 * after the press keeps the guard's time. */
void TestClickGuard::whatThePressChangedWaitsForADoubleClickOnly()
{
	QFETCH(QString, change);
	QFETCH(QByteArray, under);
	QFETCH(int, sincePressMs);
	QFETCH(bool, taken);
	QVERIFY(showButtons());
	root_->setProperty(change.toUtf8(), true);
	clickWhereItRests();
	QCOMPARE(clicks("start"), 1);
	if (change == "moves")
		item("start")->setY(item("start")->y() + 2);
	guard_->look();
	const int before = clicks(under);
	now_ += sincePressMs;
	clickUnmovedAfter(spot(), sincePressMs);
	QCOMPARE(clicks(under), before + (taken ? 1 : 0));
	QCOMPARE(guard_->ignored(), taken ? 0 : 1);
}

/* A double click on "Start", whose label flips, that the window took
 * late (by the guard's clock long after the first press, by the events'
 * times within the double-click interval): it acts once. */
void TestClickGuard::aDoubleClickAnsweredLateActsOnce()
{
	QVERIFY(showButtons());
	root_->setProperty("flips", true);
	clickWhereItRests();
	guard_->look();
	now_ += 3 * guardMs;
	clickUnmovedAfter(spot(), QGuiApplication::styleHints()->mouseDoubleClickInterval() / 2);
	QCOMPARE(clicks("start"), 1);
	QCOMPARE(guard_->ignored(), 1);
}

void TestClickGuard::theGuardsTimeFromASetting_data()
{
	QTest::addColumn<QVariant>("setting");
	QTest::addColumn<int>("ms");
	QTest::newRow("none") << QVariant() << int(guardMs);
	QTest::newRow("digits") << QVariant("1500") << 1500;
	QTest::newRow("digits between blanks") << QVariant(" 1500 ") << 1500;
	QTest::newRow("a number") << QVariant(2500) << 2500;
	QTest::newRow("a whole double") << QVariant(2500.0) << 2500;
	QTest::newRow("zero: no wait") << QVariant("0") << 0;
	QTest::newRow("negative") << QVariant("-1") << int(guardMs);
	QTest::newRow("a negative number") << QVariant(-1) << int(guardMs);
	QTest::newRow("letters") << QVariant("abc") << int(guardMs);
	QTest::newRow("digits and letters") << QVariant("15ms") << int(guardMs);
	QTest::newRow("a fraction") << QVariant("1.5") << int(guardMs);
	QTest::newRow("a fractional number") << QVariant(1.5) << int(guardMs);
	QTest::newRow("a sign") << QVariant("+5") << int(guardMs);
	QTest::newRow("empty") << QVariant("") << int(guardMs);
	QTest::newRow("past an int") << QVariant("99999999999") << int(guardMs);
	QTest::newRow("true") << QVariant(true) << int(guardMs);
}

/* The setting's whole milliseconds, 0 or more, take the place of the
 * window's own time; anything else leaves it. */
void TestClickGuard::theGuardsTimeFromASetting()
{
	QFETCH(QVariant, setting);
	QFETCH(int, ms);
	QVERIFY(showButtons());
	guard_->setGuardSetting(setting);
	QCOMPARE(guard_->guardTime(), ms);
	item("yes")->setVisible(true);
	guard_->look();
	now_ += ms;
	clickWhereItRests();
	QCOMPARE(clicks("yes"), 1);
}

QTEST_MAIN(TestClickGuard)
#include "tst_clickguard.moc"
