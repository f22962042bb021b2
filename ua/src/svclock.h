// The packet clock of the media drivers that have no hardware clock (the
// file source and player, the sine source): one thread for the whole
// process that runs every ticker at its period on one common grid of the
// monotonic clock. The source and the player of a call (and of every other
// call with the same packet time) are served in the same wake-up, so the
// process wakes once per packet time for all of them, not once per driver.
//
// Handlers run on the clock's thread ("svclock"), one at a time; after the
// first tick they keep their pace without polling: the thread sleeps until
// the next due grid point. A handler must not add or remove tickers.
#pragma once

#include <cstdint>

struct svclock_ticker;

/* One tick due at t_us (monotonic µs, as mono_us); after a stall the
 * missed ticks follow at once, each with its own time. Returning false
 * ends the ticking (the ticker stays until removed). */
typedef bool (svclock_tick_h)(uint64_t t_us, void *arg);

/* Starts ticking every period_ms (1 to 1000), first at the next grid
 * point. The ticker is the caller's until svclock_remove. */
int  svclock_add(struct svclock_ticker **tp, uint32_t period_ms,
		 svclock_tick_h *tickh, void *arg);
/* Stops and frees the ticker (NULL: nothing): when it returns, its handler
 * is not running and will never run again. The last ticker removed ends
 * the thread. Never from a handler. */
void svclock_remove(struct svclock_ticker *t);
/* Wake-ups of the clock's thread so far (for tests and benchmarks). */
uint64_t svclock_wakeups(void);
