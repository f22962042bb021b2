// SRTP protection shared by the media-encryption modules.
#include "menc_srtp.h"
#include "log.h"

namespace {

// Key lengths are master key plus salt: 16 + 14 = 30 for AES-CM, 16 + 12 = 28 and 32 + 12 = 44 for
// GCM.
const struct menc_suite suites[] = {
	{"AES_CM_128_HMAC_SHA1_32", SRTP_AES_CM_128_HMAC_SHA1_32, 30},
	{"AES_CM_128_HMAC_SHA1_80", SRTP_AES_CM_128_HMAC_SHA1_80, 30},
	{"AEAD_AES_128_GCM", SRTP_AES_128_GCM, 28},
	{"AEAD_AES_256_GCM", SRTP_AES_256_GCM, 44},
};

} // namespace

struct menc_srtp {
	struct srtp *rtp;
	struct srtp *rtcp;
	struct menc_drops failed;
};

namespace {

void menc_srtp_destructor(void *arg)
{
	struct menc_srtp *s = (struct menc_srtp *)arg;
	// Drops still untold are logged before the object goes.
	menc_drops_flush(&s->failed);
	mem_deref(s->rtp);
	mem_deref(s->rtcp);
	mem_destruct(s);
}

/* The drops since the log last told, when there are any. */
void tell_more(const struct menc_drops *d, uint64_t n, uint64_t told)
{
	if (n > told)
		_warning("srtp: %llu more packets %s (%llu in all)\n",
			 (unsigned long long)(n - told), d->what,
			 (unsigned long long)n);
}

} // namespace

const struct menc_suite *menc_suite_find(const struct pl *name)
{
	if (!pl_isset(name))
		return nullptr;
	for (const struct menc_suite &s : suites)
		if (!pl_strcasecmp(name, s.name))
			return &s;
	return nullptr;
}

const struct menc_suite *menc_suite_of(enum srtp_suite suite)
{
	for (const struct menc_suite &s : suites)
		if (s.suite == suite)
			return &s;
	return nullptr;
}

int menc_srtp_alloc(struct menc_srtp **sp, enum srtp_suite suite,
		    const uint8_t *key, size_t len)
{
	if (!sp || !key)
		return EINVAL;

	struct menc_srtp *s = mem_new<struct menc_srtp>(menc_srtp_destructor);
	if (!s)
		return ENOMEM;
	s->failed.what = "failed to decrypt";

	// Both AES_CM_128 suites take the same 30 bytes, so one key serves both contexts even when
	// their tags differ.
	const enum srtp_suite rtcp_suite =
		suite == SRTP_AES_CM_128_HMAC_SHA1_32
			? SRTP_AES_CM_128_HMAC_SHA1_80 : suite;

	int err = srtp_alloc(&s->rtp, suite, key, len, 0);
	if (!err)
		err = srtp_alloc(&s->rtcp, rtcp_suite, key, len, 0);
	if (err) {
		// The destructor also releases the RTP context when only the RTCP one failed.
		mem_deref(s);
		return err;
	}
	*sp = s;
	return 0;
}

int menc_srtp_encrypt(struct menc_srtp *s, struct mbuf *mb, bool rtcp)
{
	if (!s || !mb)
		return EINVAL;
	return rtcp ? srtcp_encrypt(s->rtcp, mb) : srtp_encrypt(s->rtp, mb);
}

int menc_srtp_decrypt(struct menc_srtp *s, struct mbuf *mb, bool rtcp)
{
	if (!s || !mb)
		return EINVAL;
	const int err = rtcp ? srtcp_decrypt(s->rtcp, mb)
			     : srtp_decrypt(s->rtp, mb);
	if (err)
		(void)menc_drops_count(&s->failed);
	return err;
}

// Meant to be asked right after a failed decrypt: the count stays at 1, and the answer true, until
// the second failure.
bool menc_srtp_first_failure(const struct menc_srtp *s)
{
	return s && s->failed.n.load() == 1;
}

/* Of the drops since the first, the log tells once a window has passed
 * since it last told. */
bool menc_drops_count(struct menc_drops *d)
{
	// The first drop opens the window and sets told to 1 without logging here. Say it comes at
	// 50000 ms: drops 2 to 40 before 60000 ms stay silent, and drop 41 at 60000 ms logs "40 more
	// packets" (41 - 1) "(41 in all)".
	const uint64_t n = ++d->n;
	const uint64_t now = mono_ms();
	uint64_t at = d->told_at.load();
	/* When two threads find the window passed, one tells. */
	if ((n == 1 || now - at >= MENC_FAIL_LOG_MS) &&
	    d->told_at.compare_exchange_strong(at, now)) {
		const uint64_t before = d->told.exchange(n);
		if (n > 1)
			tell_more(d, n, before);
	}
	return n == 1;
}

// Silent when nothing was dropped, or when only the first drop occurred, since told then equals n.
void menc_drops_flush(const struct menc_drops *d)
{
	tell_more(d, d->n.load(), d->told.load());
}

bool menc_pkt_is_rtp_rtcp(const struct mbuf *mb)
{
	if (!mb || mbuf_get_left(mb) < 1)
		return false;
	// The range means that the top two bits are binary 10. DTLS records, whose first byte lies
	// between 20 and 63, fall outside it.
	const uint8_t b = mb->buf[mb->pos];
	return b >= 128 && b <= 191;
}

bool menc_pkt_is_rtcp(const struct mbuf *mb)
{
	if (!menc_pkt_is_rtp_rtcp(mb) || mbuf_get_left(mb) < 2)
		return false;
	// In RTP this byte is the marker bit plus the payload type, so a marked packet of payload type
	// 64 to 95 would be taken for RTCP.
	const uint8_t pt = mb->buf[mb->pos + 1];
	return pt >= 192 && pt <= 223;
}
