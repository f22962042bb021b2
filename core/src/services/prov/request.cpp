// The provisioning request layer: every request to the service's API
// under "/v1/" goes through here, on the provisioning client's HTTPS
// client, with the device's credentials and the core's language.
#include "services/prov/prov_int.h"

#include "core.h"
#include "log.h"
#include "services/clock.h"
#include "store.h"

#include <cstring>
#include <strings.h>

namespace {

// Set by prov_http_init() and null again after prov_http_close(). The senders below refuse to work
// while it is null.
struct net_client *cli;
/* Owner tags: JSON requests are cancelled by the provisioning commands,
 * binary requests and uploads are not. */
const char json_owner = 0, raw_owner = 0;
// The reply json_reply() is handing over just now, null at other times. Raw replies don't set it:
// their handlers get the net_reply themselves.
const struct net_reply *answering;

/* Rides with a JSON request until it ends, answered or cancelled. */
struct json_req {
	prov_resp_h *h;
	void *arg;
	// Set when the request holds its own reference to arg, which the destructor then gives back,
	// whether the request was answered or cancelled.
	bool arg_owned;
	char *what;   /* method and path, without the query */
};

void json_req_destructor(void *data)
{
	struct json_req *jr = (struct json_req *)data;
	if (jr->arg_owned)
		mem_deref(jr->arg);
	mem_deref(jr->what);
}

void json_reply(const struct net_reply *r, void *arg)
{
	struct json_req *jr = (struct json_req *)arg;
	/* A success whose body can't be handed over (no JSON, or more than
	 * a JSON text may hold) reaches the handler without one: said here
	 * for every client, which then treats it as a bad reply. */
	if (!r->err && r->status >= 200 && r->status <= 299 &&
	    (r->json_err == EBADMSG || r->json_err == EFBIG))
		_warning("prov: reply to %s not taken: %s\n", jr->what,
			 r->json_fault);
	// Set just around the handler call, so that prov_reply(), prov_retry_ms() and
	// prov_reply_body() work inside a handler without the reply being passed along. Nothing may
	// keep the pointer after the handler returns.
	answering = r;
	jr->h(r->err, r->status, r->json, r->etag, jr->arg);
	answering = nullptr;
}

/* The device credential "<device_id>.<device_secret>" (mem_deref'd). */
int device_bearer(char **out)
{
	// With no identity yet this is a success that leaves *out alone: callers start from null, and
	// the request then carries no bearer.
	if (!prov.id.device_id[0] || !prov.id.device_secret[0])
		return 0;
	return re_sdprintf(out, "%s.%s", prov.id.device_id,
			   prov.id.device_secret);
}

int make_url(char **url, const char *path)
{
	if (!prov.base_url[0] || !path || path[0] != '/')
		return EINVAL;
	return re_sdprintf(url, "%s%s", prov.base_url, path);
}

// Builds the URL, credential and body text, then hands them to net_send() with a json_req that
// leads the reply back to h. Each step runs only while err is 0, so the cleanup at the end serves
// success and failure alike. A non-zero return means that the request wasn't accepted.
int send_json(const char *method, const char *path,
	      const struct odict *body, bool device_cred, const char *token,
	      const char *etag, prov_resp_h *h, void *arg, bool arg_owned,
	      size_t reply_max = 0, bool json_later = false)
{
	if (!cli || !h)
		return EINVAL;
	char *url = nullptr, *bearer = nullptr, *text = nullptr;
	int err = make_url(&url, path);
	// A token given by the caller takes the place of the device credential; with neither, as for
	// pairing, the request goes out without a bearer.
	if (!err && !token && device_cred)
		err = device_bearer(&bearer);
	if (!err && body)
		err = json_print(&text, body);
	struct json_req *jr = err ? nullptr
		: (struct json_req *)mem_zalloc(sizeof(*jr),
						json_req_destructor);
	if (!err && !jr)
		err = ENOMEM;
	if (!err) {
		jr->h = h;
		// The network layer's reference covers jr, not what jr points to, so an owned arg needs
		// this second reference to outlive the caller's.
		jr->arg = arg_owned ? mem_ref(arg) : arg;
		jr->arg_owned = arg_owned;
		// The log name stops at the query: "/v1/x?a=1" sent with GET becomes "GET /v1/x".
		err = re_sdprintf(&jr->what, "%s %b", method, path,
				  strcspn(path, "?"));
	}
	if (!err) {
		struct net_opts o = {};
		o.method = method;
		o.url = url;
		o.bearer = token ? token : bearer;
		o.language = core_language();
		o.etag = etag;
		o.json = true;
		o.ctype = "application/json";
		o.body = text;
		o.body_len = text ? strlen(text) : 0;
		o.owner = &json_owner;
		o.arg_ref = true;
		o.reply_max = reply_max;
		o.json_later = json_later;
		err = net_send(cli, &o, json_reply, jr);
	}
	mem_deref(jr);  /* a request on its way holds it */
	// The bearer holds the device secret in clear, so it is overwritten before its memory is given
	// back.
	if (bearer)
		mem_secclean(bearer, strlen(bearer));
	mem_deref(bearer);
	mem_deref(url);
	mem_deref(text);
	return err;
}

} // namespace

int prov_http_init(void)
{
	int left_out_err = 0;
	const char *left_out = core_cafile_left_out(&left_out_err);
	if (left_out)
		_warning("prov: cannot load CA file %s (%m)\n", left_out,
			 left_out_err);
	const char *ca = core_cafile();
	int err = net_client_alloc(&cli, ca);
	// A CA file that can't be loaded doesn't stop provisioning: the client is made once more
	// without it, and err becomes the result of that second try.
	if (err && ca && *ca) {
		_warning("prov: cannot load CA file %s (%m)\n", ca, err);
		err = net_client_alloc(&cli, nullptr);
	}
	else if (!err && !(ca && *ca))
		_debug("prov: no CA file set; the system's CAs only\n");
	return err;
}

