// SDES-SRTP media encryption: "srtp" (offered, optional), "srtp-mand"
// (RTP/SAVP) and "srtp-mandf" (RTP/SAVPF). Keys travel in the SDP
// "crypto" attributes; hooks on the media sockets protect every RTP and
// RTCP packet in place.
//
// Before the remote SDP nothing passes. Once SRTP is required (a
// mandatory profile, or a stream that was already secure) a peer whose
// keys can't be used leaves both directions closed and ends the call; on
// an optional line such a peer gets plain RTP, with a warning.
#include "log.h"
#include "menc.h"
#include "menc_srtp.h"
#include "module.h"
#include "sdes.h"
#include "stream.h"
#include "svua.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <openssl/rand.h>

namespace {

enum {
	HOOK_LAYER = 10,
	KEY_B64_MAX = 64,
	KEY_DECODE_SIZE = 46,
	EVENT_TEXT_SIZE = 64,
	LOCAL_TAG = 1,
};

const char default_suite[] = "AES_CM_128_HMAC_SHA1_80";

struct sdes_sess {
	menc_event_h *eventh;
	menc_error_h *errorh;
	void *arg;
};

struct sdes_media {
	struct sdes_sess *sess;           /* referenced */
	uint8_t key_tx[MENC_KEY_MAX];     /* local key material */
	uint8_t key_rx[MENC_KEY_MAX];     /* remote key material */
	struct menc_srtp *tx;             /* guarded by lock_tx */
	struct menc_srtp *rx;             /* guarded by lock_rx */
	std::mutex lock_tx;
	std::mutex lock_rx;
	std::atomic<bool> active;         /* keys installed: protect */
	std::atomic<bool> rsdp;           /* the remote SDP was seen */
	std::atomic<bool> required;       /* no plain RTP once seen */
	bool optional;                    /* "srtp": plain RTP is allowed */
	const struct menc_suite *suite;
	struct udp_sock *rtpsock;         /* referenced */
	struct udp_sock *rtcpsock;        /* referenced */
	struct udp_helper *uh_rtp;
	struct udp_helper *uh_rtcp;
	struct sdp_media *sdpm;           /* referenced */
	struct stream *strm;
	struct menc_report report;
	struct menc_drops rx_unready;     /* required, not yet keyed */
};

/* What one remote "crypto" line came to. */
enum crypto_result {
	CRYPTO_SKIPPED,
	CRYPTO_UNKEYED,   /* answered, but its key can't be used */
	CRYPTO_KEYED,
};

struct sdes_sess *sess_of(struct menc_sess *s)
{
	return (struct sdes_sess *)s;
}

void media_destructor(void *arg)
{
	struct sdes_media *m = (struct sdes_media *)arg;

	menc_report_cancel(&m->report);
	/* The helpers before the sockets that hold them. */
	mem_deref(m->uh_rtp);
	mem_deref(m->uh_rtcp);
	menc_drops_flush(&m->rx_unready);
	mem_deref(m->rtpsock);
	mem_deref(m->rtcpsock);
	mem_deref(m->tx);
	mem_deref(m->rx);
	mem_deref(m->sdpm);
	mem_deref(m->sess);
	mem_secclean(m->key_tx, sizeof(m->key_tx));
	mem_secclean(m->key_rx, sizeof(m->key_rx));
	mem_destruct(m);
}

const char *media_name(const struct sdes_media *m)
{
	return stream_name(m->strm) ? stream_name(m->strm) : "?";
}

bool send_handler(int *err, struct sa *dst, struct mbuf *mb, void *arg)
{
	struct sdes_media *m = (struct sdes_media *)arg;

	if (!menc_pkt_is_rtp_rtcp(mb))
		return false;

	const bool rtcp = menc_pkt_is_rtcp(mb);
	int e = 0;
	if (m->active.load(std::memory_order_acquire)) {
		std::unique_lock<std::mutex> lk(m->lock_tx, std::try_to_lock);
		if (!lk.owns_lock()) {
			e = EPERM;
		}
		else if (!m->tx) {
			e = EBUSY;
			_warning("srtp: srtp_tx not ready\n");
		}
		else {
			e = menc_srtp_encrypt(m->tx, mb, rtcp);
		}
	}
	else if (!m->rsdp.load(std::memory_order_acquire) ||
		 m->required.load(std::memory_order_acquire)) {
		/* Nothing leaves in clear before the peer's SDP, nor when
		 * SRTP is required but not keyed. */
		e = EBUSY;
		_warning("srtp: srtp_tx not ready\n");
	}
	else {
		return false;
	}

	if (e) {
		_warning("srtp: failed to encrypt %s-packet with %zu bytes (%m)\n",
			 rtcp ? "RTCP" : "RTP", mbuf_get_left(mb), e);
		*err = e;
		return true;
	}
	return false;
}

/* A packet dropped while SRTP is required but not keyed: the log tells
 * of the first, then of the others in counts. */
void rx_unready(struct sdes_media *m)
{
	if (menc_drops_count(&m->rx_unready))
		_warning("srtp: srtp_rx not ready (%m)\n", EBUSY);
}

bool recv_handler(struct sa *src, struct mbuf *mb, void *arg)
{
	struct sdes_media *m = (struct sdes_media *)arg;

	if (!m->rsdp.load(std::memory_order_acquire))
		return true;
	if (!menc_pkt_is_rtp_rtcp(mb))
		return false;

	if (!m->active.load(std::memory_order_acquire)) {
		if (!m->required.load(std::memory_order_acquire))
			return false;
		rx_unready(m);
		return true;
	}

	std::unique_lock<std::mutex> lk(m->lock_rx, std::try_to_lock);
	if (!lk.owns_lock())
		return true;
	if (!m->rx) {
		rx_unready(m);
		return true;
	}

	const bool rtcp = menc_pkt_is_rtcp(mb);
	const size_t len = mbuf_get_left(mb);
	const int err = menc_srtp_decrypt(m->rx, mb, rtcp);
	if (err) {
		/* The others are counted, and told in a count. */
		if (menc_srtp_first_failure(m->rx))
			_warning("srtp: failed to decrypt %s packet with %zu bytes (%m)\n",
				 rtcp ? "RTCP" : "RTP", len, err);
		return true;
	}
	return false;
}

/* Our "crypto" line: the first key-length bytes of our key material. */
int local_crypto(struct sdes_media *m, uint32_t tag)
{
	char b64[KEY_B64_MAX];
	size_t len = sizeof(b64);

	int err = base64_encode(m->key_tx, m->suite->keylen, b64, &len);
	if (!err)
		err = sdes_encode_crypto(m->sdpm, tag, m->suite->name, b64, len);
	mem_secclean(b64, sizeof(b64));
	return err;
}

void drop_rx(struct sdes_media *m)
{
	std::lock_guard<std::mutex> lk(m->lock_rx);
	m->rx = (struct menc_srtp *)mem_deref(m->rx);
}

/* A new suite applies to both directions (RFC 4568): the send context of
 * the old one would make our packets unreadable, so it goes too. Our key
 * material stays: as offerer we already gave it to the peer. */
void change_suite(struct sdes_media *m, const struct menc_suite *suite)
{
	_info("srtp (%s-rx): cipher suite changed from %s to %s\n",
	      media_name(m), m->suite->name, suite->name);
	drop_rx(m);
	std::lock_guard<std::mutex> lk(m->lock_tx);
	m->tx = (struct menc_srtp *)mem_deref(m->tx);
}

/* "WSH=<digits>": the window size hint. */
bool is_wsh(const struct pl *word)
{
	static const char prefix[] = "WSH=";
	const size_t n = sizeof(prefix) - 1;
	if (word->l <= n || memcmp(word->p, prefix, n))
		return false;
	for (size_t i = n; i < word->l; i++)
		if (word->p[i] < '0' || word->p[i] > '9')
			return false;
	return true;
}

/* Session parameters that change how packets look (unencrypted or
 * unauthenticated SRTP, key derivation, FEC) can't be honoured; a window
 * size hint is harmless. */
bool sess_prms_supported(const struct pl *prms)
{
	struct pl rest = *prms;
	while (rest.l) {
		const char *sp = (const char *)memchr(rest.p, ' ', rest.l);
		const struct pl word = {rest.p,
					sp ? (size_t)(sp - rest.p) : rest.l};
		if (word.l && !is_wsh(&word))
			return false;
		rest.p += word.l + (sp ? 1 : 0);
		rest.l -= word.l + (sp ? 1 : 0);
	}
	return true;
}

/* The parts of a line that the SRTP stack can't follow: an MKI (also
 * written without a lifetime, "inline:key|1:4") and session parameters. */
bool crypto_supported(const struct sdes_crypto *c)
{
	const bool mki = pl_isset(&c->mki) ||
		(pl_isset(&c->lifetime) &&
		 memchr(c->lifetime.p, ':', c->lifetime.l));
	return !mki && sess_prms_supported(&c->sess_prms);
}

int install_keys(struct sdes_media *m)
{
	const size_t len = m->suite->keylen;
	int err;
	{
		std::lock_guard<std::mutex> lk(m->lock_tx);
		err = m->tx ? 0 : menc_srtp_alloc(&m->tx, m->suite->suite,
						  m->key_tx, len);
	}
	if (err) {
		_warning("srtp: srtp_alloc TX failed (%m)\n", err);
		return err;
	}
	{
		std::lock_guard<std::mutex> lk(m->lock_rx);
		err = m->rx ? 0 : menc_srtp_alloc(&m->rx, m->suite->suite,
						  m->key_rx, len);
	}
	if (err)
		_warning("srtp: srtp_alloc RX failed (%m)\n", err);
	return err;
}

void secure_event(struct sdes_media *m)
{
	if (!m->sess->eventh)
		return;

	char text[EVENT_TEXT_SIZE];
	if (re_snprintf(text, sizeof(text), "%s,%s", media_name(m),
			m->suite->name) < 0) {
		_warning("srtp: failed to print secure event arguments\n");
		return;
	}
	m->sess->eventh(MENC_EVENT_SECURE, text, m->strm, m->sess->arg);
}

enum crypto_result crypto_try(struct sdes_media *m, const char *val)
{
	struct sdes_crypto c;
	int err = sdes_decode_crypto(&c, val);
	if (err) {
		_info("srtp: %s: a=crypto not understood (%m)\n", media_name(m),
		      err);
		return CRYPTO_SKIPPED;
	}

