// The Opus send-quality adaptation, second by second: the loss that RTCP
// reports in both directions, smoothed, decides the expected loss the
// encoder plans for and whether Deep Redundancy (DRED) is on; the bitrate
// follows what the far end asked for. Core thread.
#pragma once

#include "compat.h"

enum {
	QUALITY_DRED_MS = 500,
	QUALITY_DRED_MIN_BITRATE = 40000,
	QUALITY_GOOD_SECONDS = 20,
};

/* One call that sends Opus. */
struct quality_call {
	struct le le;
	char *call_id;
	uint32_t last_tx_sent;
	int32_t last_tx_lost;
	uint32_t last_rx_sent;
	int32_t last_rx_lost;
	double tx_loss;           /* fractions of the last interval, 0..1 */
	double rx_loss;
	double loss;              /* smoothed: fast rise, slow fall */
	uint32_t bitrate;
	int32_t applied_loss;     /* percent, -1 before the first apply */
	int32_t applied_dred;     /* ms, -1 before the first apply */
	uint32_t good_seconds;
	bool applied;
};

/* What one second decided. */
struct quality_decision {
	uint32_t bitrate;
	int32_t expected_loss;
	int32_t dred_ms;
	bool apply;               /* the values differ from the applied ones */
};

/* Whether the stream has RTCP figures yet. */
bool quality_rtcp_known(const struct rtcp_stats *rs);
/* A fresh record: nothing applied yet. */
void quality_call_reset(struct quality_call *qc);
/* The far end's "maxaveragebitrate=" when it is set, not 0 and not above
 * the configured bitrate; else the configured bitrate. */
uint32_t quality_bitrate(uint32_t configured, const char *fmtp);
/* One second of a call: the interval's loss from the RTCP counters (none:
 * the last interval's fractions again), the smoothed loss and the values
 * to apply. */
void quality_second(struct quality_call *qc, const struct rtcp_stats *rs,
		    uint32_t bitrate, bool dred_allowed,
		    struct quality_decision *d);
/* The values were applied. */
void quality_applied(struct quality_call *qc,
		     const struct quality_decision *d);
