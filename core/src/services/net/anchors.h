// The trust anchors of the HTTP layer's connections, one set per CA file:
// the system's bundle and that file, read once by a thread of their own
// and shared by every client of the file while one holds them. Reading a
// bundle of some hundred and forty certificates keeps a thread busy for
// tens of milliseconds, and for seconds under a sanitizer: never the core
// thread. Core thread only, the reading aside.
#pragma once

#include "compat.h"

struct net_anchors;
struct x509_store_st;

typedef void (net_anchors_h)(void *arg);

/* A hold on the anchors of ca_file (null or "": the system's alone),
 * released with mem_deref; the first hold of a file starts its reading.
 * When that is still going on, ready(arg) is called once from the loop
 * when it ends (read or not), unless the hold is released before; it may
 * release its own hold then. A hold of anchors read already is never
 * called back. ENOMEM when no reading could be started. */
int  net_anchors_hold(struct net_anchors **holdp, const char *ca_file,
		      net_anchors_h *ready, void *arg);

/* Whether the reading has ended. */
bool net_anchors_ready(const struct net_anchors *hold);

/* The anchors once read, or null (still reading, or the files could not
 * be read). Shared: a context takes its own reference with
 * SSL_CTX_set1_cert_store. */
struct x509_store_st *net_anchors_store(const struct net_anchors *hold);
