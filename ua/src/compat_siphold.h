// Connections that the SIP stack opens for an errand of the engine's own
// (ending the dialog of another fork of an INVITE): libre 1.1.0 keeps
// every connection it opened for many minutes once it falls silent, so
// that a peer sending many such errands to many addresses over TCP would
// have the core hold a descriptor for each. Here:
// - the errand names the destination of each request from its send
//   handler (siphold_next); the stack may hold the message until the
//   connection is up. A connection that such a message opened (no SIP
//   message went over it before) is held by the errands whose messages go
//   over it, and closed once the last of them lets go (siphold_release);
// - a connection that anything else sends over is no longer the errands'
//   to close;
// - at most SIPHOLD_MAX such connections are open at once: a request that
//   would open one more has it closed at once, and fails.
//
// The hook is libre's tcp_send (compat_sipqueue.cpp): the messages to one
// destination go out there in the order their send handlers ran. Core
// thread.
#pragma once

#include "compat.h"

enum {
	SIPHOLD_MAX = 16,
};

/* A SIP message of owner's goes to dst over TCP or TLS (as a request's
 * send handler is given it): the next to dst that is sent is owner's. */
void siphold_next(const void *owner, const struct sa *dst);
/* owner is done: the connections that only it held are closed. */
void siphold_release(const void *owner);

/* A SIP message goes out on tc (descriptor fd); first: nothing of SIP
 * went over it before. ENOBUFS when the message would open one connection
 * too many (it is then closed), else 0. */
int  siphold_sending(struct tcp_conn *tc, int fd, bool first);
/* The connection on descriptor fd is gone. */
void siphold_forget(int fd);
