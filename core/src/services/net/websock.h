// The WebSocket client (RFC 6455) of the service clients, on a TLS
// connection that is verified like every request of the HTTP layer: the
// server's chain against the same trust anchors (an HTTP client's,
// net_client_trust: read once, off the core thread), and its host name
// (or address). Only "wss://" URLs are accepted.
//
// Text messages come whole (fragments joined; a message over the size cap
// is dropped with a log line and told, never buffered); binary messages are
// ignored; pings are answered; a ping goes out every keep-alive interval,
// and a connection that has heard nothing for two intervals is closed.
// Core thread only; nothing here blocks (host names are resolved on a
// worker thread).
#pragma once

#include "compat.h"

struct ws_conn;
struct x509_store_st;

enum {
	WS_MSG_MAX = 8388608,          /* bytes of one text message */
	WS_HANDSHAKE_TIMEOUT_MS = 15000,
	WS_SHUTDOWN_WAIT_MS = 2000,
};

/* The connection is open: messages can be sent. */
typedef void (ws_estab_h)(void *arg);
/* One whole text message, valid during the call only. */
typedef void (ws_text_h)(const char *text, size_t len, void *arg);
/* A text message over the size cap was passed over. */
typedef void (ws_dropped_h)(void *arg);
/* The connection ended: 0 when the server closed it with a close frame,
 * else ECONNRESET (lost), ECONNREFUSED, EHOSTUNREACH (name not resolved),
 * ETIMEDOUT (no answer or keep-alive unanswered), EKEYREJECTED (the
 * certificate or its name refused: logged with the reason), EPROTO (the
 * upgrade refused or a protocol error), EMFILE (its socket is past the
 * loop's descriptor limit). The handler may release the
 * connection; no handler is called after this one. */
typedef void (ws_close_h)(int err, void *arg);
/* ws_shutdown is over; the connection is gone. */
typedef void (ws_done_h)(void *arg);

struct ws_opts {
	const char *url;               /* wss://host[:port]/path?query */
	struct x509_store_st *trust;   /* the anchors to verify with (the
					  connection holds a reference) */
	const char *header;            /* more header lines, each ending in
					  CR LF, or null */
	uint32_t keepalive_s;          /* 0: no pings */
	size_t msg_max;                /* 0: WS_MSG_MAX */
	ws_dropped_h *droppedh;        /* or null; with the handlers' arg */
};

/* Starts connecting; handlers run later from the event loop. Releasing the
 * connection (mem_deref) closes it at once without calling them. EINVAL
 * for a URL it refuses or no trust anchors. */
int  ws_connect(struct ws_conn **wcp, const struct ws_opts *opts,
		ws_estab_h *estabh, ws_text_h *texth, ws_close_h *closeh,
		void *arg);

/* Sends one text message. ENOTCONN before the connection is open or once
 * it is closing. */
int  ws_send_text(struct ws_conn *wc, const char *text, size_t len);

bool ws_is_open(const struct ws_conn *wc);

/* Closes politely: a close frame, then the wait for the server's (at most
 * WS_SHUTDOWN_WAIT_MS). The caller's reference passes to the connection,
 * which frees itself and then calls done (from the event loop, never
 * inside this call); the other handlers are not called any more. */
void ws_shutdown(struct ws_conn *wc, ws_done_h *done, void *arg);
