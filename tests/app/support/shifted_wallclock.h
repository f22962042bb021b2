// The screens' wall clock (app/bridge/wallclock.h) set by the test: it
// reads the moment the test sets and runs on from there at the pace of
// the system's clock, for the life of the object. The moment just before
// the turn of a minute lets a test see the screens' once-a-minute work
// happen at once; a window hidden while the clock is set shows what the
// screens make of the new time when it shows again. Interface thread only.
#pragma once

#include "wallclock.h"

#include <QDateTime>
#include <QTest>
#include <QWindow>

class ShiftedWallClock
{
public:
	ShiftedWallClock() { wallclock::setSource(&read); }
	~ShiftedWallClock()
	{
		wallclock::setSource(nullptr);
		shiftMs_ = 0;
	}
	ShiftedWallClock(const ShiftedWallClock &) = delete;
	ShiftedWallClock &operator=(const ShiftedWallClock &) = delete;

	/* The clock reads at now. */
	void set(const QDateTime &at) { shiftMs_ = QDateTime::currentDateTime().msecsTo(at); }
	/* The clock reads ms before the turn of minute (whose seconds are
	 * dropped). */
	void setBefore(const QDateTime &minute, qint64 ms)
	{
		set(QDateTime(minute.date(), QTime(minute.time().hour(), minute.time().minute()))
			    .addMSecs(-ms));
	}

	/* The window hidden, the clock set to at, and the window shown again;
	 * false when it is not exposed again. */
	[[nodiscard]] bool setWhileHidden(QWindow *window, const QDateTime &at)
	{
		window->hide();
		set(at);
		window->show();
		return QTest::qWaitForWindowExposed(window);
	}

private:
	static QDateTime read() { return QDateTime::currentDateTime().addMSecs(shiftMs_); }

	static inline qint64 shiftMs_ = 0;
};
