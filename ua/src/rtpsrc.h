// What a stream plays of the RTP that reaches its port: packets from one
// transport address, and of those, one SSRC.
//
// Addresses rank by what the peer's messages name: first the address of
// its SDP, then an address on the host of its SDP or on the host its SIP
// came from (the message that carried that SDP), then any other. The
// SDP's address is taken whenever it sends. Another one is learnt: an
// address that sends a few packets in sequence, one after the other.
//
// At the start of the media (and again after an SDP that gives a new
// address) the first address learnt is locked. An address on a named
// host takes the lock from one on a host no message names whenever it is
// learnt, at the start or later: a stranger that sent first, or sent a
// few packets and stopped, holds nothing against the peer's host. Once
// the SDP's own address has been heard, nothing else is learnt until a
// new SDP. Otherwise only an address on the locked one's host is learnt,
// once the address playing has been silent for a while (a NAT that
// rebinds keeps its address and changes the port, RFC 4787): it plays
// until the locked one sends again, and takes the lock when its stream
// goes on with the locked one's (the same SSRC, its numbers a little
// ahead). No other host is learnt after a silence: a stranger that sends
// while the peer is silent plays nothing. An SDP without an address
// (0.0.0.0, a hold) changes nothing.
//
// Packets of an address being learnt are taken too: the SSRC decides
// whether they play.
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
	RTPSRC_RELEARN_MS = 2000,     /* silence of the address: learn again
				       * on the locked one's host */
	RTPSRC_SSRC_STOP_MS = 160,    /* silence of the SSRC, or of an
				       * address being learnt: it stopped */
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

/* How much the peer's messages vouch for an address. */
enum rtpsrc_rank {
	RTPSRC_RANK_OTHER,
	RTPSRC_RANK_NAMED,  /* on the host of the SDP's address or the SIP's */
	RTPSRC_RANK_SDP,    /* the SDP's address */
};

struct rtpsrc {
	struct sa expect;        /* the peer's SDP address for RTP */
	struct sa expect_rtcp;   /* and for RTCP */
	struct sa sip;           /* where the SIP message with it came from */
	bool heard;              /* an address taken since the SDP */
	struct sa addr;          /* the address playing */
	uint64_t heard_at;       /* its last packet */
	/* The locked address, which takes the audio back whenever it
	 * sends, its rank, and its stream's last packet; apart: it is not
	 * the address playing. */
	struct sa lock;
	enum rtpsrc_rank lock_rank;
	uint32_t lock_ssrc;
	uint16_t lock_seq;
	bool apart;
	/* Learning: the last packet from elsewhere and how many in sequence
	 * came from there. */
	struct sa cand;
	uint32_t cand_ssrc;
	uint16_t cand_seq;
	uint32_t cand_n;
	uint64_t cand_at;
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

/* The peer's SDP addresses. A new RTP address starts the media over:
 * nothing is locked, and the first address heard will be; the same one,
 * or one without an address or port, changes nothing. */
void rtpsrc_expect(struct rtpsrc *s, const struct sa *rtp,
		   const struct sa *rtcp);
/* The source of the SIP message that carried the peer's SDP. */
void rtpsrc_expect_sip(struct rtpsrc *s, const struct sa *sip);
/* Whether an RTP packet from src would be taken now. */
bool rtpsrc_admit(const struct rtpsrc *s, const struct sa *src,
		  uint64_t now);
/* Whether an RTCP packet from src is the call's: from the host of the
 * address playing or of the SDP's, or from where RTP may be learnt. */
bool rtpsrc_admit_rtcp(const struct rtpsrc *s, const struct sa *src,
		       uint64_t now);
/* An RTP packet from src: where it stands, learning from it. */
enum rtpsrc_from rtpsrc_take(struct rtpsrc *s, const struct sa *src,
			     uint32_t ssrc, uint16_t seq, uint64_t now);
/* A packet taken: whether its SSRC plays. */
enum rtpsrc_ssrc rtpsrc_ssrc(struct rtpsrc *s, uint32_t ssrc, uint16_t seq,
			     uint64_t now);
