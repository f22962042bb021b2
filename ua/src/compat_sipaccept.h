// The connections that the SIP stack's TCP and TLS listening sockets take
// in, which libre 1.1.0 neither bounds nor times: it accepts every
// connection and keeps it open while the peer sends nothing, and when
// accept fails (no descriptor left) it leaves the socket readable and
// tries again at once, for ever. Here:
// - at most SIPACCEPT_MAX_TOTAL connections are open at once, and at most
//   SIPACCEPT_MAX_PER_SOURCE from one address (both smaller where the
//   loop watches few descriptors); one more is closed as it comes in;
// - a connection that has sent no request SIPACCEPT_FIRST_REQUEST_MS after
//   it came in is closed;
// - after that, a connection over which no SIP message passed (either way)
//   for SIPACCEPT_IDLE_MS is closed, unless it carries the dialog of a
//   call that is still there: the core sent that call's INVITE over it, or
//   an answer to its INVITE that is neither 100 nor a refusal. A request
//   that the core refused (an INVITE with the Call-ID of a call in
//   progress, a re-INVITE with another To tag) names no call. For one call
//   the latest SIPACCEPT_CONNS_PER_CALL such connections are kept. libre
//   would keep a connection for many minutes. The longest a transaction
//   other than an INVITE's lasts is 32 s, so no answer is cut off;
//   keep-alives are not messages;
// - a listening socket whose accept fails rests, from SIPACCEPT_RETRY_MIN_MS
//   doubling up to SIPACCEPT_RETRY_MAX_MS, before it accepts again.
// Connections that the stack opens itself (a line's to its server) are
// never counted nor closed.
//
// The hooks are libre's fd_listen and fd_close, wrapped at link time
// (ua/CMakeLists.txt): a listening socket made by sipaccept_transp_add is
// watched through a handler of this file, which sees each connection's
// descriptor as libre's accept registers it, and its end as libre lets it
// go. Core thread: everything here belongs to the thread that called
// sipaccept_open; other threads' loops pass through untouched.
#pragma once

#include "compat.h"

enum {
	SIPACCEPT_MAX_TOTAL = 100,
	SIPACCEPT_MAX_PER_SOURCE = 10,
	SIPACCEPT_FIRST_REQUEST_MS = 10000,
	SIPACCEPT_IDLE_MS = 32000,
	SIPACCEPT_CALLIDS = 8,      /* INVITE Call-IDs kept per connection */
	SIPACCEPT_CONNS_PER_CALL = 3,
	SIPACCEPT_RETRY_MIN_MS = 100,
	SIPACCEPT_RETRY_MAX_MS = 2000,
};

/* Starts the bounds on this thread, sized from the descriptors that its
 * loop and the process may hold: at most a quarter of them go to
 * accepted connections. 0 or ENOMEM. */
int  sipaccept_open(void);
/* Hands every listening socket back to libre as it was and forgets every
 * connection (which stays open). */
void sipaccept_close(void);

/* sip_transp_add of a TCP or TLS transport (tls: its context) whose
 * listening socket is bounded as above. */
int  sipaccept_transp_add(struct sip *sip, enum sip_transp tp,
			  const struct sa *laddr, struct tls *tls);

/* A message that the stack received from peer (received) or sent to it
 * (its trace): on an accepted connection, a request received lets the
 * connection stay, any message restarts its idle time, and an INVITE or
 * an answer to one that the core sent ties it to that call. */
void sipaccept_traced(bool received, enum sip_transp tp,
		      const struct sa *peer, const uint8_t *pkt, size_t len);
