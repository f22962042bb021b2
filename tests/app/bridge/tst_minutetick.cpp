// The once-a-minute tick of the texts that read "now", on a wall clock that
// the test sets: one at once when they first show, one at each turn of a
// minute while they show (marked when the day turned too, or the clock was
// set to another day), none while they are hidden, and one at once when
// they show again after a turn, but not within the same minute.
#include "minutetick.h"
#include "shifted_wallclock.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

/* A day of no particular note, in local time. */
const QDate day(2026, 3, 10);

QDateTime at(int h, int m, int s = 0)
{
	return QDateTime(day, QTime(h, m, s));
}

/* Whether the tick waits for a turn (its one timer runs). */
bool waiting(const MinuteTick &tick)
{
	const QTimer *timer = tick.findChild<QTimer *>();
	return timer && timer->isActive();
}

} // namespace

class TestMinuteTick : public QObject
{
	Q_OBJECT

private slots:
	void ticksAtEachTurnWhileShown_data();
	void ticksAtEachTurnWhileShown();
	void nothingRunsWhileHidden();
};

void TestMinuteTick::ticksAtEachTurnWhileShown_data()
{
	QTest::addColumn<QDateTime>("before");
	QTest::addColumn<bool>("newDay");
	QTest::newRow("a minute") << at(9, 15) << false;
	QTest::newRow("an hour") << at(10, 0) << false;
	QTest::newRow("midnight") << QDateTime(day.addDays(1), QTime(0, 0)) << true;
}

void TestMinuteTick::ticksAtEachTurnWhileShown()
{
	QFETCH(QDateTime, before);
	QFETCH(bool, newDay);

	ShiftedWallClock clock;
	clock.setBefore(before, 1000);
	MinuteTick tick;
	QSignalSpy turned(&tick, &MinuteTick::turned);
	tick.setShown(true);
	/* Shown for the first time: what they show may be of any time. */
	QCOMPARE(turned.count(), 1);
	QCOMPARE(turned.takeFirst().at(0).toBool(), true);

	QVERIFY(turned.wait(30000));
	QCOMPARE(turned.takeFirst().at(0).toBool(), newDay);
	QVERIFY(waiting(tick));
}

void TestMinuteTick::nothingRunsWhileHidden()
{
	ShiftedWallClock clock;
	clock.set(at(9, 14, 10));
	MinuteTick tick;
	QSignalSpy turned(&tick, &MinuteTick::turned);
	tick.setShown(true);
	QCOMPARE(turned.count(), 1);
	tick.setShown(false);
	QVERIFY(!waiting(tick));

	/* Shown again within the same minute: nothing has aged. */
	clock.set(at(9, 14, 50));
	tick.setShown(true);
	QCOMPARE(turned.count(), 1);
	QVERIFY(waiting(tick));
	tick.setShown(false);

	/* Hidden over turns: told at once when shown again, and only then. */
	clock.set(at(9, 20, 5));
	QCOMPARE(turned.count(), 1);
	tick.setShown(true);
	QCOMPARE(turned.count(), 2);
	QCOMPARE(turned.last().at(0).toBool(), false);

	/* The clock set back to the day before. */
	tick.setShown(false);
	clock.set(at(9, 20, 5).addDays(-1));
	tick.setShown(true);
	QCOMPARE(turned.count(), 3);
	QCOMPARE(turned.last().at(0).toBool(), true);
}

QTEST_GUILESS_MAIN(TestMinuteTick)
#include "tst_minutetick.moc"
