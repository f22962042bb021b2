/*
 * Runs timers against a counter that moves only in advance(). A Timer enters itself in timers_
 * when built and leaves when destroyed, so the clock must outlive its timers.
 */
#include "manual_clock.h"

#include <algorithm>

struct ManualClock::Timer : HeadsetTimer {
	Timer(ManualClock &c, int interval, std::function<void()> f)
		: clock(c), ms(interval), fired(std::move(f))
	{
		clock.timers_.push_back(this);
	}
	~Timer() override { std::erase(clock.timers_, this); }
	void start() override
	{
		active = true;
		due = clock.now_ + ms;
	}
	bool isActive() const override { return active; }

	ManualClock &clock;
	int ms;
	std::function<void()> fired;
	bool active = false;
	int due = 0;
};

std::unique_ptr<HeadsetTimer> ManualClock::timer(int ms, std::function<void()> fired)
{
	return std::make_unique<Timer>(*this, ms, std::move(fired));
}

void ManualClock::advance(int ms)
{
	const int until = now_ + ms;
	for (;;) {
		Timer *next = nullptr;
		for (Timer *t : timers_)
			if (t->active && t->due <= until && (!next || t->due < next->due))
				next = t;
		if (!next)
			break;
		// The timer goes inactive before its callback, which may start it again: a 100 ms timer
		// restarted that way fires at 100 and 200 within advance(250).
		now_ = next->due;
		next->active = false;
		next->fired();
	}
	now_ = until;
}

std::optional<int> ManualClock::due(int intervalMs) const
{
	for (const Timer *t : timers_)
		if (t->active && t->ms == intervalMs)
			return t->due;
	return std::nullopt;
}
