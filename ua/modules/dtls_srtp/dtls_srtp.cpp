// DTLS-SRTP media encryption ("dtls_srtp"): keys from a DTLS handshake on
// the media sockets, the peer authenticated by the SDP "fingerprint".
// One DTLS context with a self-signed elliptic-curve certificate serves
// the whole process.
#include "conf.h"
#include "dtls_srtp.h"
#include "log.h"
#include "module.h"
#include "sdp.h"
#include "svua.h"

#include <cstring>

namespace {

// Sets up one DTLS context at module start, hands a reference to each session and converts
// certificate fingerprints to and from SDP text. A session writes the first "setup" and
// "fingerprint" attributes; the media code later replaces the role once the peer's is known. The
// context must be complete before the method is registered, and sessions can't be created while it
// is null.
enum {
	CURVE_SIZE = 64,
	SHA256_SIZE = 32,
	// Two digits and a colon per byte, less the last colon: 32 * 3 - 1 = 95 characters.
	FINGERPRINT_TEXT_LEN = SHA256_SIZE * 3 - 1,
};

const char default_curve[] = "prime256v1";
const char cert_name[] = "dtls@svua";
const char profiles[] = "SRTP_AES128_CM_SHA1_80:SRTP_AES128_CM_SHA1_32:"
			"SRTP_AEAD_AES_128_GCM:SRTP_AEAD_AES_256_GCM";

// The module's own reference. Sessions hold theirs, so the context outlives dtls_srtp_close while
// a call still uses it.
struct tls *dtls_ctx;

void sess_destructor(void *arg)
{
	struct dtls_sess *s = (struct dtls_sess *)arg;
	mem_deref(s->sdp);
	mem_deref(s->tls);
}

int dtls_srtp_session(struct menc_sess **sessp, struct sdp_session *sdp,
		      bool offerer, menc_event_h *eventh,
		      menc_error_h *errorh, void *arg)
{
	if (!sessp || !sdp)
		return EINVAL;
	if (!dtls_ctx)
		return EINVAL;

	struct dtls_sess *s = (struct dtls_sess *)mem_zalloc(sizeof(*s),
							     sess_destructor);
	if (!s)
		return ENOMEM;
	s->sdp = (struct sdp_session *)mem_ref(sdp);
	s->tls = (struct tls *)mem_ref(dtls_ctx);
	s->offerer = offerer;
	s->eventh = eventh;
	s->errorh = errorh;
	s->arg = arg;

	// An offerer leaves the choice of role to the peer with "actpass"; an answerer begins as the
	// client, and setup_apply corrects that if the peer turns out to be "active".
	int err = sdp_session_set_lattr(sdp, true, "setup",
					offerer ? "actpass" : "active");
	err |= sdp_session_set_lattr(sdp, true, "fingerprint", "SHA-256 %H",
				     dtls_print_sha256_fingerprint, s->tls);
	if (err) {
		mem_deref(s);
		return err;
	}
	*sessp = (struct menc_sess *)s;
	return 0;
}

struct menc menc_dtls_srtp = {
	.le = LE_INIT, .id = "dtls_srtp", .sdp_proto = "UDP/TLS/RTP/SAVPF",
	.wait_secure = true, .sessh = dtls_srtp_session,
	.mediah = dtls_srtp_media, .updateh = nullptr,
};

int curve_get(char *curve, size_t size)
{
	const struct conf *conf = conf_cur();
	const int err = conf ? conf_get_str(conf, "dtls_srtp_use_ec", curve,
					    size) : ENOENT;
	// A missing configuration, a missing key and an empty value all select the default curve. The
	// !err test keeps the buffer from being read after a failed look-up; other errors go back and
	// stop the module's start.
	if (err == ENOENT || (!err && !curve[0])) {
		str_ncpy(curve, default_curve, size);
		return 0;
	}
	return err;
}

int dtls_srtp_start(void)
{
	char curve[CURVE_SIZE];
	int err = curve_get(curve, sizeof(curve));
	if (err) {
		_warning("dtls_srtp: dtls_srtp_use_ec: %m\n", err);
		return err;
	}

	err = tls_alloc(&dtls_ctx, TLS_METHOD_DTLS, nullptr, nullptr);
	if (err) {
		_warning("dtls_srtp: failed to create DTLS context (%m)\n", err);
		return err;
	}

	_info("dtls_srtp: use %s for elliptic curve cryptography\n", curve);
	err = tls_set_selfsigned_ec(dtls_ctx, cert_name, curve);
	if (err) {
		_warning("dtls_srtp: failed to self-sign ec-certificate (%m)\n",
			 err);
		return err;
	}

	// Self-signed peers have no chain to check, so any certificate passes here and
	// verify_fingerprint decides after the handshake.
	err = tls_set_verify_client_trust_all(dtls_ctx);
	if (err)
		return err;

	err = tls_set_srtp(dtls_ctx, profiles);
	if (err) {
		_warning("dtls_srtp: failed to enable SRTP profile (%m)\n", err);
		return err;
	}

	// Registered last, so the method can't be found with a context that is only partly set up.
	menc_register(svua_mencl(), &menc_dtls_srtp);
	_debug("DTLS-SRTP ready with profiles %s\n", profiles);
	return 0;
}

int dtls_srtp_init(void)
{
	const int err = dtls_srtp_start();
	// Start may fail with the context already allocated. Releasing it here covers each of its
	// error returns, and the null pointer makes later sessions fail with EINVAL.
	if (err)
		dtls_ctx = (struct tls *)mem_deref(dtls_ctx);
	return err;
}

int dtls_srtp_close(void)
{
	menc_unregister(&menc_dtls_srtp);
	dtls_ctx = (struct tls *)mem_deref(dtls_ctx);
	return 0;
}

bool is_hex(char c)
{
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
	       (c >= 'A' && c <= 'F');
}

} // namespace

