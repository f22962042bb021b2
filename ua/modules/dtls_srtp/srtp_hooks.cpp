// DTLS-SRTP packet hooks on a component's socket. They are in place
// before the handshake and drop every RTP and RTCP packet, in both
// directions, until the component's keys are installed: nothing passes
// in clear, neither before the handshake nor on a component whose
// handshake has not finished while the other one already reported
// "Secure". The contexts are never replaced once installed, and RTP and
// RTCP have contexts of their own, so the hooks take no lock.
#include "dtls_srtp.h"
#include "log.h"

namespace {

enum {
	HOOK_LAYER = 20,
	DTLS_MIN_LEN = 13,
};

bool is_dtls(const struct mbuf *mb)
{
	if (mbuf_get_left(mb) < DTLS_MIN_LEN)
		return false;
	const uint8_t b = mb->buf[mb->pos];
	return b >= 20 && b <= 63;
}

bool send_handler(int *err, struct sa *dst, struct mbuf *mb, void *arg)
{
	struct dtls_comp *c = (struct dtls_comp *)arg;

	if (!menc_pkt_is_rtp_rtcp(mb))
		return false;

	const bool rtcp = menc_pkt_is_rtcp(mb);
	if (!c->installed.load(std::memory_order_acquire)) {
		_debug("dtls_srtp: %s not keyed yet: packet held back\n",
		       rtcp ? "RTCP" : "RTP");
		*err = EAGAIN;
		return true;
	}

	const int e = menc_srtp_encrypt(c->tx, mb, rtcp);
	if (e) {
		_warning("srtp: %s failed (%m)\n",
			 rtcp ? "srtcp_encrypt" : "srtp_encrypt", e);
		*err = e;
		return true;
	}
	return false;
}

bool recv_handler(struct sa *src, struct mbuf *mb, void *arg)
{
	struct dtls_comp *c = (struct dtls_comp *)arg;
	const bool installed = c->installed.load(std::memory_order_acquire);

	if (is_dtls(mb)) {
		if (installed)
			_info("srtp: received DTLS packet on SRTP socket\n");
		return false;
	}
	if (!menc_pkt_is_rtp_rtcp(mb))
		return false;
	if (!installed)
		return true;

	const bool rtcp = menc_pkt_is_rtcp(mb);
	const int err = menc_srtp_decrypt(c->rx, mb, rtcp);
	if (err) {
		/* The others are counted, and told in a count. */
		if (menc_srtp_first_failure(c->rx))
			_warning("srtp: recv: failed to decrypt %s-packet (%m)\n",
				 rtcp ? "RTCP" : "RTP", err);
		return true;
	}
	return false;
}

} // namespace

int srtp_hook(struct dtls_comp *comp)
{
	if (!comp || !comp->us)
		return EINVAL;
	return udp_register_helper(&comp->uh, comp->us, HOOK_LAYER,
				   send_handler, recv_handler, comp);
}

int srtp_stream_add(struct menc_srtp **sp, enum srtp_suite suite,
		    const uint8_t *key, size_t len, bool tx)
{
	if (!sp || !key)
		return EINVAL;

	const int err = menc_srtp_alloc(sp, suite, key, len);
	if (err)
		_warning("srtp: srtp_alloc() failed (%m)\n", err);
	return err;
}

int srtp_install(struct dtls_comp *comp)
{
	if (!comp || !comp->uh || !comp->tx || !comp->rx)
		return EINVAL;
	comp->installed.store(true, std::memory_order_release);
	return 0;
}
