// The HTTP layer on libcurl's multi interface, driven by libre's main loop:
// curl names the sockets to watch (fd_listen) and the time of its next
// timeout (one tmr); both hand control back to curl_multi_socket_action,
// after which finished transfers are handed to their handlers.
//
// A socket that the loop cannot watch (past its descriptor limit) fails
// the one request that opened it, from the loop, with EMFILE: curl is
// never told that its callback failed, since that aborts every transfer
// and leaves the multi handle unusable.
//
// A client's requests wait, out of curl's hands, until its trust anchors
// have been read (anchors.h); their time-outs count from then.
#include "services/net/http.h"

#include "log.h"
#include "services/net/anchors.h"
#include "services/net/certreason.h"
#include "services/net/jsonfault.h"
#include "services/net/trust.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <string>
#include <strings.h>
#include <vector>

extern "C" const char *svilo_version(void);

struct net_client {
	struct le le;            /* in the layer's clients */
	struct list reqs;        /* net_req, in sending order; all of them
				    wait while the anchors are being read */
	struct net_anchors *anchors;
};

namespace {

struct net_req {
	struct le le;
	struct net_client *cli;
	CURL *easy;
	struct curl_slist *hdrs;
	const void *owner;
	net_reply_h *h;
	void *arg;
	bool arg_ref;
	std::string body;        /* request body (curl reads it in place) */
	struct mbuf *reply;      /* its body, sized from its length when
				    the reply gives one */
	bool json_later;
	std::vector<std::string> reply_hdrs;  /* "Name: value" of the last reply */
	size_t reply_max;
	bool too_big;
	int fail_err;            /* it fails from the loop, and why: */
	const char *fail_msg;    /* a socket of it could not be watched, or
				    curl did not take it */
	struct le fail_le;       /* in the layer's failed list meanwhile */
	char errbuf[CURL_ERROR_SIZE];
};

/* The multi handle of this thread's loop, alive while a client exists. */
struct layer {
	CURLM *multi = nullptr;
	struct tmr tmr;
	struct list failed;      /* net_req whose socket was not watched */
	struct tmr fail_tmr;
	unsigned clients = 0;
	struct list client_list; /* net_client */
	bool halted = false;     /* net_halt: nothing goes out any more */
};

struct layer lay;

/* curl's data of a socket that the loop watches (curl_multi_assign). */
char watched;

void process_done(void);
void finish(struct net_req *r, CURLcode code);

void req_destructor(void *arg)
{
	struct net_req *r = (struct net_req *)arg;
	list_unlink(&r->le);
	list_unlink(&r->fail_le);
	if (r->easy) {
		if (lay.multi)
			curl_multi_remove_handle(lay.multi, r->easy);
		curl_easy_cleanup(r->easy);
	}
	curl_slist_free_all(r->hdrs);
	mem_deref(r->reply);
	if (r->arg_ref)
		mem_deref(r->arg);
	mem_destruct(r);
}

void fd_handler(int flags, void *arg)
{
	const int fd = (int)(intptr_t)arg;
	int ev = 0, running = 0;
	if (flags & FD_READ)
		ev |= CURL_CSELECT_IN;
	if (flags & FD_WRITE)
		ev |= CURL_CSELECT_OUT;
	if (flags & FD_EXCEPT)
		ev |= CURL_CSELECT_ERR;
	(void)curl_multi_socket_action(lay.multi, fd, ev, &running);
	process_done();
}

void fail_handler(void *arg)
{
	(void)arg;
	struct le *le;
	while ((le = list_head(&lay.failed))) {
		list_unlink(le);
		finish((struct net_req *)le->data, CURLE_OK);
	}
}

/* The request fails from the loop with err, said in msg. */
void fail_later(struct net_req *r, int err, const char *msg)
{
	if (r->fail_err)
		return;
	r->fail_err = err;
	r->fail_msg = msg;
	list_append(&lay.failed, &r->fail_le, r);
	tmr_start(&lay.fail_tmr, 0, fail_handler, nullptr);
}

/* The request that opened fd fails from the loop; curl keeps the socket
 * until the request is removed. */
void watch_failed(CURL *easy, int err)
{
	struct net_req *r = nullptr;
	(void)curl_easy_getinfo(easy, CURLINFO_PRIVATE, &r);
	if (r)
		fail_later(r, err, "socket past the descriptor limit");
}

int socket_cb(CURL *easy, curl_socket_t fd, int what, void *userp,
	      void *socketp)
{
	(void)userp;
	if (what == CURL_POLL_REMOVE) {
		if (socketp)
			fd_close(fd);
		return 0;
	}
	int flags = 0;
	if (what & CURL_POLL_IN)
		flags |= FD_READ;
	if (what & CURL_POLL_OUT)
		flags |= FD_WRITE;
	const int err = fd_listen(fd, flags, fd_handler, (void *)(intptr_t)fd);
	if (!err) {
		if (!socketp)
			(void)curl_multi_assign(lay.multi, fd, &watched);
		return 0;
	}
	_warning("http: cannot watch socket %d (%m)\n", (int)fd, err);
	watch_failed(easy, err);
	return 0;
}

void timer_handler(void *arg)
{
	int running = 0;
	(void)curl_multi_socket_action(lay.multi, CURL_SOCKET_TIMEOUT, 0,
				       &running);
	process_done();
}

int timer_cb(CURLM *multi, long timeout_ms, void *userp)
{
	if (timeout_ms < 0)
		tmr_cancel(&lay.tmr);
	else
		tmr_start(&lay.tmr, (uint64_t)timeout_ms, timer_handler,
			  nullptr);
	return 0;
}

int layer_ref(void)
{
	if (lay.clients++)
		return 0;
	if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
		lay.clients--;
		return ENOMEM;
	}
	lay.multi = curl_multi_init();
	if (!lay.multi) {
		curl_global_cleanup();
		lay.clients--;
		return ENOMEM;
	}
	tmr_init(&lay.tmr);
	tmr_init(&lay.fail_tmr);
	list_init(&lay.failed);
	list_init(&lay.client_list);
	lay.halted = false;
	curl_multi_setopt(lay.multi, CURLMOPT_SOCKETFUNCTION, socket_cb);
	curl_multi_setopt(lay.multi, CURLMOPT_TIMERFUNCTION, timer_cb);
	curl_multi_setopt(lay.multi, CURLMOPT_MAX_TOTAL_CONNECTIONS,
			  (long)NET_CONNECTIONS_MAX);
	curl_multi_setopt(lay.multi, CURLMOPT_MAXCONNECTS, (long)NET_IDLE_MAX);
	return 0;
}

