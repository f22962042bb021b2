// The adaptive receive engine of a call: a packet buffer, a delay manager
// that follows the 95th percentile of the packets' arrival delay, and a
// playout that decides every 10 ms between normal decoding, concealment
// (the codec's own or the in-band FEC of a later packet), acceleration and
// preemptive expansion, joined by cross-fades. Decoders: Opus and G.711.
//
// One engine serves one audio receiver. Its operations are serialised by
// a lock of its own: the receiver inserts and pulls on its threads while
// the core thread reads statistics and the delay.
#pragma once

#include "compat.h"

struct svneteq;

struct svneteq_config {
	int32_t min_delay_ms;    /* lowest target delay; 0: none */
	int32_t max_delay_ms;    /* highest target delay; 0: none */
	int32_t start_delay_ms;  /* target before statistics; <= 0: 80 ms */
	int32_t dec_complexity;  /* Opus decoder complexity 0..10; <0: codec
				  * default. 5 and up turn on deep PLC. */
	bool dred;               /* deep redundancy: not supported */
};

struct svneteq_stat {
	int32_t jb_delay_ms;          /* audio buffered now */
	int32_t jb_target_ms;         /* target delay */
	double expand_pct;            /* shares of the output since the */
	double speech_expand_pct;     /* previous statistics read */
	double accelerate_pct;
	double preemptive_pct;
	double fec_pct;
	uint64_t concealed_samples;   /* lifetime counters from here on */
	uint64_t concealment_events;
	uint64_t samples_received;
	uint64_t fec_packets;
	uint64_t packets_discarded;
	uint64_t accel_removed;
	uint64_t decel_inserted;
	int32_t interruptions;
	int32_t interruption_ms;
	double mean_delay_ms;
};

/* Arrival clock in milliseconds: the engine stamps every packet with it
 * and times its playout start by it. */
typedef uint64_t (svneteq_clock_h)(void *arg);

int  svneteq_alloc(struct svneteq **nqp, const struct svneteq_config *cfg);
void svneteq_free(struct svneteq *nq);
void svneteq_set_clock(struct svneteq *nq, svneteq_clock_h *clockh,
		       void *arg);
int  svneteq_register(struct svneteq *nq, uint8_t pt, const char *name,
		      uint32_t clock_rate, uint8_t channels);
/* A new SSRC starts the engine over. So does a sender that restarts its
 * sequence numbers (rtpseq.h): the packet that jumps is left out and
 * counted discarded, and the one that follows it starts over. */
int  svneteq_insert(struct svneteq *nq, uint8_t pt, uint16_t seq,
		    uint32_t ts, uint32_t ssrc, bool marker,
		    const uint8_t *payload, size_t len);
int  svneteq_get(struct svneteq *nq, int16_t *sampv, size_t *sampc,
		 uint32_t *srate, uint8_t *ch);
void svneteq_flush(struct svneteq *nq);
int  svneteq_stats(struct svneteq *nq, struct svneteq_stat *st);
int  svneteq_delay_ms(const struct svneteq *nq);