struct tls *dtls_srtp_tls(void)
{
	return dtls_ctx;
}

// Has the signature of a %H print handler, which is how the SDP attributes use it. The separator
// precedes each byte but the first: 0xAB, 0x05 prints as "AB:05".
int dtls_print_sha256_fingerprint(struct re_printf *pf,
				  const struct tls *tls)
{
	if (!tls)
		return EINVAL;

	uint8_t md[SHA256_SIZE];
	int err = tls_fingerprint(tls, TLS_FINGERPRINT_SHA256, md, sizeof(md));
	for (size_t i = 0; !err && i < sizeof(md); i++)
		err = re_hprintf(pf, "%s%02X", i ? ":" : "", md[i]);
	return err;
}

int dtls_fingerprint_decode(const char *value, struct pl *hash,
			    uint8_t md[32])
{
	if (!value || !hash || !md)
		return EINVAL;

	// This first pass passes no digest buffer and only finds the hash name, so another hash is
	// told apart as EPROTO before its digest is decoded.
	int err = sdp_fingerprint_decode(value, hash, nullptr, nullptr);
	if (err)
		return err;
	/* The matcher finds the pattern anywhere in the value. */
	if (hash->p != value)
		return EBADMSG;
	if (pl_strcasecmp(hash, "sha-256"))
		return EPROTO;

	// In: the room in md. Out: the number of bytes decoded, checked below.
	size_t len = SHA256_SIZE;
	err = sdp_fingerprint_decode(value, hash, md, &len);
	if (err)
		return err;

	/* The decoder reads every third character and needs no colons: the
	 * digest text must be exactly "XX:XX:...:XX" and end the value. */
	const char *fp = hash->p + hash->l + 1;
	// For "sha-256 AB:..." the name has 7 characters, so the digest text starts at offset 8. The
	// exact length also keeps the loop below inside the string.
	if (strlen(fp) != FINGERPRINT_TEXT_LEN || len != SHA256_SIZE)
		return EBADMSG;
	for (size_t i = 0; i < FINGERPRINT_TEXT_LEN; i++) {
		// Indexes 2, 5, up to 92 must be colons; the last one, 94, is a digit again.
		const bool ok = (i % 3 == 2) ? fp[i] == ':' : is_hex(fp[i]);
		if (!ok)
			return EBADMSG;
	}
	return 0;
}

const struct mod_export exports_dtls_srtp = {
	"dtls_srtp", "menc", dtls_srtp_init, dtls_srtp_close,
};
