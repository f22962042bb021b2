// The media-encryption registry: the modules "srtp", "srtp-mand",
// "srtp-mandf" (SDES-SRTP) and "dtls_srtp" (DTLS-SRTP) register their
// records here; an account names one, each call creates its session and
// each media stream its per-stream state.
#pragma once

#include "compat.h"

struct menc_sess;
struct menc_media;
struct stream;

enum menc_event {
	MENC_EVENT_SECURE = 0,
	MENC_EVENT_VERIFY_REQUEST,
	MENC_EVENT_PEER_VERIFIED,
};

/* The call's handlers. prm names the media and what became secure:
 * "audio,AES_CM_128_HMAC_SHA1_80" (SDES) or "audio,RTP" / "audio,RTCP"
 * (DTLS-SRTP, one event per component). */
typedef void (menc_event_h)(enum menc_event event, const char *prm,
			    struct stream *strm, void *arg);
/* A failure that leaves the media unprotected: the call ends. Always
 * called from a main-loop callback of its own, never from inside a
 * stream or module operation, so the call may release everything. */
typedef void (menc_error_h)(int err, void *arg);

/* A call's session (a reference-counted object owned by the call). */
typedef int  (menc_sess_h)(struct menc_sess **sessp,
			   struct sdp_session *sdp, bool offerer,
			   menc_event_h *eventh, menc_error_h *errorh,
			   void *arg);
/* A stream's state: created on the first call (*mp empty), updated on
 * every later one (after each remote SDP). rtcpsock is NULL and
 * raddr_rtcp NULL when RTCP is multiplexed on the RTP socket. */
typedef int  (menc_media_h)(struct menc_media **mp, struct menc_sess *sess,
			    struct rtp_sock *rtp, struct udp_sock *rtpsock,
			    struct udp_sock *rtcpsock,
			    const struct sa *raddr_rtp,
			    const struct sa *raddr_rtcp,
			    struct sdp_media *sdpm, struct stream *strm);
typedef int  (menc_update_h)(struct menc_sess *sess);

struct menc {
	struct le le;
	const char *id;
	const char *sdp_proto;    /* transport protocol of the media line */
	bool wait_secure;         /* a stream may not send before "Secure" */
	menc_sess_h *sessh;
	menc_media_h *mediah;
	menc_update_h *updateh;
};

/* A stream's failure as the modules tell it: to the call's error
 * handler, once, on a main-loop turn of its own. */
struct menc_report {
	struct tmr tmr;
	menc_error_h *errorh;
	void *arg;
	int err;
	bool reported;
};

void menc_report_init(struct menc_report *r, menc_error_h *errorh,
		      void *arg);
/* Only the first failure is told; none without a handler. */
void menc_report_error(struct menc_report *r, int err);
void menc_report_cancel(struct menc_report *r);

void menc_register(struct list *mencl, struct menc *menc);
void menc_unregister(struct menc *menc);
/* The first module of that id, compared without regard to case. */
const struct menc *menc_find(const struct list *mencl, const char *id);
const char *menc_event_name(enum menc_event event);
