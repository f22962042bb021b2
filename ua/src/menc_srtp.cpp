// SRTP protection shared by the media-encryption modules.
#include "menc_srtp.h"
#include "log.h"

#include <atomic>

namespace {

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
	/* Packets that failed to decrypt, those of them the log told of,
	 * and when it last did (RTP and RTCP may fail on two threads). */
	std::atomic<uint64_t> failed;
	std::atomic<uint64_t> told;
	std::atomic<uint64_t> told_at;
};

namespace {

/* The failures since the log last told, when there are any. */
void tell_more(uint64_t failed, uint64_t told)
{
	if (failed > told)
		_warning("srtp: %llu more packets failed to decrypt "
			 "(%llu in all)\n", (unsigned long long)(failed - told),
			 (unsigned long long)failed);
}

void menc_srtp_destructor(void *arg)
{
	struct menc_srtp *s = (struct menc_srtp *)arg;
	tell_more(s->failed.load(), s->told.load());
	mem_deref(s->rtp);
	mem_deref(s->rtcp);
	mem_destruct(s);
}

/* Counts a packet that failed to decrypt. The first is the module's to
 * log; of those since, the log tells once a window has passed since it
 * last told. */
void decrypt_failed(struct menc_srtp *s)
{
	const uint64_t n = ++s->failed;
	const uint64_t now = mono_ms();
	uint64_t at = s->told_at.load();
	if (n > 1 && now - at < MENC_FAIL_LOG_MS)
		return;
	if (!s->told_at.compare_exchange_strong(at, now))
		return; /* the other thread tells */
	const uint64_t before = s->told.exchange(n);
	if (n > 1)
		tell_more(n, before);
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

	const enum srtp_suite rtcp_suite =
		suite == SRTP_AES_CM_128_HMAC_SHA1_32
			? SRTP_AES_CM_128_HMAC_SHA1_80 : suite;

	int err = srtp_alloc(&s->rtp, suite, key, len, 0);
	if (!err)
		err = srtp_alloc(&s->rtcp, rtcp_suite, key, len, 0);
	if (err) {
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
		decrypt_failed(s);
	return err;
}

bool menc_srtp_first_failure(const struct menc_srtp *s)
{
	return s && s->failed.load() == 1;
}

bool menc_pkt_is_rtp_rtcp(const struct mbuf *mb)
{
	if (!mb || mbuf_get_left(mb) < 1)
		return false;
	const uint8_t b = mb->buf[mb->pos];
	return b >= 128 && b <= 191;
}

bool menc_pkt_is_rtcp(const struct mbuf *mb)
{
	if (!menc_pkt_is_rtp_rtcp(mb) || mbuf_get_left(mb) < 2)
		return false;
	const uint8_t pt = mb->buf[mb->pos + 1];
	return pt >= 192 && pt <= 223;
}
