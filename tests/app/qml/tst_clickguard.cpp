// The window's click guard on a window of two buttons in one spot, with
// the guard's clock set by the test: a press where the pointer rests acts
// on what was there when the pointer last moved; what appeared, moved,
// changed or went from under the resting pointer takes no press until the
// pointer moves or the guard's time passes, and each press kept from the
// window is told where it was.
#include "clickguard.h"
#include "screen_test.h"

#include <QSignalSpy>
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
		" property int start: 0; property int yes: 0; property bool asks: false\n"
		" ClickGuard { objectName: 'guard'; window: w; guardMs: 1000 }\n"
		" Flickable { objectName: 'list'; anchors.fill: parent; contentHeight: 1000; interactive: false\n"
		"  Button { id: start; objectName: 'start'; x: 40; y: 40; width: 160; height: 40; text: 'Start'\n"
		"   onClicked: { w.start++; if (w.asks) { start.visible = false; yes.visible = true } } }\n"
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

/* What covered the window went with the pointer resting (the window is
 * entered with no move): a press there waits; one after a move is
 * taken. */
void TestClickGuard::aWindowComingOutFromUnderAnotherWaits()
{
	QVERIFY(showButtons());
	QEnterEvent enter(spot(), spot(), window_->mapToGlobal(spot()));
	QCoreApplication::sendEvent(window_, &enter);
	QVERIFY(!guard_->armed());
	clickWhereItRests();
	QCOMPARE(clicks("start"), 0);
	QCOMPARE(guard_->ignored(), 1);
	bringPointer(window_, spot());
	clickWhereItRests();
	QCOMPARE(clicks("start"), 1);
}

QTEST_MAIN(TestClickGuard)
#include "tst_clickguard.moc"