void layer_unref(void)
{
	if (!lay.clients || --lay.clients)
		return;
	tmr_cancel(&lay.tmr);
	tmr_cancel(&lay.fail_tmr);
	curl_multi_cleanup(lay.multi);  /* closes the sockets it watched */
	lay.multi = nullptr;
	curl_global_cleanup();
}

void client_destructor(void *arg)
{
	struct net_client *cli = (struct net_client *)arg;
	list_unlink(&cli->le);
	list_flush(&cli->reqs);
	mem_deref(cli->anchors);
	layer_unref();
}

int map_error(CURLcode code, bool too_big)
{
	if (too_big)
		return EFBIG;
	switch (code) {
	case CURLE_OK:                    return 0;
	case CURLE_OUT_OF_MEMORY:         return ENOMEM;
	case CURLE_URL_MALFORMAT:
	case CURLE_UNSUPPORTED_PROTOCOL:  return EINVAL;
	case CURLE_COULDNT_RESOLVE_HOST:
	case CURLE_COULDNT_RESOLVE_PROXY: return EHOSTUNREACH;
	case CURLE_COULDNT_CONNECT:       return ECONNREFUSED;
	case CURLE_OPERATION_TIMEDOUT:    return ETIMEDOUT;
	case CURLE_PEER_FAILED_VERIFICATION:
	case CURLE_SSL_CACERT_BADFILE:
	case CURLE_SSL_ISSUER_ERROR:
	case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
	case CURLE_SSL_CERTPROBLEM:       return EKEYREJECTED;
	case CURLE_SSL_CONNECT_ERROR:
	case CURLE_WEIRD_SERVER_REPLY:
	case CURLE_HTTP2:
	case CURLE_BAD_CONTENT_ENCODING:  return EPROTO;
	case CURLE_FILESIZE_EXCEEDED:     return EFBIG;
	case CURLE_TOO_MANY_REDIRECTS:    return ELOOP;
	case CURLE_GOT_NOTHING:
	case CURLE_SEND_ERROR:
	case CURLE_RECV_ERROR:
	case CURLE_PARTIAL_FILE:          return ECONNRESET;
	default:                          return EIO;
	}
}

