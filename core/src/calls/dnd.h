// Do-not-disturb: the pieces of dnd.cpp that its tests reach. Core thread
// only.
#pragma once

#include "compat.h"

#include <ctime>

/* Whether do-not-disturb is active at t (local time) by the settings. */
bool dnd_active_at(time_t t);

/* The first whole minute after now at which the active flag changes,
 * looking 11520 minutes ahead; 0 when it does not change. */
time_t dnd_until(time_t now);

/* Notes an incoming call of the number key (its last 10 digits) in the
 * repeat table: true when the same key called at most window_s seconds
 * before, by the monotonic clock of the service clients (svc_mono_ms). */
bool dnd_repeat_note(const char *key, int64_t window_s);

/* The wall clock of the schedule's evaluation and of "call.dnd" (none:
 * the system's). */
typedef time_t (dnd_clock_h)(void);
void dnd_clock_set(dnd_clock_h *clock);