	const struct menc_suite *suite = menc_suite_find(&c.suite);
	if (pl_strcmp(&c.key_method, "inline") || !suite ||
	    !crypto_supported(&c)) {
		_info("srtp: %s: a=crypto tag %u (%r %r) not supported\n",
		      media_name(m), c.tag, &c.suite, &c.key_method);
		return CRYPTO_SKIPPED;
	}

	uint8_t key[KEY_DECODE_SIZE];
	size_t len = sizeof(key);
	err = sdes_key_decode(&c.key_info, key, &len);
	if (err) {
		_info("srtp: %s: a=crypto tag %u: bad key (%m)\n", media_name(m),
		      c.tag, err);
		mem_secclean(key, sizeof(key));
		return CRYPTO_SKIPPED;
	}

	if (suite != m->suite && (m->rx || m->tx))
		change_suite(m, suite);
	m->suite = suite;

	enum crypto_result res = CRYPTO_KEYED;
	if (len != suite->keylen) {
		_warning("srtp: %s: %s: srtp keylen is %u (should be %zu)\n",
			 media_name(m), suite->name, (unsigned)len,
			 suite->keylen);
		res = CRYPTO_UNKEYED;
	}
	else {
		if (m->rx && mem_seccmp(m->key_rx, key, len)) {
			_info("srtp: %s: re-keying in progress\n", media_name(m));
			drop_rx(m);
		}
		memcpy(m->key_rx, key, len);
	}
	mem_secclean(key, sizeof(key));

