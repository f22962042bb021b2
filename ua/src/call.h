// A call: one SIP INVITE session of a user agent, with its media. The user
// agent creates it, receives its events through a handler and releases it
// when it reports that it is closed. Everything runs on the core thread.
#pragma once

#include "compat.h"

struct account;
struct audio;
struct call;
struct config;
struct ua;

enum call_state {
	CALL_STATE_IDLE = 0,
	CALL_STATE_INCOMING,
	CALL_STATE_OUTGOING,
	CALL_STATE_RINGING,
	CALL_STATE_EARLY,
	CALL_STATE_ESTABLISHED,
	CALL_STATE_TERMINATED,
	CALL_STATE_TRANSFER,
	CALL_STATE_UNKNOWN,
};

/* What a call reports to its owner; the text of each is in call.cpp. */
enum call_event {
	CALL_EVENT_INCOMING = 0,
	CALL_EVENT_OUTGOING,
	CALL_EVENT_RINGING,
	CALL_EVENT_PROGRESS,
	CALL_EVENT_ANSWERED,
	CALL_EVENT_ESTABLISHED,
	CALL_EVENT_CLOSED,
	CALL_EVENT_TRANSFER,
	CALL_EVENT_TRANSFER_FAILED,
	CALL_EVENT_MENC,
};

enum vidmode {
	VIDMODE_OFF = 0,
	VIDMODE_ON,
};

enum {
	CALL_KEY_RELEASE = 4,
};

/* After CALL_EVENT_CLOSED the owner releases the call; the call does
 * nothing after raising it. */
typedef void (call_event_h)(struct call *call, enum call_event ev,
			    const char *str, void *arg);
/* key CALL_KEY_RELEASE: the key was released. */
typedef void (call_dtmf_h)(struct call *call, char key, void *arg);
/* An INFO that carries no DTMF; true when it was handled. */
typedef bool (call_sip_info_h)(struct call *call, const char *ctype,
			       const uint8_t *body, size_t len,
			       const struct sip_msg *msg, void *arg);

struct call_prm {
	struct sa laddr;
	enum vidmode vidmode;
	int af;
	bool use_rtp;
};

/* ---- the session (call.cpp) ---- */
int  call_alloc(struct call **callp, const struct config *cfg,
		struct list *lst, const char *local_name,
		const char *local_uri, struct account *acc, struct ua *ua,
		const struct call_prm *prm, const struct sip_msg *msg,
		struct call *xcall, call_event_h *eh, void *arg);
int  call_connect(struct call *call, const struct pl *paddr);
int  call_accept(struct call *call, struct sipsess_sock *sess_sock,
		 const struct sip_msg *msg);
int  call_answer(struct call *call, uint16_t scode, enum vidmode vmode);
int  call_progress(struct call *call);
int  call_progress_dir(struct call *call, enum sdp_dir adir,
		       enum sdp_dir vdir);
void call_hangup(struct call *call, uint16_t scode, const char *reason);
void call_hangupf(struct call *call, uint16_t scode, const char *reason,
		  const char *fmt, ...);
int  call_reroute(struct call *call, unsigned ix);
unsigned call_route_ix(const struct call *call);
bool call_rerouted(const struct call *call);
void call_set_handlers(struct call *call, call_event_h *eh,
		       call_dtmf_h *dtmfh, void *arg);
int  call_set_custom_hdrs(struct call *call, const struct list *hdrs);
const struct list *call_get_custom_hdrs(const struct call *call);
struct call *call_find_id(const struct list *calls, const char *id);
bool call_sess_cmp(const struct call *call, const struct sip_msg *msg);
/* Whether an incoming INVITE of that Call-ID would be a second call of a
 * call's id: one of the peer's, or one placed for the peer's REFER. */
bool call_id_in_progress(const struct pl *callid);
/* Whether the text of a URI that a request is to carry (a dialled
 * target's, one from a peer's REFER or document) holds nothing that would
 * end the URI or its line there: no control character, blank, "<", ">",
 * double quote or backslash. */
bool call_uri_text_ok(const struct pl *uri);

const char *call_statename(enum call_state st);
enum call_state call_state(const struct call *call);
uint16_t call_scode(const struct call *call);
/* The call ended without any answer to its INVITE (a transport error or
 * the time-out): its status is then 503. */
bool call_server_silent(const struct call *call);
/* The core's key of the call: the Call-ID of its first INVITE. */
const char *call_id(const struct call *call);
/* The Call-ID that the call's session carries on the wire: its key,
 * unless the call moved to the backup proxy, which gave it a new one. */
const char *call_wire_id(const struct call *call);
const char *call_peeruri(const struct call *call);
const char *call_peername(const struct call *call);
const char *call_localuri(const struct call *call);
const char *call_focus_uri(const struct call *call);
struct account *call_account(const struct call *call);
struct ua *call_get_ua(const struct call *call);
struct audio *call_audio(const struct call *call);
bool call_is_onhold(const struct call *call);
bool call_is_outgoing(const struct call *call);
uint32_t call_linenum(const struct call *call);
uint32_t call_duration(const struct call *call);
uint32_t call_setup_duration(const struct call *call);
/* A BYE or CANCEL that ends this call's session: its Reason header is
 * kept for the close, which libre 1.1.0 reports without the request.
 * True when the request belongs to this call. */
bool call_closing_request(struct call *call, const struct sip_msg *msg);

/* An UPDATE (checked for its Require tags and body type): true when it
 * is in the call's dialog, and then answered. */
bool call_update(struct call *call, const struct sip_msg *msg);

/* The random source of the waits before a re-INVITE refused with 491
 * goes again (NULL: libre's rand_u32); tests choose the wait with it. */
void call_glare_random_set(uint32_t (*rnd)(void));

/* ---- offers refused (call_offer.cpp) ---- */
/* Answers a first INVITE whose offer is in the address family af, which
 * the line has no address of, 488 with the Warning that every refused
 * offer carries. */
void call_offer_refuse_family(const struct sip_msg *msg, int af);

/* ---- media and offer/answer (call_media.cpp) ---- */
int  call_streams_alloc(struct call *call);
int  call_sdp_get(const struct call *call, struct mbuf **descp, bool offer);
int  call_modify(struct call *call);
int  call_hold(struct call *call, bool hold);
int  call_set_media_direction(struct call *call, enum sdp_dir adir,
			      enum sdp_dir vdir);
bool call_refresh_allowed(const struct call *call);
int  call_reset_transp(struct call *call, const struct sa *laddr);
const struct sa *call_laddr(const struct call *call);

/* ---- transfer and in-dialog requests (call_transfer.cpp) ---- */
int  call_transfer(struct call *call, const char *uri);
int  call_replace_transfer(struct call *call, struct call *call2);
int  call_notify_sipfrag(struct call *call, uint16_t scode,
			 const char *reason, ...);
/* The status code of a message/sipfrag status line, given as its text:
 * three digits worth 100 to 699; 0 for any other text. */
uint16_t call_sipfrag_code(const struct pl *code);
int  call_send_digit(struct call *call, char key);
void call_set_sip_info_handler(struct call *call, call_sip_info_h *infoh,
			       void *arg);
