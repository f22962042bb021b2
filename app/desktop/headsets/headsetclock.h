// The single-shot timers of the headsets (rescans, lamp refreshes), made
// through a clock so that tests can move time by hand.
#pragma once

#include <functional>
#include <memory>

class QObject;

class HeadsetTimer
{
public:
	virtual ~HeadsetTimer() = default;
	/* (Re)starts the timer: it fires once, its interval from now. */
	virtual void start() = 0;
	virtual bool isActive() const = 0;
};

class HeadsetClock
{
public:
	virtual ~HeadsetClock() = default;
	/* A stopped single-shot timer of ms that runs fired on the calling
	 * thread; the caller owns it, and destroying it cancels it. */
	virtual std::unique_ptr<HeadsetTimer> timer(int ms, std::function<void()> fired) = 0;

	/* Qt's timers on the calling thread's event loop. */
	static HeadsetClock &system();
};