	if (res == CRYPTO_KEYED && install_keys(m))
		return CRYPTO_SKIPPED;

	err = local_crypto(m, c.tag);
	if (err) {
		_warning("srtp: %s: could not answer a=crypto (%m)\n",
			 media_name(m), err);
		return CRYPTO_SKIPPED;
	}

	if (res == CRYPTO_KEYED) {
		m->active.store(true, std::memory_order_release);
		_info("srtp: %s: SRTP is Enabled (cryptosuite=%s)\n",
		      media_name(m), suite->name);
		secure_event(m);
	}
	return res;
}

struct crypto_walk {
	struct sdes_media *m;
	enum crypto_result res;
	bool seen;
};

bool crypto_handler(const char *name, const char *value, void *arg)
{
	struct crypto_walk *w = (struct crypto_walk *)arg;
	w->seen = true;
	w->res = crypto_try(w->m, value ? value : "");
	return w->res != CRYPTO_SKIPPED;
}

int hook(struct udp_helper **uhp, struct udp_sock *us, struct sdes_media *m)
{
	return udp_register_helper(uhp, us, HOOK_LAYER, send_handler,
				   recv_handler, m);
}

int media_alloc(struct sdes_media **mp, struct sdes_sess *sess,
		struct udp_sock *rtpsock, struct udp_sock *rtcpsock,
		struct sdp_media *sdpm, struct stream *strm)
{
	struct sdes_media *m = mem_new<struct sdes_media>(media_destructor);
	if (!m)
		return ENOMEM;
	m->rx_unready.what = "dropped: srtp_rx not ready";

