// The minute tick that a screen puts inside what shows a time that reads
// "now", made as a screen makes it: it runs only while that is on screen
// (visible, in a window neither hidden nor minimised) and tells at once of
// a turn missed meanwhile; a WhenText inside a text writes its moment
// against the clock at each turn and in the language in force.
#include "core_double.h"
#include "screen_test.h"
#include "shifted_wallclock.h"

#include <QSignalSpy>
#include <QtTest>

class TestMinuteTicker : public ScreenTest
{
	Q_OBJECT

private slots:
	void ticksOnlyOnScreen();
};

/* Hidden by its item or by its window, the tick stops (nothing runs) and
 * tells nothing; shown again after a turn, it tells at once, and its text
 * is written anew, in the language in force. */
void TestMinuteTicker::ticksOnlyOnScreen()
{
	const QDateTime minute(QDate::currentDate(), QTime(12, 0));
	ShiftedWallClock clock;
	clock.set(minute.addSecs(5));
	QVERIFY(show(QStringLiteral("Window { width: 300; height: 100; visible: true\n"
				    " Text { objectName: 'time'; text: when.written\n"
				    "  WhenText { id: when; objectName: 'when'; at: %1 } } }")
			     .arg(minute.toSecsSinceEpoch())
			     .toUtf8()));
	QQuickItem *text = item("time");
	QObject *when = item("when");
	QSignalSpy turned(when, SIGNAL(turned(bool)));
	const auto onScreen = [when] { return when->property("onScreen").toBool(); };
	QTRY_VERIFY(onScreen());
	QCOMPARE(text->property("text").toString(), QString("just now"));

	text->setVisible(false);
	QVERIFY(!onScreen());
	text->setVisible(true);
	QVERIFY(onScreen());
	QCOMPARE(turned.count(), 0);

	window_->hide();
	QVERIFY(!onScreen());
	clock.set(minute.addSecs(3 * 60 + 5));
	QCOMPARE(turned.count(), 0);
	QCOMPARE(text->property("text").toString(), QString("just now"));
	window_->show();
	QVERIFY(QTest::qWaitForWindowExposed(window_));
	QVERIFY(onScreen());
	QCOMPARE(turned.count(), 1);
	QCOMPARE(text->property("text").toString(), QString("3 min ago"));

	window_->showMinimized();
	QTRY_VERIFY(!onScreen());
	window_->showNormal();
	QTRY_VERIFY(onScreen());

	core_->setLanguageMode("fr");
	QCOMPARE(text->property("text").toString(), QString("il y a 3 min"));
}

QTEST_MAIN(TestMinuteTicker)
#include "tst_minuteticker.moc"
