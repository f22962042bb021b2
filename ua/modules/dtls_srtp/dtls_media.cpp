// DTLS-SRTP per stream: roles from the remote "setup", the handshake of
// each component, the fingerprint check and the SRTP keys it exports.
#include "dtls_srtp.h"
#include "log.h"
#include "sdp.h"
#include "stream.h"

#include <cstring>

namespace {

// Runs the DTLS handshake of a stream's components and turns its result into SRTP contexts.
// Signalling comes in through dtls_srtp_media, which creates the stream state on the first call
// and then applies the remote SDP; that fixes the role and starts a listener per component, plus a
// connection when we are the client. From there the DTLS callbacks take over: the established
// handler checks the peer's certificate against the SDP, installs the keys and only then sends the
// secure event. Failures in callbacks have no caller to return to, so they go through the media's
// report.
enum {
	DTLS_HTSIZE = 2,
	DTLS_LAYER = 20,
	SHA256_SIZE = 32,
	EVENT_TEXT_SIZE = 32,
};

const char *comp_name(const struct dtls_comp *c)
{
	return c->is_rtp ? "RTP" : "RTCP";
}

const char *rattr(const struct dtls_media *m, const char *name)
{
	return sdp_media_session_rattr(m->sdpm, m->sess->sdp, name);
}

void media_destructor(void *arg)
{
	struct dtls_media *m = (struct dtls_media *)arg;

	// Cancelled before anything is released, so that a report still pending can't reach a session
	// that is going away.
	menc_report_cancel(&m->report);
	for (struct dtls_comp &c : m->comp) {
		/* Connection and listener before the socket that carries
		 * them; the hooks likewise. */
		mem_deref(c.tc);
		mem_deref(c.sock);
		mem_deref(c.uh);
		mem_deref(c.tx);
		mem_deref(c.rx);
		mem_deref(c.us);
	}
	mem_deref(m->sdpm);
	mem_deref(m->sess);
	mem_destruct(m);
}

// Compares the digest announced in the SDP with that of the certificate the peer used in the
// handshake. Returns 0 only when all 32 bytes agree: a missing attribute gives ENOENT, a differing
// digest EPIPE, and decoding errors are passed on.
int verify_fingerprint(const struct dtls_comp *c)
{
	const struct dtls_media *m = c->media;
	const char *fp = rattr(m, "fingerprint");
	struct pl hash = PL_INIT;
	uint8_t md_sdp[SHA256_SIZE], md_dtls[SHA256_SIZE];

	int err = fp ? dtls_fingerprint_decode(fp, &hash, md_sdp) : ENOENT;
	if (err) {
		_warning("dtls_srtp: unknown fingerprint '%s'\n", fp ? fp : "");
		return err;
	}

	err = tls_peer_fingerprint(c->tc, TLS_FINGERPRINT_SHA256, md_dtls,
				   sizeof(md_dtls));
	if (err) {
		_warning("dtls_srtp: could not get DTLS fingerprint (%m)\n", err);
		return err;
	}

	if (mem_seccmp(md_sdp, md_dtls, sizeof(md_sdp))) {
		_warning("dtls_srtp: %r fingerprint mismatch\n", &hash);
		_info("SDP:  %w\n", md_sdp, sizeof(md_sdp));
		_info("DTLS: %w\n", md_dtls, sizeof(md_dtls));
		return EPIPE;
	}

	_info("dtls_srtp: verified %r fingerprint OK\n", &hash);
	return 0;
}

// The event text is media name and component, for example "audio,RTCP", so a stream with two
// components sends one event for each. Without an event handler nothing is formatted.
void secure_event(struct dtls_comp *c)
{
	struct dtls_media *m = c->media;
	if (!m->sess->eventh)
		return;

	char text[EVENT_TEXT_SIZE];
	if (re_snprintf(text, sizeof(text), "%s,%s", dtls_srtp_media_name(m),
			comp_name(c)) < 0) {
		_warning("dtls_srtp: failed to print secure event arguments\n");
		return;
	}
	m->sess->eventh(MENC_EVENT_SECURE, text, m->strm, m->sess->arg);
}

/* Both sides' SRTP keys from the handshake; our send key is the client's
 * when we are the client. */
int keys_install(struct dtls_comp *c, enum srtp_suite suite,
		 const uint8_t *cli, const uint8_t *srv)
{
	// A suite without an entry gives a key length of 0, which is left to the SRTP allocation to
	// judge.
	const struct menc_suite *ms = menc_suite_of(suite);
	const size_t len = ms ? ms->keylen : 0;
	const bool active = c->media->active;

	int err = srtp_stream_add(&c->tx, suite, active ? cli : srv, len,
				  true);
	if (!err)
		err = srtp_stream_add(&c->rx, suite, active ? srv : cli, len,
				      false);
	if (err)
		return err;

	// Comes last because it opens the packet hooks, which use both contexts from then on;
	// srtp_install refuses while either is missing.
	err = srtp_install(c);
	if (err)
		_warning("dtls_srtp: srtp_install: %m\n", err);
	return err;
}

// Runs when a component's handshake has finished, for client and server alike. The order matters:
// identity first, then key export, then installation, then the event, so "secure" is never
// announced for a component whose hooks still drop packets.
void estab_handler(void *arg)
{
	struct dtls_comp *c = (struct dtls_comp *)arg;
	struct dtls_media *m = c->media;

	_debug("dtls_srtp: established: cipher=%s\n", tls_cipher_name(c->tc));

	// The DTLS context accepts any certificate, so this comparison is what ties the connection to
	// the peer from the signalling. It must stay ahead of the key export.
	if (verify_fingerprint(c)) {
		_warning("dtls_srtp: could not verify remote fingerprint\n");
		menc_report_error(&m->report, EPIPE);
		return;
	}

	enum srtp_suite suite;
	uint8_t cli[MENC_KEY_MAX], srv[MENC_KEY_MAX];
	int err = tls_srtp_keyinfo(c->tc, &suite, cli, sizeof(cli), srv,
				   sizeof(srv));
	if (err) {
		_warning("dtls_srtp: could not get SRTP keyinfo (%m)\n", err);
		menc_report_error(&m->report, err);
		return;
	}

	// Set before the keys are installed: if that fails, the error is reported below and a later
	// close doesn't report the component a second time.
	c->established = true;
	_info("dtls_srtp: ---> DTLS-SRTP complete (%s/%s) Profile=%s\n",
	      dtls_srtp_media_name(m), comp_name(c), srtp_suite_name(suite));

	err = keys_install(c, suite, cli, srv);
	// The local key copies are wiped before the result is looked at, so the failure path clears
	// them too.
	mem_secclean(cli, sizeof(cli));
	mem_secclean(srv, sizeof(srv));
	if (err) {
		menc_report_error(&m->report, err);
		return;
	}

	secure_event(c);
}

void dtls_recv_handler(struct mbuf *mb, void *arg)
{
	/* No application data is expected on a DTLS-SRTP association. */
}

void close_handler(int err, void *arg)
{
	struct dtls_comp *c = (struct dtls_comp *)arg;

	_info("dtls_srtp: dtls-connection closed (%m)\n", err);
	// mem_deref returns NULL, so the component no longer points at the closed connection and
	// conn_handler sees it as free.
	c->tc = (struct tls_conn *)mem_deref(c->tc);

	/* A handshake that ended before its keys: a close without an error
	 * is still a failure. */
	if (!c->established)
		menc_report_error(&c->media->report, err ? err : ECONNRESET);
}

// Server side of the handshake, called by the listener. A connect is ignored while we are the
// client, and a second one is never accepted while the component still has a connection; whether
// that second one also ends the call depends on whether the first handshake was completed.
void conn_handler(const struct sa *peer, void *arg)
{
	struct dtls_comp *c = (struct dtls_comp *)arg;
	struct dtls_media *m = c->media;

	_info("dtls_srtp: %s: incoming DTLS connect from %J\n", comp_name(c),
	      peer);

	if (m->active) {
		_warning("dtls_srtp: conn_handler: role is active\n");
		return;
	}

	if (c->tc) {
		_warning("dtls_srtp: '%s' dtls already accepted (peer = %J)\n",
			 comp_name(c), dtls_peer(c->tc));
		/* Once keyed, an unauthenticated packet must not end the
		 * call. */
		if (!c->established)
			menc_report_error(&m->report, EPROTO);
		return;
	}

	const int err = dtls_accept(&c->tc, m->sess->tls, c->sock,
				    estab_handler, dtls_recv_handler,
				    close_handler, c);
	if (err) {
		_warning("dtls_srtp: dtls_accept failed (%m)\n", err);
		menc_report_error(&m->report, err);
	}
}

int comp_start(struct dtls_comp *c, const struct sa *raddr)
{
	struct dtls_media *m = c->media;

	_debug("dtls_srtp: component start: %s [raddr=%J]\n", comp_name(c),
	       raddr);

	// Makes repeated starts harmless: a component without a socket of its own, already keyed or
	// already listening is left as it is and counts as success.
	if (!c->us || c->established || c->sock)
		return 0;

	// The client needs this socket as well, since dtls_connect below sends through it.
	int err = dtls_listen(&c->sock, nullptr, c->us, DTLS_HTSIZE,
			      DTLS_LAYER, conn_handler, c);
	if (err) {
		_warning("dtls_srtp: dtls_listen failed (%m)\n", err);
		return err;
	}

	// The server stops at the listener and waits for conn_handler. The client connects at once,
	// provided the remote address has both host and port.
	if (raddr && sa_isset(raddr, SA_ALL) && m->active && !c->tc) {
		_info("dtls_srtp: '%s,%s' dtls connect to %J\n",
		      dtls_srtp_media_name(m), comp_name(c), raddr);
		err = dtls_connect(&c->tc, m->sess->tls, c->sock, raddr,
				   estab_handler, dtls_recv_handler,
				   close_handler, c);
		if (err)
			_warning("dtls_srtp: dtls_connect() failed (%m)\n", err);
	}
	return err;
}

int media_alloc(struct dtls_media **mp, struct dtls_sess *sess,
		struct udp_sock *rtpsock, struct udp_sock *rtcpsock,
		struct sdp_media *sdpm, struct stream *strm)
{
	struct dtls_media *m = mem_new<struct dtls_media>(media_destructor);
	if (!m)
		return ENOMEM;