	m->sess = (struct sdes_sess *)mem_ref(sess);
	m->sdpm = (struct sdp_media *)mem_ref(sdpm);
	m->strm = strm;
	menc_report_init(&m->report, sess->errorh, sess->arg);
	const struct pl name = PL(default_suite);
	m->suite = menc_suite_find(&name);

	int err = 0;
	m->optional = !str_casecmp(sdp_media_proto(sdpm), sdp_proto_rtpavp);
	if (m->optional)
		err = sdp_media_set_alt_protos(sdpm, 4, "RTP/AVP", "RTP/AVPF",
					       "RTP/SAVP", "RTP/SAVPF");
	if (!err && RAND_bytes(m->key_tx, sizeof(m->key_tx)) != 1)
		err = EIO;
	if (!err && rtpsock) {
		m->rtpsock = (struct udp_sock *)mem_ref(rtpsock);
		err = hook(&m->uh_rtp, rtpsock, m);
	}
	if (!err && rtcpsock && rtcpsock != rtpsock) {
		m->rtcpsock = (struct udp_sock *)mem_ref(rtcpsock);
		err = hook(&m->uh_rtcp, rtcpsock, m);
	}
	if (err) {
		mem_deref(m);
		return err;
	}
	*mp = m;
	return 0;
}

/* After a remote SDP with media: on an optional line a peer without
 * usable keys gets plain RTP; on a mandatory one a peer that wants SRTP
 * but whose keys are unusable, or that sends none, is a failure; a peer
 * that drops the keys of a secure stream always is. */
int check_remote(struct sdes_media *m, const struct crypto_walk *w)
{
	if (w->res == CRYPTO_KEYED) {
		m->required.store(true, std::memory_order_release);
		return 0;
	}

	const char *proto = sdp_media_proto(m->sdpm);
	const bool required = m->active.load() ||
		(!m->optional && (w->seen || (proto && strstr(proto, "SAVP"))));
	m->required.store(required, std::memory_order_release);
	if (!required) {
		if (w->seen)
			_warning("srtp: %s: the peer's keys are not usable, "
				 "plain RTP\n", media_name(m));
		return 0;
	}

	_warning("srtp: %s: SRTP is required but the peer's keys are not"
		 " usable\n", media_name(m));
	menc_report_error(&m->report, EPROTO);
	return EPROTO;
}

int sdes_session_handler(struct menc_sess **sessp, struct sdp_session *sdp,
		 bool offerer, menc_event_h *eventh, menc_error_h *errorh,
		 void *arg)
{
	if (!sessp)
		return EINVAL;

	struct sdes_sess *s = (struct sdes_sess *)mem_zalloc(sizeof(*s),
							     nullptr);
	if (!s)
		return ENOMEM;
	s->eventh = eventh;
	s->errorh = errorh;
	s->arg = arg;
	*sessp = (struct menc_sess *)s;
	return 0;
}

int sdes_media_handler(struct menc_media **mp, struct menc_sess *sess,
	       struct rtp_sock *rtp, struct udp_sock *rtpsock,
	       struct udp_sock *rtcpsock, const struct sa *raddr_rtp,
	       const struct sa *raddr_rtcp, struct sdp_media *sdpm,
	       struct stream *strm)
{
	if (!mp || !sess || !sdpm)
		return EINVAL;

