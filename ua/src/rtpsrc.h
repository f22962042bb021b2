// What a stream plays of the RTP that reaches its port: packets from one
// transport address, and of those, one SSRC.
//
// The address is the one of the peer's SDP. Where the first packets come
// from elsewhere (a peer behind NAT), it is learnt: an address that sends
// a few packets in sequence, one after the other, while the address taken
// is not heard, is taken from then on. Packets are taken from any address
// only while learning: until the address taken is first heard, and again
// once it has been silent for a while. The SDP's address may take over at
// any time; a new SDP address is taken at once.
//
// The SSRC is the first one heard (and the first of an address newly
// taken). Another SSRC replaces it only once the one playing has stopped
// and the new one has run in sequence for a while (RFC 3550, section 8.2):
// a second stream interleaved with the first, or a burst of one, plays
// nothing and takes nothing from the stream in progress.
//
// Times are ms of the media clock. Not locked: its owner serialises the
// calls.
#pragma once

#include "compat.h"

enum {
	RTPSRC_LEARN_PACKETS = 3,     /* in sequence: the address is learnt */
	RTPSRC_RELEARN_MS = 2000,     /* silence of the address: learn again */
	RTPSRC_SSRC_STOP_MS = 160,    /* silence of the SSRC: it stopped */
	RTPSRC_SSRC_RUN_MS = 60,      /* run of the new SSRC: it took over */
};

enum rtpsrc_from {
	RTPSRC_FOREIGN,     /* not the call's: drop the packet */
	RTPSRC_TAKEN,       /* from the address taken */
	RTPSRC_LEARNING,    /* taken while learning */
	RTPSRC_MOVED,       /* the address taken from now on, first heard:
			     * its next SSRC plays at once */
};

enum rtpsrc_ssrc {
	RTPSRC_SSRC_OTHER,  /* not the SSRC playing: drop the packet */
	RTPSRC_SSRC_SAME,
	RTPSRC_SSRC_FIRST,  /* the first to play */
	RTPSRC_SSRC_NEW,    /* plays from this packet on, after another */
};

struct rtpsrc {
	struct sa expect;        /* the peer's SDP address for RTP */
	struct sa expect_rtcp;   /* and for RTCP */
	struct sa addr;          /* the address taken */
	bool heard;              /* addr sent since it was taken */
	uint64_t heard_at;       /* its last packet */
	/* Learning: the last packet from elsewhere and how many in sequence
	 * came from there. */
	struct sa cand;
	uint32_t cand_ssrc;
	uint16_t cand_seq;
	uint32_t cand_n;
	/* The SSRC playing, and another one's run in sequence. */
	bool playing;
	bool any_ssrc;           /* the next packet's SSRC plays */
	uint32_t ssrc;
	uint64_t ssrc_at;        /* its last packet */
	bool other_run;
	uint32_t other;
	uint16_t other_seq;
	uint64_t other_since;
};

/* The peer's SDP addresses. A new RTP address is taken at once, not yet
 * heard (so learning is open until it is); the same one changes nothing. */
void rtpsrc_expect(struct rtpsrc *s, const struct sa *rtp,
		   const struct sa *rtcp);
/* Whether an RTP packet from src would be taken now. */
bool rtpsrc_admit(const struct rtpsrc *s, const struct sa *src,
		  uint64_t now);
/* Whether an RTCP packet from src is the call's: from the host of an
 * address taken or expected, or while learning. */
bool rtpsrc_admit_rtcp(const struct rtpsrc *s, const struct sa *src,
		       uint64_t now);
/* An RTP packet from src: where it stands, learning from it. */
enum rtpsrc_from rtpsrc_take(struct rtpsrc *s, const struct sa *src,
			     uint32_t ssrc, uint16_t seq, uint64_t now);
/* A packet taken: whether its SSRC plays. */
enum rtpsrc_ssrc rtpsrc_ssrc(struct rtpsrc *s, uint32_t ssrc, uint16_t seq,
			     uint64_t now);