void prov_http_close(void)
{
	cli = (struct net_client *)mem_deref(cli);
}

const struct net_reply *prov_reply(void)
{
	return answering;
}

uint64_t prov_retry_ms(uint64_t ms)
{
	// The longer wait wins: with ms at 5000, a service asking for 30 s gives 30000, one asking for
	// 2 s leaves 5000.
	const uint64_t asked = net_retry_after_s(answering, svc_now_s()) *
			       1000ull;
	return asked > ms ? asked : ms;
}

void prov_cancel_json(void)
{
	// Matches on the owner tag's address, so raw requests and uploads run on.
	net_cancel(cli, &json_owner);
}

// Works in any state and takes the credential from its arguments, which pairing and enrolment need
// as they run before there is an identity.
int prov_request_ex(const char *method, const char *path,
		    const struct odict *body, bool device_cred,
		    const char *token, const char *etag, prov_resp_h *h,
		    void *arg)
{
	return send_json(method, path, body, device_cred, token, etag, h, arg,
			 false);
}

int prov_request(const char *method, const char *path,
		 const struct odict *body, prov_resp_h *h, void *arg)
{
	// Outside PROV_ACTIVE nothing is sent and h is never called; the caller has to deal with
	// ENOTCONN itself.
	if (prov.state != PROV_ACTIVE)
		return ENOTCONN;
	return send_json(method, path, body, true, nullptr, nullptr, h, arg,
			 false);
}

// For a reply that may need its own size limit. It sets json_later, and the handler can reach the
// body and the JSON error through prov_reply_body() and prov_reply_json_err() while it runs.
int prov_request_large(const char *method, const char *path,
		       size_t reply_max, prov_resp_h *h, void *arg)
{
	if (prov.state != PROV_ACTIVE)
		return ENOTCONN;
	return send_json(method, path, nullptr, true, nullptr, nullptr, h, arg,
			 false, reply_max, true);
}

struct mbuf *prov_reply_body(void)
{
	return answering ? answering->body_buf : nullptr;
}

int prov_reply_json_err(void)
{
	return answering ? answering->json_err : 0;
}

// As prov_request(), but the request keeps a reference to arg, so arg must be a mem object and the
// caller may drop its own after the call.
int prov_request_owned(const char *method, const char *path,
		       const struct odict *body, prov_resp_h *h, void *arg)
{
	if (prov.state != PROV_ACTIVE)
		return ENOTCONN;
	return send_json(method, path, body, true, nullptr, nullptr, h, arg,
			 true);
}

namespace {

int send_raw(const char *method, const char *path, const char *ctype,
	     const void *body, size_t len, net_reply_h *h, void *arg,
	     bool owned)
{
	struct net_opts o = {};
	o.method = method;
	o.ctype = ctype;
	o.body = body;
	o.body_len = len;
	o.arg_ref = owned;
	return prov_send_raw(path, &o, h, arg);
}

} // namespace

// The caller fills in method, body and type; this adds URL, credential and owner tag. Unlike
// send_json(), it passes h and arg straight to the network layer.
int prov_send_raw(const char *path, struct net_opts *o, net_reply_h *h,
		  void *arg)
{
	if (prov.state != PROV_ACTIVE || !cli)
		return ENOTCONN;
	char *url = nullptr, *bearer = nullptr;
	int err = make_url(&url, path);
	if (!err)
		err = device_bearer(&bearer);
	if (!err) {
		o->url = url;
		o->bearer = bearer;
		o->owner = &raw_owner;
		err = net_send(cli, o, h, arg);
		// Both strings are freed below while o belongs to the caller, so it must not be left
		// pointing at them.
		o->url = nullptr;
		o->bearer = nullptr;
	}
	if (bearer)
		mem_secclean(bearer, strlen(bearer));
	mem_deref(bearer);
	mem_deref(url);
	return err;
}

int prov_request_raw(const char *method, const char *path, const char *ctype,
		     const void *body, size_t len, net_reply_h *h, void *arg)
{
	return send_raw(method, path, ctype, body, len, h, arg, false);
}

int prov_request_raw_owned(const char *method, const char *path,
			   const char *ctype, const void *body, size_t len,
			   net_reply_h *h, void *arg)
{
	return send_raw(method, path, ctype, body, len, h, arg, true);
}

// Uploads to a complete URL given by the caller. It sets no bearer, so the device credential
// doesn't travel to that host.
static int put_url(const char *url, const char *ctype, const void *body,
		   size_t len, net_reply_h *h, void *arg, bool owned)
{
	if (prov.state != PROV_ACTIVE || !cli)
		return ENOTCONN;
	// The comparison is case-sensitive and covers the whole prefix, 8 or 7 characters, so a bare
	// path is refused here.
	if (!url || (strncmp(url, "https://", 8) && strncmp(url, "http://", 7)))
		return EINVAL;
	struct net_opts o = {};
	o.method = "PUT";
	o.url = url;
	o.ctype = ctype;
	o.body = body ? body : "";
	o.body_len = len;
	o.owner = &raw_owner;
	o.arg_ref = owned;
	return net_send(cli, &o, h, arg);
}

int prov_put_url(const char *url, const char *ctype, const void *body,
		 size_t len, net_reply_h *h, void *arg)
{
	return put_url(url, ctype, body, len, h, arg, false);
}

int prov_put_url_owned(const char *url, const char *ctype, const void *body,
		       size_t len, net_reply_h *h, void *arg)
{
	return put_url(url, ctype, body, len, h, arg, true);
}