/* Why the server's certificate was refused: its cause in words when
 * known, else curl's own. */
const char *cert_refusal(struct net_req *r, CURLcode code)
{
	long verify = 0;
	(void)curl_easy_getinfo(r->easy, CURLINFO_SSL_VERIFYRESULT, &verify);
	if (const char *why = net_cert_reason(verify))
		return why;
	/* curl checks the host name itself, after a chain that passed, and
	 * says so only in its words. */
	if (code == CURLE_PEER_FAILED_VERIFICATION &&
	    strstr(r->errbuf, "host name"))
		return net_cert_wrong_host;
	return r->errbuf[0] ? r->errbuf : curl_easy_strerror(code);
}

void finish(struct net_req *r, CURLcode code)
{
	struct net_reply rep = {};
	struct odict *json = nullptr;
	long status = 0;

	rep.err = r->fail_err ? r->fail_err : map_error(code, r->too_big);
	rep.errmsg = "";
	if (r->fail_err)
		rep.errmsg = r->fail_msg;
	else if (rep.err == EKEYREJECTED)
		rep.errmsg = cert_refusal(r, code);
	else if (rep.err)
		rep.errmsg = r->errbuf[0] ? r->errbuf
			   : r->too_big ? "reply too large"
			   : curl_easy_strerror(code);
	else
		(void)curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE,
					&status);
	rep.status = (uint16_t)(status > 0 && status < 1000 ? status : 0);
	rep.body = r->reply ? r->reply->buf : nullptr;
	rep.body_len = rep.err || !r->reply ? 0 : r->reply->end;
	rep.body_buf = rep.body_len ? r->reply : nullptr;

	rep.hdrs = &r->reply_hdrs;
	std::string etag;
	if (const char *v = rep.status ? net_reply_header(&rep, "ETag")
				       : nullptr) {
		struct pl in, out;
		pl_set_str(&in, v);
		net_etag_unquote(&out, &in);
		etag.assign(out.p, out.l);
	}
	rep.etag = etag.c_str();

	if (!rep.err && rep.status && !r->json_later) {
		enum json_verdict verdict = JSON_MALFORMED;
		if (!rep.body_len) {
			rep.json_err = ENOENT;
			rep.json_fault = "the reply is empty";
		}
		else if ((rep.json_fault = net_json_fault_judged(
				  rep.body, rep.body_len, NET_JSON_DEPTH,
				  &verdict)))
			rep.json_err = net_json_verdict_bound(verdict)
				? EFBIG : EBADMSG;
		/* Judged whole: the decoder only builds what it holds. */
		else if (json_decode_odict(&json, 32, (const char *)rep.body,
					   rep.body_len, NET_JSON_DEPTH + 1)) {
			rep.json_err = EBADMSG;
			rep.json_fault = "the reply cannot be read";
		}
	}
	rep.json = json;

	_debug("http: reply %u%s%s\n", rep.status, rep.err ? ": " : "",
	       rep.errmsg);

	/* Unlinked before the call: the handler may cancel or release. */
	list_unlink(&r->le);
	r->h(&rep, r->arg);
	mem_deref(json);
	mem_deref(r);
}

void process_done(void)
{
	CURLMsg *msg;
	int left = 0;
	while (lay.multi && (msg = curl_multi_info_read(lay.multi, &left))) {
		if (msg->msg != CURLMSG_DONE)
			continue;
		struct net_req *r = nullptr;
		(void)curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &r);
		const CURLcode code = msg->data.result;
		if (r)
			finish(r, code);
	}
}

