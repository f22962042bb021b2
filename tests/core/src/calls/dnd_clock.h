// The do-not-disturb tests' clock: the schedule reads fake_now, which a
// test sets (Sat 2026-12-12 00:00 UTC until it does).
#pragma once

#include <atomic>
#include <ctime>

inline std::atomic<time_t> fake_now{1797033600};

inline time_t fake_clock(void)
{
	return fake_now.load();
}
