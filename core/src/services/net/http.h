// The one HTTP layer of the service clients: libcurl's multi interface
// driven by the core's main loop (file-descriptor watches and one timer),
// so every request and every reply handler runs on the core thread. Core
// thread only; nothing here blocks.
//
// Every request is verified: the server's chain against the system's CA
// bundle plus the client's CA file, and its host name. The system's proxy
// variables (https_proxy, no_proxy ...) are honoured; redirects are
// followed (at most 5, never from https to http); replies may be chunked.
//
// How a client module uses it:
//   1. At _init: net_client_alloc(&cli, core_cafile()). A client owns its
//      requests; mem_deref(cli) at _close cancels those still in flight.
//      The trust anchors are read then, once for all clients of one CA
//      file, by a thread of their own (anchors.h): requests made before
//      they are read wait for them, their time-outs not yet running.
//   2. To make a request, fill a struct net_opts and call net_send. The
//      layer adds the fixed headers and credentials in one place:
//        "User-Agent: Sulvan Ilo/<version>" always;
//        "Accept: application/json" when json is set;
//        "Accept-Language: <language>" only when language is not empty;
//        "Authorization: Bearer <bearer>" only when bearer is set;
//        "If-None-Match: \"<etag>\"" only when etag is not empty;
//        "Content-Type: <ctype>" only with a body; "Content-Length" always;
//        the caller's one extra header (opts.header) last.
//      A bare request (opts.bare) carries neither User-Agent nor Accept.
//      A value with a control character is refused (EINVAL), so that no
//      header can be smuggled in. A path segment taken from service data or
//      a command goes through net_path_segment_ok (urlpath.h) first.
//   3. The handler gets one struct net_reply, valid during the call only:
//      err (0, or the mapped transport error with errmsg in words), status,
//      the ETag without its quotes, the body, and with json set the body
//      decoded strictly as one JSON object (json_err EFBIG when it holds
//      more than a JSON text may, EBADMSG when it is no JSON object). A
//      handler that takes a large body in itself, a piece at a time (opts
//      json_later: the layer leaves it undecoded), keeps its buffer with a
//      reference (body_buf). net_reply_header() reads any other header of
//      the reply.
//   4. Cancelling: every request carries an owner tag (any pointer the
//      module chooses, opts.owner). net_cancel(cli, owner) drops that
//      owner's requests in flight; net_cancel(cli, nullptr) drops all of
//      the client's. A cancelled request's handler is never called. A
//      handler may cancel, send, or release its own client. An argument
//      that must be freed either way is handed over with arg_ref.
//   5. Retries back off with backoff_next (backoff.h).
//   6. Once the core's stop has begun (net_halt), no request is in
//      flight and none is sent (ECANCELED): nothing the service sends
//      then reaches what the stop frees.
//
// Errors (reply err and net_send's return): EINVAL bad options or URL,
// ENOMEM, ECONNREFUSED, EHOSTUNREACH (name not resolved), ETIMEDOUT,
// EKEYREJECTED (certificate chain or host name refused: errmsg names the
// cause: "certificate name does not match the host", "certificate issuer
// unknown ...", "certificate expired", ...),
// EPROTO (TLS or HTTP failed otherwise), EFBIG (reply over the size cap),
// ELOOP (too many redirects), ECONNRESET (connection lost), EMFILE (its
// socket is past the loop's descriptor limit: the request fails, the
// others go on), EIO otherwise.
//
// At most NET_CONNECTIONS_MAX connections are open at once (further
// requests wait for one) and NET_IDLE_MAX idle ones are kept for reuse.
//
// Connections made outside this layer (the WebSocket of the SMS channel)
// verify with the same anchors (net_client_trust) and the host name.
#pragma once

#include "compat.h"

enum {
	NET_REPLY_MAX = 8388608,        /* bytes of a reply body */
	NET_TIMEOUT_MS = 30000,         /* whole exchange */
	NET_CONNECT_TIMEOUT_MS = 10000,
	NET_JSON_DEPTH = 16,
	NET_REDIRECTS_MAX = 5,
	NET_CONNECTIONS_MAX = 64,
	NET_IDLE_MAX = 16,
};

struct net_client;

struct net_opts {
	const char *method;      /* "GET" when null */
	const char *url;         /* http:// or https:// */
	const char *bearer;      /* credential, or null */
	const char *language;    /* Accept-Language, or null / "" */
	const char *etag;        /* entity tag without quotes, or null / "" */
	const char *ctype;       /* type of the body */
	const void *body;        /* null: no body */
	size_t body_len;
	bool json;               /* a JSON exchange */
	bool json_later;         /* with json: the reply is not decoded */
	uint32_t timeout_ms;     /* 0: NET_TIMEOUT_MS */
	size_t reply_max;        /* 0: NET_REPLY_MAX */
	const void *owner;       /* cancellation tag */
	bool arg_ref;            /* the handler's arg is a libre allocation:
				    the request holds a reference to it until
				    it ends (handler called or cancelled) */
	const char *header;      /* one more header "Name: value", or null */
	bool bare;               /* neither User-Agent nor Accept */
};

struct net_reply {
	int err;
	const char *errmsg;      /* "" without an error */
	uint16_t status;         /* 0 without a reply */
	const char *etag;        /* "" when none */
	const uint8_t *body;
	size_t body_len;
	struct mbuf *body_buf;   /* the body's, null without one */
	const struct odict *json;
	int json_err;            /* 0, ENOENT (empty body), EFBIG (more than a
				    JSON text may hold) or EBADMSG */
	const char *json_fault;  /* with json_err: what is wrong, in words */
	const void *hdrs;        /* the layer's: read with net_reply_header */
};

typedef void (net_reply_h)(const struct net_reply *reply, void *arg);

/* A new client whose requests also trust the certificates of ca_file
 * (null or "" for the system's bundle alone). A CA file that cannot be
 * read fails with its error. */
int  net_client_alloc(struct net_client **clip, const char *ca_file);

/* 0 when the request is on its way; the handler is then called exactly
 * once unless the request is cancelled first. */
int  net_send(struct net_client *cli, const struct net_opts *opts,
	       net_reply_h *h, void *arg);

void   net_cancel(struct net_client *cli, const void *owner);
/* The core's stop: every client's requests in flight are cancelled (their
 * handlers never called) and net_send refuses with ECANCELED from then on,
 * until the last client is released. */
void   net_halt(void);
size_t net_pending(const struct net_client *cli, const void *owner);

/* The client's trust anchors once read, or null (still being read, or
 * they could not be): for a connection made outside this layer, which
 * takes its own reference (X509_STORE_up_ref, SSL_CTX_set1_cert_store). */
struct x509_store_st;
struct x509_store_st *net_client_trust(const struct net_client *cli);

/* The value of the reply's first header of that name (any case), or null. */
const char *net_reply_header(const struct net_reply *reply,
			      const char *name);

/* ETag as the clients keep it: a value of two characters or more that
 * begins with a double quote loses its first and last character; any other
 * value is taken unchanged. */
void net_etag_unquote(struct pl *out, const struct pl *value);
