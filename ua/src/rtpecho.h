// The round trip to a peer that sends our own RTP packets back as they
// are (an echo service that reflects them): when each of the last packets
// left, and when one comes back, the time it took. The send side notes
// its packets on the audio thread; the receiver finds them on the main
// loop.
#pragma once

#include <cstdint>
#include <mutex>

enum {
	RTPECHO_KEPT = 128,        /* packets remembered: 2.5 s of 20 ms */
};

struct rtpecho {
	std::mutex lock;
	struct {
		uint32_t ts;
		uint64_t ms;
	} sent[RTPECHO_KEPT];          /* guarded by lock; ms 0: none */
	unsigned next;                 /* guarded by lock */
	uint32_t srtt8;                /* guarded by lock: smoothed ms x 8 */
	bool known;                    /* guarded by lock */
};

/* Our packet of RTP timestamp ts left at now (ms). */
void rtpecho_sent(struct rtpecho *e, uint32_t ts, uint64_t now);
/* A packet of ours came back at now: its timestamp tells which; one that
 * left too long ago to be remembered tells nothing. */
void rtpecho_back(struct rtpecho *e, uint32_t ts, uint64_t now);
/* The smoothed round trip in ms; false while no packet came back. */
bool rtpecho_rtt(struct rtpecho *e, uint32_t *ms);
