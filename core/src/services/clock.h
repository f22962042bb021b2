// The clocks and timers of the service clients, in one place so that a
// test can run them on a clock of its own: wall-clock seconds (expiry
// times in state files), monotonic milliseconds (token lifetimes, retry
// windows) and the start of every retry, poll and expiry timer.
#pragma once

#include "compat.h"

struct svc_clock_hooks {
	/* Wall clock, seconds since 1970; null: the system's. */
	int64_t (*now_s)(void);
	/* Monotonic milliseconds; null: mono_ms. */
	uint64_t (*mono_ms)(void);
	/* Sees every timer start (its name and delay) and returns the delay
	 * to wait instead; null: the delay as asked. */
	uint64_t (*delay)(const char *timer, uint64_t ms);
};

/* Installs hooks (copied; null restores the real clocks). Core thread,
 * or before the core starts. */
void svc_clock_set(const struct svc_clock_hooks *hooks);

int64_t  svc_now_s(void);
uint64_t svc_mono_ms(void);
void     svc_tmr_start(struct tmr *tmr, const char *name, uint64_t ms,
		       tmr_h *h, void *arg);
