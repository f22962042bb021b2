// The call's record, shared by its source files: the session (call.cpp),
// its media (call_media.cpp), the check of the offers it gets
// (call_offer.cpp) and its transfers and in-dialog requests
// (call_transfer.cpp).
#pragma once

#include "call.h"
#include "compat_sipdialog.h"
#include "compat_sipsess.h"

enum {
	/* An INVITE transaction's time-out (64 x T1). */
	INVITE_TIMEOUT_MS = 32000,
	/* The text of a call event, its end included: a longer one is cut. */
	CALL_EVENT_TEXT_SIZE = 256,
};

struct call {
	struct le le;                /* in the owner's call list */
	const struct config *cfg;
	struct ua *ua;
	struct account *acc;         /* referenced */
	struct sipsess *sess;
	struct sdp_session *sdp;
	struct sipsess_forks forks;  /* dialogs of the INVITE's other forks,
					being ended */
	struct sipsub *sub;          /* our REFER's subscription */
	struct refer_notify *rnot;   /* the REFER this call serves: its
					NOTIFY side, shared by the call
					that took it and the call made
					for it */
	struct call *xcall;          /* partner of a transfer */
	bool referred;               /* placed for the peer's REFER */
	/* The peer's REFERs that this call took lately: a few in a row,
	 * then one per period (call_transfer.cpp). */
	uint32_t refers_taken;
	uint64_t refers_since;       /* mono ms: start of the period */
	struct list streaml;
	struct audio *audio;
	struct menc_sess *mencs;     /* the line's media encryption */
	enum call_state state;
	char *local_uri;
	char *local_name;
	char *peer_uri;
	char *focus_uri;
	char *peer_name;
	char *id;
	char *replaces;
	/* The dialog's tags as its messages carry them: libre 1.1.0 has no
	 * getters for them. */
	char *ltag;
	char *rtag;
	struct tmr tmr_inv;
	struct tmr tmr_dtmf;
	struct tmr tmr_reinv;
	struct tmr tmr_reinv_guard;
	struct tmr tmr_defer;
	/* Before our re-INVITE refused with 491 goes again. */
	struct tmr tmr_glare;
	/* Our INVITE's time-out while no answer at all has come. */
	struct tmr tmr_unanswered;
	bool remote_hold;
	uint64_t time_start;         /* mono ms; 0 before establishment */
	uint64_t time_conn;          /* mono ms of the INVITE; 0 before */
	bool outgoing;
	uint32_t route_ix;
	bool rerouted;
	/* what its INVITE's dialog drew: an INVITE sent again keeps them */
	struct sip_dialog_draws draws;
	bool server_silent;          /* ended without any answer to its INVITE */
	bool answered;
	bool got_offer;
	bool on_hold;
	bool reinv_pending;          /* our re-INVITE awaits its answer */
	bool offer_in_2xx;           /* our offer in a 2xx awaits the ACK */
	int af;
	struct sa laddr;
	uint16_t scode;
	call_event_h *eh;
	call_dtmf_h *dtmfh;
	void *arg;
	bool rtp_stats;
	uint32_t local_timeout;      /* s */
	uint32_t rtp_timeout_ms;
	uint32_t linenum;
	struct list custom_hdrs;
	enum sdp_dir estadir;
	bool use_rtp;
	call_sip_info_h *sip_info_h;
	void *sip_info_arg;

	/* What a libre callback asked for but may not do to the object
	 * whose handler runs (or, closing the call, to the objects the call
	 * releases): done on the next turn of the main loop. */
	struct sipsub *sub_gone;
	char *defer_close;           /* reason of a CALL_EVENT_CLOSED */
	/* The Reason header of the BYE or CANCEL that ends the session. */
	char *close_reason;
};

/* call.cpp */
void call_event_raise(struct call *call, enum call_event ev,
		      const char *fmt, ...);
/* The call ended for reason (with the Reason header why when it is set):
 * a transfer that waits on it fails, its media stop, and its owner hears
 * of it (and releases it). */
void call_end(struct call *call, const char *reason, const struct pl *why);
void call_stop_media(struct call *call);
void call_defer(struct call *call);
/* The X-RTP-Stat header onto the request or response that ends the
 * session, when "rtp_stats" is on. */
