// SRTP protection shared by the media-encryption modules: the supported
// suites with their key lengths, one direction's contexts, and the packet
// classes that the socket hooks protect.
#pragma once

#include "compat.h"

#include <atomic>

enum { MENC_KEY_MAX = 44 };   /* longest master key and salt (GCM-256) */

struct menc_suite {
	const char *name;         /* as written in SDP: "AEAD_AES_128_GCM" */
	enum srtp_suite suite;
	size_t keylen;            /* master key and salt, bytes */
};

/* The supported suite of that name (any case), NULL for others. */
const struct menc_suite *menc_suite_find(const struct pl *name);
const struct menc_suite *menc_suite_of(enum srtp_suite suite);

/* One direction of one socket: a context for RTP and one for RTCP. They
 * are separate because SRTCP keeps an 80-bit tag under
 * AES_CM_128_HMAC_SHA1_32 (RFC 4568, RFC 5764), where libre's single
 * context would use 32 bits, and so that RTP (the audio sending thread)
 * and RTCP (the main loop) never share one context's unlocked state.
 *
 * Packets that fail to decrypt (a stranger's while the source is being
 * learnt, or a peer's under old keys) are counted as drops (below). */
struct menc_srtp;

enum { MENC_FAIL_LOG_MS = 10000 };

/* Packets dropped for one reason. The module logs the first in its own
 * words; of the others the log tells only how many ("srtp: N more
 * packets <what> (M in all)"), at most once a window and when the count
 * goes, so that a flood is not one line a packet. RTP and RTCP may count
 * on two threads at once. */
struct menc_drops {
	const char *what;   /* "failed to decrypt" */
	std::atomic<uint64_t> n{0};
	std::atomic<uint64_t> told{0};
	std::atomic<uint64_t> told_at{0};
};

/* Counts a dropped packet; true for the first, the one the module logs. */
bool menc_drops_count(struct menc_drops *d);
/* Tells of the drops the log did not tell of yet. */
void menc_drops_flush(const struct menc_drops *d);

int menc_srtp_alloc(struct menc_srtp **sp, enum srtp_suite suite,
		    const uint8_t *key, size_t len);
/* In place at the buffer's position; rtcp chooses SRTCP. A failure to
 * decrypt is counted (see above). */
int menc_srtp_encrypt(struct menc_srtp *s, struct mbuf *mb, bool rtcp);
int menc_srtp_decrypt(struct menc_srtp *s, struct mbuf *mb, bool rtcp);
/* Whether the failure just counted was the context's first: the one the
 * module logs. */
bool menc_srtp_first_failure(const struct menc_srtp *s);

/* An RTP or RTCP packet (version 2: first byte 128 to 191). */
bool menc_pkt_is_rtp_rtcp(const struct mbuf *mb);
/* Of those, an RTCP packet (packet type 192 to 223, RFC 5761). */
bool menc_pkt_is_rtcp(const struct mbuf *mb);