	m->sess = (struct dtls_sess *)mem_ref(sess);
	m->sdpm = (struct sdp_media *)mem_ref(sdpm);
	// Kept without a reference, unlike the session and the SDP media: the stream has to outlive
	// this object.
	m->strm = strm;
	menc_report_init(&m->report, sess->errorh, sess->arg);

	// With RTCP on the RTP socket the second component gets no socket. It is then neither hooked
	// nor started, and the shared socket isn't hooked twice.
	struct udp_sock *socks[2] = {
		rtpsock, rtcpsock != rtpsock ? rtcpsock : nullptr};
	int err = 0;
	for (size_t i = 0; i < 2 && !err; i++) {
		struct dtls_comp *c = &m->comp[i];
		c->media = m;
		c->is_rtp = i == 0;
		c->us = (struct udp_sock *)mem_ref(socks[i]);
		if (c->us)
			err = srtp_hook(c);
	}
	if (!err)
		err = sdp_media_set_alt_protos(sdpm, 4, "RTP/SAVP", "RTP/SAVPF",
					       "UDP/TLS/RTP/SAVP",
					       "UDP/TLS/RTP/SAVPF");
	if (err) {
		// The destructor copes with a half-built object: components not reached yet hold null
		// pointers.
		mem_deref(m);
		return err;
	}
	*mp = m;
	return 0;
}

/* The roles: we are the client unless the peer said it is one; the
 * answer names the other role, so an offer of "active" is answered
 * "passive" (RFC 5763). */
int setup_apply(struct dtls_media *m, const char *setup)
{
	if (str_casecmp(setup, "active") && str_casecmp(setup, "passive") &&
	    str_casecmp(setup, "actpass")) {
		_warning("dtls_srtp: unsupported setup '%s'\n", setup);
		return EPROTO;
	}
	// The role is frozen once DTLS has started. A later offer with another valid setup value
	// changes neither the flag nor our local attribute.
	if (m->started)
		return 0;

	// str_casecmp is 0 on a match: "actpass" and "passive" make us "active", while "active" makes
	// us "passive".
	m->active = str_casecmp(setup, "active") != 0;
	return sdp_session_set_lattr(m->sess->sdp, true, "setup",
				     m->active ? "active" : "passive");
}

int media_start(struct dtls_media *m, const struct sa *raddr_rtp,
		const struct sa *raddr_rtcp)
{
	_info("dtls_srtp: media=%s -- start DTLS %s\n",
	      dtls_srtp_media_name(m), m->active ? "client" : "server");

	int err = comp_start(&m->comp[0], raddr_rtp);
	if (!err && !m->mux)
		err = comp_start(&m->comp[1], raddr_rtcp);
	// Set only when the needed components have all started. If RTCP fails after RTP was started, a
	// later call passes over RTP, which already has its listener, and tries RTCP again.
	if (!err)
		m->started = true;
	return err;
}

// Applies the remote SDP on each call, first or later. The order is fingerprint, role, start, and
// the first error ends it. Without media the attributes are still processed, but no handshake
// starts and missing ones are accepted.
int media_update(struct dtls_media *m, const struct sa *raddr_rtp,
		 const struct sa *raddr_rtcp)
{
	/* The fingerprint first: nothing starts with one we can't use. */
	const char *fp = rattr(m, "fingerprint");
	if (fp) {
		struct pl hash = PL_INIT;
		uint8_t md[SHA256_SIZE];
		int err = dtls_fingerprint_decode(fp, &hash, md);
		if (err == EPROTO)
			_info("dtls_srtp: unsupported fingerprint hash `%r'\n",
			      &hash);
		else if (err)
			_warning("dtls_srtp: bad fingerprint (%m)\n", err);
		if (!err)
			err = sdp_media_set_lattr(m->sdpm, true, "fingerprint",
						  "SHA-256 %H",
						  dtls_print_sha256_fingerprint,
						  m->sess->tls);
		if (err)
			return err;
	}

	const bool media = sdp_media_has_media(m->sdpm);
	const char *setup = rattr(m, "setup");
	if (setup) {
		int err = setup_apply(m, setup);
		if (!err && !m->started && media)
			err = media_start(m, raddr_rtp, raddr_rtcp);
		if (err)
			return err;
	}

	/* A peer without both attributes would leave the stream waiting
	 * for a handshake that never comes. */
	if (media && (!fp || !setup)) {
		_warning("dtls_srtp: %s: remote SDP without %s\n",
			 dtls_srtp_media_name(m), fp ? "setup" : "fingerprint");
		return EPROTO;
	}
	return 0;
}

} // namespace

