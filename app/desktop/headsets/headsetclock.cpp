/*
 * Backs the headset timers with Qt: the clock hands out single-shot QTimers, which fire on the
 * event loop of the thread that made them.
 */
#include "headsetclock.h"

#include <QTimer>

namespace {

class QtTimer : public HeadsetTimer
{
public:
	QtTimer(int ms, std::function<void()> fired)
	{
		timer_.setSingleShot(true);
		timer_.setInterval(ms);
		// The timer is its own context object, so destroying it also drops the connection to
		// fired.
		QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(fired));
	}
	void start() override { timer_.start(); }
	bool isActive() const override { return timer_.isActive(); }

private:
	QTimer timer_;
};

class QtClock : public HeadsetClock
{
public:
	std::unique_ptr<HeadsetTimer> timer(int ms, std::function<void()> fired) override
	{
		return std::make_unique<QtTimer>(ms, std::move(fired));
	}
};

} // namespace

HeadsetClock &HeadsetClock::system()
{
	static QtClock clock;
	return clock;
}
