// A clock for the headsets whose time moves only when the test says so.
#pragma once

#include "headsetclock.h"

#include <optional>
#include <vector>

class ManualClock : public HeadsetClock
{
public:
	std::unique_ptr<HeadsetTimer> timer(int ms, std::function<void()> fired) override;

	/* Moves time on, firing every timer that falls due, in order. */
	void advance(int ms);
	int now() const { return now_; }
	/* When the running timer of that interval fires; none when no timer
	 * of that interval runs. */
	std::optional<int> due(int intervalMs) const;

private:
	struct Timer;
	int now_ = 0;
	std::vector<Timer *> timers_;
};