// The stream's own name wins; the SDP media name stands in when it has none.
const char *dtls_srtp_media_name(const struct dtls_media *m)
{
	const char *name = stream_name(m->strm);
	return name ? name : sdp_media_name(m->sdpm);
}

int dtls_srtp_media(struct menc_media **mp, struct menc_sess *sess,
		    struct rtp_sock *rtp, struct udp_sock *rtpsock,
		    struct udp_sock *rtcpsock, const struct sa *raddr_rtp,
		    const struct sa *raddr_rtcp, struct sdp_media *sdpm,
		    struct stream *strm)
{
	if (!mp || !sess || !sdpm)
		return EINVAL;

	// Later calls for the same stream reuse the object, so its role, connections and keys survive
	// an SDP update. The sockets are taken over here only, on the first call.
	if (!*mp) {
		struct dtls_media *nm = nullptr;
		const int err = media_alloc(&nm, (struct dtls_sess *)sess,
					    rtpsock, rtcpsock, sdpm, strm);
		if (err)
			return err;
		*mp = (struct menc_media *)nm;
	}
	struct dtls_media *m = (struct dtls_media *)*mp;

	m->mux = !rtcpsock || rtcpsock == rtpsock;

	// An error is both reported and returned. The object stays in *mp even then, and the caller
	// still has to release it.
	const int err = media_update(m, raddr_rtp, raddr_rtcp);
	if (err)
		menc_report_error(&m->report, err);
	return err;
}
