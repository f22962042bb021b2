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

/* The clock of the repeat table and the evaluation (none: the system's). */
typedef time_t (dnd_clock_h)(void);
void dnd_clock_set(dnd_clock_h *clock);
