// The provisioning client as the other service clients see it: the
// request layer to the service's API under "/v1/", the provisioning state
// that gates it, and the configuration they follow. Core thread only.
//
// A client makes a JSON request with prov_request (method, path, body or
// null, handler, argument): it is sent only while the computer is enrolled
// (ENOTCONN otherwise), with the device's credentials. Its handler gets
// the transport error, the HTTP status, the reply decoded as a JSON object
// (or null) and the ETag without quotes. "prov.start", "prov.reset" and
// "prov.stop" cancel every JSON request in flight without calling its
// handler: a client that keeps an in-flight mark clears it in its forget
// handler or at the next start of its work.
#pragma once

#include "compat.h"
#include "services/net/http.h"

typedef void (prov_resp_h)(int err, uint16_t status, const struct odict *json,
			   const char *etag, void *arg);

int prov_request(const char *method, const char *path,
		 const struct odict *body, prov_resp_h *h, void *arg);
/* A request without a body whose reply may be larger than the request
 * layer's cap (NET_REPLY_MAX): up to reply_max bytes, left undecoded for
 * the handler to take in a piece at a time (its json is null; the body
 * is prov_reply_body's). */
int prov_request_large(const char *method, const char *path,
		       size_t reply_max, prov_resp_h *h, void *arg);
/* In a JSON reply handler: the reply's body (a handler that keeps it
 * takes a reference), or null. */
struct mbuf *prov_reply_body(void);
/* In a JSON reply handler: 0, or why its body was not decoded (ENOENT:
 * none; EFBIG: it holds more than a JSON text may; EBADMSG: no JSON
 * object). */
int prov_reply_json_err(void);
/* The same with an argument that is a libre allocation: the request holds
 * a reference to it and releases it when it ends, also when cancelled. */
int prov_request_owned(const char *method, const char *path,
		       const struct odict *body, prov_resp_h *h, void *arg);
/* A binary request with the device's credentials (not cancelled by the
 * provisioning commands). */
int prov_request_raw(const char *method, const char *path, const char *ctype,
		     const void *body, size_t len, net_reply_h *h, void *arg);
/* A pre-signed upload: PUT to an absolute http(s) URL, no credentials. */
int prov_put_url(const char *url, const char *ctype, const void *body,
		 size_t len, net_reply_h *h, void *arg);
/* The two above with an argument that is a libre allocation, held by the
 * request until it ends (answered or cancelled). */
int prov_request_raw_owned(const char *method, const char *path,
			   const char *ctype, const void *body, size_t len,
			   net_reply_h *h, void *arg);
int prov_put_url_owned(const char *url, const char *ctype, const void *body,
		       size_t len, net_reply_h *h, void *arg);

/* A client's wait before it tries again after a failed reply: ms, or the
 * wait that the reply being handled asks for with Retry-After when that
 * is longer (at most an hour). ms outside a JSON reply handler. */
uint64_t prov_retry_ms(uint64_t ms);

bool prov_active(void);
const char *prov_device_id(void);
const char *prov_endpoint_id(void);

/* Fetch the configuration now (only while active). */
void prov_sync_soon(void);
/* A push wake-up reached the computer. */
void prov_wake(void);

/* Whether a number is in the company directory. */
bool prov_directory_has_number(const char *number);

/* Clients that follow the configuration register a watch from their
 * _init: config gets the whole configuration after every apply (an empty
 * object at "prov.stop"), forget is called when the computer changes
 * service or is revoked. */
struct prov_watch {
	struct le le;
	void (*config)(const struct odict *cfg);
	void (*forget)(void);
};

void prov_watch_register(struct prov_watch *w);
void prov_watch_unregister(struct prov_watch *w);
