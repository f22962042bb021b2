// What the SIP stack keeps unsent on one TCP or TLS connection. libre
// 1.1.0 queues whatever the socket does not take at once and bounds the
// queue by its bytes only: a peer that never reads and streams CRLF
// keep-alives has libre queue one 2-byte answer per ping, each in
// allocations of some 600 bytes, and the core grows by some 160 MB per
// connection. Here, on every connection the stack accepted or opened
// itself:
// - at most SIPQUEUE_MAX_SENDS messages (keep-alive answers included) and
//   SIPQUEUE_MAX_BYTES wait unsent behind what the system holds; the send
//   that would pass either bound is refused and the connection closed,
//   which frees its queue;
// - nothing more is queued on a connection so closed.
//
// The hook is libre's tcp_send, wrapped at link time (ua/CMakeLists.txt):
// the SIP stack hands each message and each keep-alive answer to it in
// clear text (TLS encrypts below it), which tells its connections from
// the others of the process (the service's WebSocket, DNS over TCP), left
// untouched. A connection is known by its descriptor until libre lets it
// go (sipqueue_forget, from the loop's fd_close). Thread of the SIP stack.
#pragma once

#include "compat.h"

enum {
	SIPQUEUE_MAX_SENDS = 1024,
	SIPQUEUE_MAX_BYTES = 256 * 1024,
};

/* The connection on descriptor fd is gone: what was known of it too. */
void sipqueue_forget(int fd);
