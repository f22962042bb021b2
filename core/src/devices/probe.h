// The delay probe: measures the audio round trip of a call whose far end
// sends back what it hears, with four 1 kHz beeps written into the
// outgoing audio 3 s apart and listened for in the incoming audio. Tap
// user of slot 2: beeps are written on the source's thread, detected on
// the player's thread and reported from a timer on the core thread.
#pragma once

#include "compat.h"

struct audio;

enum {
	PROBE_BEEPS = 4,
	PROBE_INTERVAL_MS = 3000,
};

/* Starts a probe of the call with this id on its audio object: EBUSY when
 * one runs for that call, ENOENT when the audio carries no probe state.
 * Core thread. */
int probe_run(const char *call_id, const struct audio *au);

/* The median of the results of 0 ms or more (for an even count the mean
 * of the middle two, truncated); -1 when there are none. */
int64_t probe_median(const int64_t *results, size_t n);
