// The RTP jitter buffer of a receiving stream: orders packets by sequence
// number, refuses duplicates and packets whose successors were played,
// follows a sender that restarts its sequence numbers (rtpseq.h),
// gives each packet a playout time between a minimum and a maximum delay
// and follows the drift between the sender's clock and ours. libre's own
// jbuf_* is another buffer; these are the project's.
#pragma once

#include "compat.h"
#include "conf.h"

struct svjbuf;

struct svjbuf_stat {
	uint32_t n_put;        /* packets put */
	uint32_t n_get;        /* get calls */
	uint32_t n_oos;        /* packets inserted out of order */
	uint32_t n_dups;       /* duplicates */
	uint32_t n_late;       /* packets already due when put */
	uint32_t n_late_lost;  /* packets refused: already played or passed */
	uint32_t n_lost;       /* sequence gaps seen by gets */
	uint32_t n_overflow;   /* oldest packets dropped for room */
	uint32_t n_flush;
	uint32_t n_gnack;      /* generic NACKs sent (none for audio) */
	uint32_t c_delay;      /* current delay, ms */
	uint32_t c_packets;    /* packets buffered */
	uint32_t c_jitter;     /* ms (adaptive type) */
	int32_t c_skew;        /* ms, sender clock ahead of ours when > 0 */
};

/* Delays in ms; size in packets (at least 1). The type starts fixed. */
int  svjbuf_alloc(struct svjbuf **jbp, uint32_t min_ms, uint32_t max_ms,
		  uint32_t size);
void svjbuf_set_srate(struct svjbuf *jb, uint32_t srate);
int  svjbuf_set_id(struct svjbuf *jb, const char *id);
int  svjbuf_set_type(struct svjbuf *jb, enum jbuf_type type);

/* Puts a packet that arrived at arrival_ms (the media clock, non-zero);
 * the buffer keeps a reference to mb. 0, or EINVAL, ETIMEDOUT (already
 * played or passed), EALREADY (duplicate), ETIME (dropped to catch up with
 * a fast sender), ERANGE (its sequence number jumps: when the next packet
 * follows it, the sender restarted its numbering and the buffer starts
 * over with that packet). */
int  svjbuf_put(struct svjbuf *jb, const struct rtp_header *hdr,
		uint64_t arrival_ms, struct mbuf *mb);
/* Takes the first packet when it is due: 0, or EAGAIN when another one is
 * due as well; ENOENT when none is due. The caller owns *mbp. */
int  svjbuf_get(struct svjbuf *jb, struct rtp_header *hdr, struct mbuf **mbp);
/* ms until the next packet is due (0: due), -ENOENT when empty, -100 when
 * the first packet is not the successor of the last one played. */
int  svjbuf_next_play(struct svjbuf *jb);
/* ms until the first packet is due (0: due), whatever its sequence number;
 * -ENOENT when empty. */
int  svjbuf_next_due(struct svjbuf *jb);
void svjbuf_flush(struct svjbuf *jb);
int  svjbuf_stats(const struct svjbuf *jb, struct svjbuf_stat *st);
int  svjbuf_debug(struct re_printf *pf, const struct svjbuf *jb);
