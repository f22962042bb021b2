// SIP over UDP takes messages as large as a datagram carries. libre 1.1.0
// reads each datagram of a UDP socket into 8 KB: the rest is cut off, and
// the stack drops what it can't read whole, so a final answer of 9 KB to
// an INVITE (a redirect that names hundreds of places) is never taken
// and the INVITE goes on being sent. RFC 3261 18.3: a datagram carries up
// to 65,535 bytes. The socket of a SIP transport added here reads that
// much; each message then keeps only the memory its bytes take, as it
// did before (a transaction holds its request for 32 s).
//
// A response that comes over UDP is shown to a watcher before the stack's
// transactions see it: an INVITE's client transaction that took a final
// answer keeps to itself, for 32 s, a 2xx that another fork sends after
// it, which then gets no ACK.
//
// The hook is libre's udp_listen, wrapped at link time (ua/CMakeLists.txt):
// the socket made while sipudp_transp_add runs is the transport's. Thread
// of the SIP stack.
#pragma once

#include "compat.h"

enum { SIPUDP_DATAGRAM_MAX = 65535 };

/* sip_transp_add of a UDP transport on laddr that takes whole datagrams. */
int sipudp_transp_add(struct sip *sip, const struct sa *laddr);

/* A SIP response that came over UDP; true when the watcher takes it (the
 * stack then never sees it). */
typedef bool (sipudp_response_h)(const struct sip_msg *msg);
/* Installs the one watcher (NULL: none, and no response is read here). */
void sipudp_watch_responses(sipudp_response_h *h);
