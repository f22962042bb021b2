// Telling the user of a SIP connection that it went. libre 1.1.0 tells
// nobody when a TCP or TLS connection closes (the peer closed it, the
// core closed it under a bound, the network dropped it) but a SIP-outbound
// keep-alive, which also pings: a line registered over the connection
// would go on looking registered, unreachable over it.
//
// The hook is libre's fd_close (wrapped in compat_sipaccept.cpp), which
// sees every connection's descriptor as libre lets it go. Core thread.
#pragma once

#include "compat.h"

struct sipgone;

typedef void (sipgone_h)(void *arg);

/* Watches the connection that msg came over: once it has gone, h(arg) is
 * called from the loop (once). The watch is a mem object: releasing it
 * ends it. EINVAL for no message or handler; ENOTCONN when msg came over
 * no connection (UDP) or one already gone; ENOMEM. */
int  sipgone_watch(struct sipgone **wp, const struct sip_msg *msg,
		   sipgone_h *h, void *arg);

/* The watched connection while it is there; none once it has gone. Valid
 * until the next return to the loop. */
struct tcp_conn *sipgone_conn(const struct sipgone *w);

/* Ends the watched connection (it carries nothing any more): libre reads
 * its end and lets it go, which the watch then tells. */
void sipgone_end(const struct sipgone *w);

/* The connection on descriptor fd goes. */
void sipgone_closing(int fd);
