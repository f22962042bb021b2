// Keeping the connection (TCP or TLS) that a registration came over alive
// the way registrars and the boxes between expect: a ping of two CRLFs
// at a random 80 to 100 % of the interval, each answered within
// REGPING_ANSWER_MS (RFC 5626 4.4.1). A registrar, a NAT or a firewall
// closes a connection that stays silent too long (Kamailio after about
// two minutes), and the line would miss its calls until the next refresh.
//
// The answer is whatever the registrar sends after the ping: its CRLF, or
// a message. The pinger reads the connection's count of bytes received
// from the system, so TLS records count as well. Core thread.
#pragma once

#include "compat.h"

struct sipgone;
struct regping;

enum {
	REGPING_INTERVAL_MS = 25000,
	REGPING_ANSWER_MS = 10000,
};

/* Nothing came back within REGPING_ANSWER_MS of a ping. */
typedef void (regping_dead_h)(void *arg);

/* Pings the connection of the watch conn (which must outlive the pinger)
 * every interval_ms (REGPING_INTERVAL_MS for 0); a dead flow is told once
 * through h(arg). The pinger is a mem object: releasing it ends it.
 * EINVAL, ENOTCONN (the connection has gone), ENOMEM. */
int  regping_start(struct regping **pp, const struct sipgone *conn,
		   uint32_t interval_ms, regping_dead_h *h, void *arg);

/* Whether the registrar has answered a ping on this connection: the flow
 * has proven itself (RFC 5626 4.5). */
bool regping_answered(const struct regping *p);
