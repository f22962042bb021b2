// The event bus: how the engine reports registrations, calls, media and
// incoming sessions to the rest of the system. Handlers run in the order
// they registered, on the core thread.
#pragma once

#include "compat.h"

struct ua;
struct call;

// Tells which member of the event's union is set; the getters check it and return null on a
// mismatch.
enum bevent_class {
	BEVENT_CLASS_UA = 0,
	BEVENT_CLASS_CALL,
	BEVENT_CLASS_APP,
	BEVENT_CLASS_SIP,
};

enum bevent_ev {
	BEVENT_REGISTERING = 0,
	BEVENT_REGISTER_OK,
	BEVENT_REGISTER_FAIL,
	BEVENT_UNREGISTERING,
	BEVENT_FALLBACK_OK,
	BEVENT_FALLBACK_FAIL,
	BEVENT_MWI_NOTIFY,
	BEVENT_CREATE,
	BEVENT_SHUTDOWN,
	BEVENT_EXIT,
	BEVENT_CALL_INCOMING,
	BEVENT_CALL_OUTGOING,
	BEVENT_CALL_RINGING,
	BEVENT_CALL_PROGRESS,
	BEVENT_CALL_ANSWERED,
	BEVENT_CALL_ESTABLISHED,
	BEVENT_CALL_CLOSED,
	BEVENT_TRANSFER,
	// The text is the status code, a comma and the Contact's URI, which is empty if the Contact is
	// missing or unreadable.
	BEVENT_CALL_REDIRECT,
	BEVENT_TRANSFER_FAILED,
	BEVENT_CALL_DTMF_START,
	BEVENT_CALL_DTMF_END,
	BEVENT_CALL_RTPESTAB,
	BEVENT_CALL_RTCP,
	BEVENT_CALL_MENC,
	BEVENT_VU_TX_REPORT,
	BEVENT_VU_RX_REPORT,
	BEVENT_AUDIO_ERROR,
	BEVENT_AUDIO_SOURCE_FALLBACK,
	BEVENT_CALL_LOCAL_SDP,
	BEVENT_CALL_REMOTE_SDP,
	BEVENT_CALL_HOLD,
	BEVENT_CALL_RESUME,
	BEVENT_REFER,
	BEVENT_MODULE,
	BEVENT_END_OF_FILE,
	BEVENT_CUSTOM,
	BEVENT_SIPSESS_CONN,
	BEVENT_SIPSESS_FAILED,
};

// Lives on the emitter's stack, and txt is freed after delivery: a handler must copy what it
// keeps.
struct bevent {
	enum bevent_ev ev;
	const char *txt;
	bool stop;
	enum bevent_class ec;
	union {
		struct ua *ua;
		struct call *call;
		void *arg;
		const struct sip_msg *msg;
	} u;
};

typedef void (bevent_h)(enum bevent_ev ev, struct bevent *event, void *arg);

// Handlers are keyed by function alone: registering one again replaces its arg and moves it to the
// end of the list.
int  bevent_register(bevent_h *eh, void *arg);
void bevent_unregister(bevent_h *eh);

// Returns after the handlers have run; an error means that none was called.
int bevent_ua_emit(enum bevent_ev ev, struct ua *ua, const char *fmt, ...);
int bevent_call_emit(enum bevent_ev ev, struct call *call,
		     const char *fmt, ...);
int bevent_app_emit(enum bevent_ev ev, void *arg, const char *fmt, ...);
int bevent_sip_msg_emit(enum bevent_ev ev, const struct sip_msg *msg,
			const char *fmt, ...);

// For a call event this is the call's user agent; APP and SIP events give null.
struct ua *bevent_get_ua(const struct bevent *event);
struct call *bevent_get_call(const struct bevent *event);
const struct sip_msg *bevent_get_msg(const struct bevent *event);
const char *bevent_get_text(const struct bevent *event);
// Handlers later in the list are skipped, yet the emitter still gets 0.
void bevent_stop(struct bevent *event);