/* The buffer of a reply's body, as large as the reply says it is. */
int reply_buffer(struct net_req *r)
{
	curl_off_t length = -1;
	(void)curl_easy_getinfo(r->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T,
				&length);
	const size_t size = length > 0 && (size_t)length <= r->reply_max
		? (size_t)length : 4096;
	r->reply = mbuf_alloc(size);
	return r->reply ? 0 : ENOMEM;
}

size_t write_cb(char *ptr, size_t size, size_t nmemb, void *userdata)
{
	struct net_req *r = (struct net_req *)userdata;
	const size_t n = size * nmemb;
	const size_t held = r->reply ? r->reply->end : 0;
	if (held + n > r->reply_max) {
		r->too_big = true;
		return 0;
	}
	/* Never twice what the reply may hold. */
	if (r->reply && r->reply->end + n > r->reply->size &&
	    mbuf_resize(r->reply, std::min(std::max(r->reply->size * 2,
						    r->reply->end + n),
					   r->reply_max)))
		return 0;
	if ((!r->reply && reply_buffer(r)) ||
	    mbuf_write_mem(r->reply, (const uint8_t *)ptr, n))
		return 0;
	return n;
}

size_t header_cb(char *ptr, size_t size, size_t nitems, void *userdata)
{
	struct net_req *r = (struct net_req *)userdata;
	const size_t n = size * nitems;
	std::string line(ptr, n);
	while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
		line.pop_back();
	if (line.rfind("HTTP/", 0) == 0)
		r->reply_hdrs.clear();  /* a new reply after a redirect */
	else if (!line.empty())
		r->reply_hdrs.push_back(line);
	return n;
}

/* curl loads no CA itself (CAINFO unset): every connection gets the
 * client's anchors, read before any of its requests went to curl. */
CURLcode sslctx_cb(CURL *easy, void *ssl_ctx, void *userp)
{
	struct net_client *cli = (struct net_client *)userp;
	struct x509_store_st *store = net_anchors_store(cli->anchors);
	if (!store)
		return CURLE_SSL_CACERT_BADFILE;
	SSL_CTX_set1_cert_store((SSL_CTX *)ssl_ctx, store);
	return CURLE_OK;
}

/* The anchors are read: the requests that waited go to curl. */
void anchors_ready(void *arg)
{
	struct net_client *cli = (struct net_client *)arg;
	for (struct le *le = list_head(&cli->reqs); le; le = le->next) {
		struct net_req *r = (struct net_req *)le->data;
		if (curl_multi_add_handle(lay.multi, r->easy) != CURLM_OK)
			fail_later(r, ENOMEM, "curl did not take the request");
	}
}

bool header_value_ok(const char *v)
{
	for (; v && *v; v++)
		if ((unsigned char)*v < 0x20 || *v == 0x7f)
			return false;
	return true;
}

int add_header(struct curl_slist **l, const char *name, const char *fmt,
	       const char *value)
{
	char *line = nullptr;
	int err = re_sdprintf(&line, fmt, name, value);
	if (err)
		return err;
	struct curl_slist *n = curl_slist_append(*l, line);
	mem_deref(line);
	if (!n)
		return ENOMEM;
	*l = n;
	return 0;
}

int build_headers(struct net_req *r, const struct net_opts *o)
{
	int err = 0;
	char ua[64];
	re_snprintf(ua, sizeof(ua), "Sulvan Ilo/%s", svilo_version());

	if (o->bare) {
		err |= add_header(&r->hdrs, "Accept", "%s:", "");
	}
	else {
		err |= add_header(&r->hdrs, "Accept", "%s: %s",
				  o->json ? "application/json" : "*/*");
		err |= add_header(&r->hdrs, "User-Agent", "%s: %s", ua);
	}
	if (o->language && *o->language)
		err |= add_header(&r->hdrs, "Accept-Language", "%s: %s",
				  o->language);
	if (o->bearer)
		err |= add_header(&r->hdrs, "Authorization", "%s: Bearer %s",
				  o->bearer);
	if (o->etag && *o->etag)
		err |= add_header(&r->hdrs, "If-None-Match", "%s: \"%s\"",
				  o->etag);
	/* curl puts a form type on every body and none without: only the
	 * caller's type goes out, and only with a body. */
	err |= add_header(&r->hdrs, "Content-Type", o->body ? "%s: %s" : "%s:",
			  o->ctype ? o->ctype : "application/octet-stream");
	if (!o->body)
		err |= add_header(&r->hdrs, "Content-Length", "%s: %s", "0");
	err |= add_header(&r->hdrs, "Expect", "%s:", "");
	if (o->header)
		err |= add_header(&r->hdrs, o->header, "%s", "");
	return err ? ENOMEM : 0;
}

