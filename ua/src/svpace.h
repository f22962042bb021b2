// The clock of a media thread that works once per packet time: it sleeps
// until an absolute deadline on the monotonic clock (one wake-up per
// packet, no polling) and wakes at once when stopped or kicked.
//
// Any thread may stop or kick; one thread sleeps.
#pragma once

#include "svguard.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

struct svpace {
	std::mutex lock;
	std::condition_variable cond;
	bool stopped SV_GUARDED_BY(lock) = false;
	bool kicked SV_GUARDED_BY(lock) = false;
};

/* Makes a stopped clock usable again (before its thread starts). */
void svpace_start(struct svpace *p);
/* Wakes the sleeper for good: every later sleep returns false at once. */
void svpace_stop(struct svpace *p);
/* Ends the current or next sleep early (once). */
void svpace_kick(struct svpace *p);
/* Sleeps until deadline_us (monotonic µs, as mono_us). Returns false when
 * stopped, true at the deadline or on a kick. */
bool svpace_sleep_until(struct svpace *p, uint64_t deadline_us);
/* Sleeps until kicked (true) or stopped (false). */
bool svpace_wait_kick(struct svpace *p);
