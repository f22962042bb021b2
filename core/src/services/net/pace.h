// How a periodic request paces itself against the service: never sooner
// than a second after the last one, whatever the service asks; waits that
// double after each failure; the service's Retry-After honoured up to an
// hour; and one report for a run of failures, not one per attempt.
// Core thread only.
#pragma once

#include "services/net/http.h"

enum {
	NET_PACE_FLOOR_MS = 1000,
	NET_RETRY_AFTER_MAX_S = 3600,
};

struct net_pace {
	uint32_t backoff_s;      /* 0: no failure since the last success */
	bool reported;           /* this run of failures has been reported */
};

/* A wait asked for by the service or the client, raised to the floor. */
uint64_t net_pace_floor_ms(uint64_t ms);

/* A failed attempt. Advances the back-off (first_s, doubling, at most
 * cap_s) and returns the wait before the next attempt in milliseconds:
 * the back-off, or the reply's Retry-After when that is longer. reply may
 * be null (nothing was sent). *report is set for the first failure of a
 * run only. */
uint64_t net_pace_failed(struct net_pace *p, uint32_t first_s,
			 uint32_t cap_s, const struct net_reply *reply,
			 bool *report);

/* A successful attempt ends the run of failures. */
void net_pace_ok(struct net_pace *p);

/* The seconds that the reply's Retry-After asks for (delta-seconds, or an
 * HTTP date measured against now_s), at most NET_RETRY_AFTER_MAX_S; 0
 * without one, or with one that cannot be read or is already past. */
uint32_t net_retry_after_s(const struct net_reply *reply, int64_t now_s);