void call_set_close_stats(struct call *call);

/* call_media.cpp */
/* The SDP text of msg: its body, or the SDP part of a multipart body. */
int  call_sdp_text(const struct sip_msg *msg, struct pl *text);
/* Decodes the SDP of msg (the SDP part of a multipart body) into sdp. */
int  call_sdp_decode(struct sdp_session *sdp, const struct sip_msg *msg,
		     bool offer);
/* Applies the remote SDP to the streams. */
int  call_sdp_apply(struct call *call);
/* Applies it and starts or stops the audio by the stream's readiness. */
int  call_update_media(struct call *call);
void call_start_media_estab(struct call *call);
void call_arm_reinvite(struct call *call);
int  call_offer_h(struct mbuf **descp, const struct sip_msg *msg, void *arg);
/* The media-encryption session of the line's module, when it has one. */
int  call_menc_alloc(struct call *call);
int  call_answer_h(const struct sip_msg *msg, void *arg);

/* call_offer.cpp */
/* Why an offer or an answer cannot be taken: the Warning of the 488 that
 * refuses an offer, and the reason that a call ends with when its first
 * INVITE's offer or an answer was refused. */
struct sdp_refusal {
	uint16_t warn_code;
	char text[96];
	const char *reason;
	bool no_codec;               /* no voice codec in common */
};
/* 0 when the call can take the offer of msg whole: a media line, ports,
 * connection addresses and family it can use and a voice codec in common
 * (or, but in its first offer, its audio line declined). A later offer is
 * tried on a copy of the call's audio line; the first (initial) is decoded
 * into the call's session. EBADMSG when the SDP does not parse, EPROTO
 * when it must be refused (*r says why; filled for EBADMSG too). */
int  call_offer_check(const struct call *call, const struct sip_msg *msg,
		      bool initial, struct sdp_refusal *r);
/* The same for an answer (in a response or an ACK), tried on a copy of
 * the call's audio line: a declined audio line is taken. */
int  call_answer_check(const struct call *call, const struct sip_msg *msg,
		       struct sdp_refusal *r);
/* Answers msg 488 with the Warning of r. */
void call_offer_refuse(const struct sip_msg *msg,
		       const struct sdp_refusal *r);
/* An offer in the call's dialog (a re-INVITE or an UPDATE from the peer)
 * that the call cannot take: answered 488 here, before anything of the
 * call changes. True when msg was answered. */
bool call_offer_screen(struct call *call, const struct sip_msg *msg);
/* Re-INVITEs are screened before libre's session takes them. */
void call_offer_listen(void);

/* call_transfer.cpp */
void call_info_h(struct sip *sip, const struct sip_msg *msg, void *arg);
void call_refer_h(struct sip *sip, const struct sip_msg *msg, void *arg);
/* The Replaces header of an incoming INVITE, which names a dialog whole
 * (RFC 3891): 0 to go on with the accept (the call named was replaced),
 * ENOENT when the INVITE was refused (481, or 486 for early-only on a
 * call that is up). */
int  call_replaces(struct call *call, const struct sip_msg *msg);
/* The served REFER learns how the call made for it ended. */
void call_notify_close(struct call *call, int err,
		       const struct sip_msg *msg);

/* call_refer_notify.cpp: the NOTIFY side of a REFER that a call took.
 * Its SIP handlers reach the call that took it only while that call lives:
 * the call made for the REFER's target may outlive it and still report. */
struct refer_notify;
/* Accepts the REFER in owner's dialog (202, a subscription of
 * expires_s); *rnp holds the one reference, which the owner keeps. */
int  refer_notify_accept(struct refer_notify **rnp, struct call *owner,
			 const struct sip_msg *refer, uint32_t expires_s);
/* The call drops its reference; when it is the owner, nothing of the
 * NOTIFY side reaches it again. NULL rn: nothing. Returns NULL. */
struct refer_notify *refer_notify_release(struct refer_notify *rn,
					  const struct call *call);
/* The REFER's state is now frag ("SIP/2.0 200 OK"). A final state is the
 * last one told: later ones are not sent. */
int  refer_notify_state(struct refer_notify *rn, const char *frag,
			bool final);