/* A text without blanks or control characters; null passes. */
bool token_ok(const char *v)
{
	return header_value_ok(v) && (!v || !strchr(v, ' '));
}

bool opts_ok(const struct net_opts *o)
{
	if (!o->url || (strncasecmp(o->url, "https://", 8) &&
			strncasecmp(o->url, "http://", 7)))
		return false;
	if (o->bearer && !*o->bearer)
		return false;
	return token_ok(o->method) && token_ok(o->url) && token_ok(o->bearer) &&
	       token_ok(o->language) && token_ok(o->etag) &&
	       (!o->etag || !strchr(o->etag, '"')) &&
	       header_value_ok(o->ctype) && header_value_ok(o->header) &&
	       (!o->header || (strstr(o->header, ": ") &&
			       o->header[0] != ':'));
}

int setup_easy(struct net_req *r, const struct net_opts *o)
{
	CURL *e = r->easy;
	const bool https = !strncasecmp(o->url, "https://", 8);
	CURLcode c = CURLE_OK;
#define SET(opt, val) do { if (c == CURLE_OK) c = curl_easy_setopt(e, opt, val); } while (0)
	SET(CURLOPT_PRIVATE, r);
	SET(CURLOPT_URL, o->url);
	SET(CURLOPT_PROTOCOLS_STR, "http,https");
	SET(CURLOPT_FOLLOWLOCATION, 1L);
	SET(CURLOPT_MAXREDIRS, (long)NET_REDIRECTS_MAX);
	SET(CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
	SET(CURLOPT_NOSIGNAL, 1L);
	SET(CURLOPT_SSL_VERIFYPEER, 1L);
	SET(CURLOPT_SSL_VERIFYHOST, 2L);
	SET(CURLOPT_CAINFO, nullptr);
	SET(CURLOPT_CAPATH, nullptr);
	SET(CURLOPT_SSL_CTX_FUNCTION, sslctx_cb);
	SET(CURLOPT_SSL_CTX_DATA, r->cli);
	SET(CURLOPT_CONNECTTIMEOUT_MS, (long)NET_CONNECT_TIMEOUT_MS);
	SET(CURLOPT_TIMEOUT_MS,
	    (long)(o->timeout_ms ? o->timeout_ms : (uint32_t)NET_TIMEOUT_MS));
	SET(CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)r->reply_max);
	SET(CURLOPT_WRITEFUNCTION, write_cb);
	SET(CURLOPT_WRITEDATA, r);
	SET(CURLOPT_HEADERFUNCTION, header_cb);
	SET(CURLOPT_HEADERDATA, r);
	SET(CURLOPT_ERRORBUFFER, r->errbuf);
	SET(CURLOPT_HTTPHEADER, r->hdrs);
	SET(CURLOPT_ACCEPT_ENCODING, "");
	if (o->body) {
		SET(CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)r->body.size());
		SET(CURLOPT_POSTFIELDS, r->body.data());
	}
	const char *m = o->method ? o->method : "GET";
	if (!o->body && !strcmp(m, "GET"))
		SET(CURLOPT_HTTPGET, 1L);
	else if (strcmp(m, "POST"))
		SET(CURLOPT_CUSTOMREQUEST, m);
	else if (!o->body) {
		SET(CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)0);
		SET(CURLOPT_POSTFIELDS, "");
	}
#undef SET
	if (o->body && strcmp(m, "GET") == 0)
		return EINVAL;
	return c == CURLE_OK ? 0 : (c == CURLE_OUT_OF_MEMORY ? ENOMEM : EINVAL);
}

} // namespace

