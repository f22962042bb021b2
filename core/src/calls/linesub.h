// The SIP event subscriptions that the call features keep for a line
// (busy lamps, forwarding): one SUBSCRIBE through the agent group's
// subscription socket, From the line's address of record, routed through
// the line's outbound proxy, authenticated with the line's credentials,
// refreshed by the SIP stack.
#pragma once

#include "compat.h"

struct ua;

enum {
	LINESUB_EXPIRES = 3600,
};

struct linesub_req {
	const char *uri;      /* request URI */
	const char *event;    /* event package */
	const char *accept;   /* the Accept header's value */
	sipsub_notify_h *notifyh;
	sipsub_close_h *closeh;
	void *arg;
};

/* Releases *subp, subscribes anew and remembers the registration's local
 * address in *laddr. */
int linesub_subscribe(struct sipsub **subp, struct sa *laddr, struct ua *ua,
		      const struct linesub_req *req);
/* Whether the line's registration now uses another local address than
 * laddr (the subscription should follow it). */
bool linesub_reg_moved(const struct ua *ua, const struct sa *laddr);
/* The end of a subscription: logs "<module>: subscription for <aor>
 * closed: <error text> (<status>)" and tells whether it is a final
 * refusal (an answer of 400 or above other than 408). */
bool linesub_closed(const char *module, const char *aor, int err,
		    const struct sip_msg *msg);
