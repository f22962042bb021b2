// The sequence numbers of one RTP source, checked as RFC 3550 (appendix
// A.1) does: a packet up to 3000 numbers ahead of the highest one is in
// order (the numbers between are missing), one up to 100 behind is late
// or a duplicate; anything further away is a jump. A jump is taken as a
// restart of the sender's numbering once the packet after it follows in
// sequence; a lone jumping packet is left out. Unlike the appendix, the
// first packet of a source is taken at once, without probation.
//
// Not locked: its owner serialises the calls.
#pragma once

#include <cstdint>

enum {
	RTPSEQ_MAX_DROPOUT = 3000,
	RTPSEQ_MAX_MISORDER = 100,
};

enum rtpseq_step {
	RTPSEQ_FIRST,      /* the first packet of the source */
	RTPSEQ_NEXT,       /* ahead of the highest, maybe after a gap */
	RTPSEQ_BEHIND,     /* late, reordered or a duplicate */
	RTPSEQ_JUMP,       /* too far away: leave it out; the next in
			    * sequence after it restarts the numbering */
	RTPSEQ_RESTART,    /* the numbering restarted: this packet is the
			    * first of the new run */
};

struct rtpseq {
	bool started;
	uint16_t max_seq;        /* highest number seen */
	uint32_t cycles;         /* wraps of max_seq, times 65536 */
	uint32_t base_seq;       /* extended number of the run's first */
	uint32_t bad_seq;        /* the number that confirms a jump; above
				  * 65535 when none waits */
	uint32_t received;       /* packets of the run taken */
	uint32_t lost_prior;     /* lost in the runs before this one */
};

/* Forgets the source: the next packet is its first. A zeroed record is
 * reset. */
void rtpseq_reset(struct rtpseq *s);
/* Where seq stands in the source's numbering; takes it in unless it
 * jumps. */
enum rtpseq_step rtpseq_update(struct rtpseq *s, uint16_t seq);
/* Packets that the numbers expected and that never came, in this run and
 * the runs before it since the reset (a run counts 0 when more came than
 * it expected: duplicates). */
uint32_t rtpseq_lost(const struct rtpseq *s);