int net_client_alloc(struct net_client **clip, const char *ca_file)
{
	if (!clip)
		return EINVAL;
	int err = layer_ref();
	if (err)
		return err;
	struct net_client *cli = (struct net_client *)mem_zalloc(
		sizeof(*cli), client_destructor);
	if (!cli) {
		layer_unref();
		return ENOMEM;
	}
	list_init(&cli->reqs);
	list_append(&lay.client_list, &cli->le, cli);
	err = net_trust_check_file(ca_file);
	if (!err)
		err = net_anchors_hold(&cli->anchors, ca_file, anchors_ready,
				       cli);
	if (err) {
		mem_deref(cli);
		return err;
	}
	*clip = cli;
	return 0;
}

int net_send(struct net_client *cli, const struct net_opts *o,
	      net_reply_h *h, void *arg)
{
	if (!cli || !o || !h || !opts_ok(o) || (o->body_len && !o->body))
		return EINVAL;
	if (lay.halted)
		return ECANCELED;

	struct net_req *r = mem_new<net_req>(req_destructor);
	if (!r)
		return ENOMEM;
	r->cli = cli;
	r->owner = o->owner;
	r->h = h;
	r->arg = o->arg_ref ? mem_ref(arg) : arg;
	r->arg_ref = o->arg_ref;
	r->reply_max = o->reply_max ? o->reply_max : (size_t)NET_REPLY_MAX;
	r->json_later = o->json && o->json_later;
	int err = 0;
	try {
		if (o->body)
			r->body.assign((const char *)o->body, o->body_len);
	}
	catch (...) {
		err = ENOMEM;
	}
	r->easy = err ? nullptr : curl_easy_init();
	if (!err && !r->easy)
		err = ENOMEM;
	if (!err)
		err = build_headers(r, o);
	if (!err)
		err = setup_easy(r, o);
	if (!err && net_anchors_ready(cli->anchors) &&
	    curl_multi_add_handle(lay.multi, r->easy) != CURLM_OK)
		err = ENOMEM;
	if (err) {
		mem_deref(r);
		return err;
	}
	list_append(&cli->reqs, &r->le, r);
	return 0;
}

void net_cancel(struct net_client *cli, const void *owner)
{
	if (!cli)
		return;
	struct le *le = list_head(&cli->reqs);
	while (le) {
		struct net_req *r = (struct net_req *)le->data;
		le = le->next;
		if (!owner || r->owner == owner)
			mem_deref(r);
	}
}

void net_halt(void)
{
	if (!lay.clients)
		return;
	lay.halted = true;
	struct le *le = list_head(&lay.client_list);
	while (le) {
		struct net_client *cli = (struct net_client *)le->data;
		le = le->next;
		net_cancel(cli, nullptr);
	}
}

size_t net_pending(const struct net_client *cli, const void *owner)
{
	size_t n = 0;
	for (struct le *le = cli ? list_head(&cli->reqs) : nullptr; le;
	     le = le->next)
		if (!owner || ((struct net_req *)le->data)->owner == owner)
			n++;
	return n;
}

struct x509_store_st *net_client_trust(const struct net_client *cli)
{
	return cli ? net_anchors_store(cli->anchors) : nullptr;
}

const char *net_reply_header(const struct net_reply *reply,
			      const char *name)
{
	if (!reply || !reply->hdrs || !name)
		return nullptr;
	const size_t n = strlen(name);
	for (const std::string &h :
	     *(const std::vector<std::string> *)reply->hdrs) {
		if (h.size() > n && h[n] == ':' &&
		    !strncasecmp(h.c_str(), name, n)) {
			const char *v = h.c_str() + n + 1;
			while (*v == ' ' || *v == '\t')
				v++;
			return v;
		}
	}
	return nullptr;
}

void net_etag_unquote(struct pl *out, const struct pl *value)
{
	*out = *value;
	if (value->l >= 2 && value->p[0] == '"') {
		out->p = value->p + 1;
		out->l = value->l - 2;
	}
}
