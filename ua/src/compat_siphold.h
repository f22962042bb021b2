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
// - at most SIPHOLD_MAX such connections are open or being opened at
//   once (an attempt that never completes counts until its errand lets
//   go): a request that would open one more is refused before it opens
//   it, and its errand waits; once a connection is given up, the errands
//   that wait are told to send again, oldest first. A message that still
//   finds no room when its connection comes up has it closed at once, and
//   its errand waits the same way.
//
// The hook is libre's tcp_send (compat_sipqueue.cpp): the messages to one
// destination go out there in the order their send handlers ran. Core
// thread.
#pragma once

#include "compat.h"

enum {
	SIPHOLD_MAX = 16,
};

/* Called with an errand that waited, once there is room: it sends its
 * messages again. */
typedef void (siphold_retry_h)(const void *owner);

/* A SIP message of owner's goes to dst over TCP or TLS (as a request's
 * send handler is given it): the next to dst that is sent is owner's. 0,
 * or ENOBUFS when it would open one connection too many: owner then
 * waits, and retryh is called with it once there is room (unless it let
 * go first). */
int  siphold_next(const void *owner, const struct sa *dst,
		  siphold_retry_h *retryh);
/* Whether owner waits for room. */
bool siphold_waits(const void *owner);
/* owner is done: the connections that only it held are closed, and it
 * waits no more. */
void siphold_release(const void *owner);

/* A SIP message goes out on tc (descriptor fd); first: nothing of SIP
 * went over it before. ENOBUFS when the message would open one connection
 * too many (it is then closed), else 0. */
int  siphold_sending(struct tcp_conn *tc, int fd, bool first);
/* The connection on descriptor fd is gone. */
void siphold_forget(int fd);
