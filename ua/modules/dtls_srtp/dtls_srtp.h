// DTLS-SRTP: what the module's files share. The module's DTLS context,
// the call's session, and per stream one component for RTP and one for
// RTCP, each with its own handshake and SRTP contexts.
#pragma once

#include "compat.h"
#include "menc.h"
#include "menc_srtp.h"

#include <atomic>

struct dtls_media;

struct dtls_sess {
	struct sdp_session *sdp;     /* referenced */
	struct tls *tls;             /* the module's context, referenced */
	bool offerer;
	menc_event_h *eventh;
	menc_error_h *errorh;
	void *arg;
};

struct dtls_comp {
	struct dtls_media *media;
	struct dtls_sock *sock;      /* listener */
	struct tls_conn *tc;
	struct menc_srtp *tx;
	struct menc_srtp *rx;
	struct udp_helper *uh;
	struct udp_sock *us;         /* referenced */
	std::atomic<bool> installed; /* the hooks protect; else drop */
	bool established;
	bool is_rtp;
};

struct dtls_media {
	struct dtls_comp comp[2];    /* RTP, RTCP */
	struct dtls_sess *sess;      /* referenced */
	struct sdp_media *sdpm;      /* referenced */
	struct stream *strm;
	bool started;
	bool active;                 /* we are the DTLS client */
	bool mux;                    /* RTCP on the RTP socket */
	struct menc_report report;
};

/* The module's DTLS context (NULL while the module is not started). */
struct tls *dtls_srtp_tls(void);

/* "AB:CD:..." of the context's certificate (SHA-256, upper case). */
int dtls_print_sha256_fingerprint(struct re_printf *pf,
				  const struct tls *tls);

/* Decodes a remote "fingerprint" value into a SHA-256 digest: the
 * matcher's error when it does not parse, EPROTO for another hash,
 * EOVERFLOW for a longer digest, EBADMSG unless it is exactly 32
 * colon-separated hexadecimal pairs. */
int dtls_fingerprint_decode(const char *value, struct pl *hash,
			    uint8_t md[32]);

int  dtls_srtp_media(struct menc_media **mp, struct menc_sess *sess,
		     struct rtp_sock *rtp, struct udp_sock *rtpsock,
		     struct udp_sock *rtcpsock, const struct sa *raddr_rtp,
		     const struct sa *raddr_rtcp, struct sdp_media *sdpm,
		     struct stream *strm);
const char *dtls_srtp_media_name(const struct dtls_media *m);

/* The packet hooks of a component, registered before its handshake:
 * until srtp_install they drop RTP and RTCP in both directions. */
int  srtp_hook(struct dtls_comp *comp);
int  srtp_stream_add(struct menc_srtp **sp, enum srtp_suite suite,
		     const uint8_t *key, size_t len, bool tx);
/* Switches the hooks to protection with the component's contexts. */
int  srtp_install(struct dtls_comp *comp);
