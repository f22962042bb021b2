// The interface's monotonic clock: milliseconds that only go forward, at
// the pace of real time, whatever is done to the wall clock. For spans
// shown while they run (a call's time, a code's validity); it names no
// moment of the day.
#pragma once

#include <QElapsedTimer>

inline qint64 monotonicMs()
{
	QElapsedTimer clock;
	clock.start();
	return clock.msecsSinceReference();
}