	if (!*mp) {
		struct sdes_media *nm = nullptr;
		const int err = media_alloc(&nm, sess_of(sess), rtpsock,
					    rtcpsock, sdpm, strm);
		if (err)
			return err;
		*mp = (struct menc_media *)nm;
	}
	struct sdes_media *m = (struct sdes_media *)*mp;

	const bool remote = sdp_media_rport(sdpm) != 0;

	struct crypto_walk w = {m, CRYPTO_SKIPPED, false};
	(void)sdp_media_rattr_apply(sdpm, "crypto", crypto_handler, &w);
	if (w.seen && w.res == CRYPTO_SKIPPED)
		_warning("srtp: no valid a=crypto attribute from remote peer\n");
	if (w.res == CRYPTO_SKIPPED) {
		const int err = local_crypto(m, LOCAL_TAG);
		if (err)
			return err;
	}

	if (!remote)
		return 0;
	const int err = check_remote(m, &w);
	m->rsdp.store(true, std::memory_order_release);
	return err;
}

struct menc menc_srtp = {
	.le = LE_INIT, .id = "srtp", .sdp_proto = "RTP/AVP",
	.wait_secure = false, .sessh = sdes_session_handler, .mediah = sdes_media_handler,
	.updateh = nullptr,
};
struct menc menc_srtp_mand = {
	.le = LE_INIT, .id = "srtp-mand", .sdp_proto = "RTP/SAVP",
	.wait_secure = false, .sessh = sdes_session_handler, .mediah = sdes_media_handler,
	.updateh = nullptr,
};
struct menc menc_srtp_mandf = {
	.le = LE_INIT, .id = "srtp-mandf", .sdp_proto = "RTP/SAVPF",
	.wait_secure = false, .sessh = sdes_session_handler, .mediah = sdes_media_handler,
	.updateh = nullptr,
};

int sdes_init(void)
{
	menc_register(svua_mencl(), &menc_srtp);
	menc_register(svua_mencl(), &menc_srtp_mand);
	menc_register(svua_mencl(), &menc_srtp_mandf);
	return 0;
}

int sdes_close(void)
{
	menc_unregister(&menc_srtp_mandf);
	menc_unregister(&menc_srtp_mand);
	menc_unregister(&menc_srtp);
	return 0;
}

} // namespace

const struct mod_export exports_srtp = {
	"srtp", "menc", sdes_init, sdes_close,
};
