// The WebSocket client: a TCP connection, TLS verified like the HTTP
// layer, the HTTP/1.1 upgrade (Sec-WebSocket-Key and -Accept), then frames
// through the reader of wsframe.h. Closing is reported from the event
// loop, never from inside a handler of the TCP or TLS layer.
#include "services/net/websock.h"

#include "log.h"
#include "services/clock.h"
#include "services/net/wsframe.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <openssl/x509_vfy.h>
#include <strings.h>
#include <sys/socket.h>

namespace {

enum {
	HOST_MAX = 255,
	HEAD_MAX = 16384,
	CLOSE_NORMAL = 1000,
};

// RFC 6455 fixes this text. accept_of appends it to the key, so changing it makes upgrade_ok
// refuse conforming servers.
const char accept_guid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

enum ws_state {
	ST_RESOLVING,
	ST_CONNECTING,     /* TCP and TLS, then the upgrade request */
	ST_UPGRADING,      /* waiting for the 101 */
	ST_OPEN,
	ST_CLOSING,        /* our close frame sent (ws_shutdown) */
	ST_DONE,           /* ended: the close handler is due or called */
};

struct resolve_job;

} // namespace

// The caller holds the connection until ws_shutdown, after which finish_h releases it. How far it
// has come decides which of job, tls, tcp, tc and head are set; the others are null, which the
// destructor copes with.
struct ws_conn {
	enum ws_state state;
	char host[HOST_MAX + 1];
	uint16_t port;
	bool host_is_ip;
	char *target;          /* path and query */
	char *header;
	X509_STORE *trust;
	uint32_t keepalive_s;
	// 16 random bytes make 24 base64 characters, which leaves room for the terminator.
	char key[32];
	struct resolve_job *job;
	struct tls *tls;
	struct tcp_conn *tcp;
	struct tls_conn *tc;
	struct mbuf *head;     /* the upgrade reply so far */
	struct ws_reader reader;
	struct tmr tmr;
	uint64_t last_rx_ms;
	char verify_err[128];
	int close_err;
	bool *gone;            /* set when the connection is freed */
	ws_estab_h *estabh;
	ws_text_h *texth;
	ws_dropped_h *droppedh;
	ws_close_h *closeh;
	void *arg;
	ws_done_h *doneh;
	void *done_arg;
};

namespace {

/* Resolution of a host name on a worker thread; the connection may go
 * before it ends (conn is then null). */
struct resolve_job {
	struct ws_conn *conn;
	char host[HOST_MAX + 1];
	uint16_t port;
	struct sa addr;
	int err;
};

void report_h(void *arg);
void finish_h(void *arg);
void connect_addr(struct ws_conn *c, const struct sa *addr);

void conn_destructor(void *arg)
{
	struct ws_conn *c = (struct ws_conn *)arg;
	// Tells handled or upgrade_read, still on the stack, that c must not be touched again.
	if (c->gone)
		*c->gone = true;
	// The worker may still be using the job, so it is only detached here; resolve_done frees it.
	if (c->job)
		c->job->conn = nullptr;
	// A timer left armed would call its handler with freed memory.
	tmr_cancel(&c->tmr);
	mem_deref(c->tc);
	mem_deref(c->tcp);
	mem_deref(c->tls);
	mem_deref(c->head);
	mem_deref(c->target);
	mem_deref(c->header);
	X509_STORE_free(c->trust);
	ws_reader_reset(&c->reader);
}

/* Ends the connection: its close handler runs from the loop, or, while it
 * is shut down (ws_shutdown), it is freed and its done handler runs. */
void fail(struct ws_conn *c, int err)
{
	if (c->state == ST_DONE)
		return;
	// Read before the state is overwritten, since it picks the handler: after ws_shutdown the end
	// goes to the done handler.
	const bool closing = c->state == ST_CLOSING;
	c->state = ST_DONE;
	c->close_err = err;
	// Even a delay of 0 goes through the loop, so c outlives the call to fail and its callers may
	// still use it.
	tmr_start(&c->tmr, 0, closing ? finish_h : report_h, c);
}

void report_h(void *arg)
{
	struct ws_conn *c = (struct ws_conn *)arg;
	c->tc = (struct tls_conn *)mem_deref(c->tc);
	c->tcp = (struct tcp_conn *)mem_deref(c->tcp);
	// Copied because the fields are cleared before the call. c is not touched after h, which may
	// free it.
	ws_close_h *h = c->closeh;
	c->estabh = nullptr;
	c->texth = nullptr;
	c->droppedh = nullptr;
	c->closeh = nullptr;
	if (h)
		h(c->close_err, c->arg);
}

void finish_h(void *arg)
{
	struct ws_conn *c = (struct ws_conn *)arg;
	// Copied out before mem_deref, which may free c along with these fields.
	ws_done_h *done = c->doneh;
	void *done_arg = c->done_arg;
	mem_deref(c);
	if (done)
		done(done_arg);
}

int send_frame(struct ws_conn *c, uint8_t opcode, const uint8_t *data,
	       size_t len)
{
	if (!c->tcp)
		return ENOTCONN;
	struct mbuf *mb = mbuf_alloc(len + WS_HDR_MAX);
	if (!mb)
		return ENOMEM;
	// RFC 6455 has a client mask its frames, with a new mask for each one.
	uint8_t mask[4];
	rand_bytes(mask, sizeof(mask));
	int err = ws_frame_encode(mb, opcode, true, data, len, mask);
	if (!err) {
		// Encoding leaves the position at the end, and tcp_send sends from the position onwards.
		mb->pos = 0;
		err = tcp_send(c->tcp, mb);
	}
	mem_deref(mb);
	return err;
}

void close_frame_send(struct ws_conn *c, uint16_t code)
{
	const uint8_t payload[2] = {(uint8_t)(code >> 8), (uint8_t)code};
	(void)send_frame(c, WS_CLOSE, payload, sizeof(payload));
}

// Takes the first line that starts with name, in any case, with a colon directly after it. The
// value is not copied: it points into head and lasts only as long as that buffer.
bool header_value(const char *head, size_t len, const char *name,
		  struct pl *value)
{
	const size_t nlen = strlen(name);
	const char *p = head, *end = head + len;
	while (p < end) {
		const char *eol = (const char *)memchr(p, '\n', (size_t)(end - p));
		const char *line_end = eol ? eol : end;
		if ((size_t)(line_end - p) > nlen && !strncasecmp(p, name, nlen) &&
		    p[nlen] == ':') {
			const char *v = p + nlen + 1, *ve = line_end;
			while (v < ve && (*v == ' ' || *v == '\t'))
				v++;
			// This also drops the "\r", which remains because lines are split at "\n".
			while (ve > v && isspace((unsigned char)ve[-1]))
				ve--;
			value->p = v;
			value->l = (size_t)(ve - v);
			return true;
		}
		p = line_end + 1;
	}
	return false;
}

// Finds token as a whole word in a comma-separated list, in any case. In "keep-alive, Upgrade" the
// word "upgrade" matches at 12, after a blank and up to the end at 19; in "upgrades" it would not
// match.
bool pl_has_token(const struct pl *v, const char *token)
{
	const size_t n = strlen(token);
	for (size_t i = 0; i + n <= v->l; i++) {
		if (strncasecmp(v->p + i, token, n))
			continue;
		const bool start = !i || v->p[i - 1] == ',' || v->p[i - 1] == ' ';
		const bool stop = i + n == v->l || v->p[i + n] == ',' ||
				  v->p[i + n] == ' ';
		if (start && stop)
			return true;
	}
	return false;
}

void accept_of(char out[32], const char *key)
{
	// 24 characters of key and 36 of accept_guid fit here; the 20-byte digest becomes 28
	// characters, within the 31 offered below.
	char text[80];
	const int n = re_snprintf(text, sizeof(text), "%s%s", key, accept_guid);
	uint8_t digest[SHA_DIGEST_LENGTH];
	SHA1((const uint8_t *)text, (size_t)n, digest);
	size_t olen = 31;
	(void)base64_encode(digest, sizeof(digest), out, &olen);
	out[olen] = '\0';
}

/* The upgrade reply: true when it accepts the connection. */
bool upgrade_ok(const struct ws_conn *c, const char *head, size_t len)
{
	if (len < 12 || strncmp(head, "HTTP/1.1 101", 12))
		return false;
	struct pl upgrade, connection, accept;
	if (!header_value(head, len, "Upgrade", &upgrade) ||
	    pl_strcasecmp(&upgrade, "websocket") ||
	    !header_value(head, len, "Connection", &connection) ||
	    !pl_has_token(&connection, "upgrade") ||
	    !header_value(head, len, "Sec-WebSocket-Accept", &accept))
		return false;
	// The expected value depends on the key of this very request, so a reply meant for another one
	// is refused. The comparison minds case, as base64 does.
	char expected[32];
	accept_of(expected, c->key);
	return !pl_strcmp(&accept, expected);
}

void keepalive_h(void *arg)
{
	struct ws_conn *c = (struct ws_conn *)arg;
	// Any bytes received count as an answer, since tcp_recv_h sets last_rx_ms for them all. With
	// keepalive_s at 30, a tick that finds 60000 ms of silence ends the connection; an earlier one
	// sends a ping.
	if (svc_mono_ms() - c->last_rx_ms >= 2000ull * c->keepalive_s) {
		_info("websock: %s: no answer for %u s\n", c->host,
		      2 * c->keepalive_s);
		fail(c, ETIMEDOUT);
		return;
	}
	(void)send_frame(c, WS_PING, nullptr, 0);
	svc_tmr_start(&c->tmr, "websock.ping", c->keepalive_s * 1000ull,
		      keepalive_h, c);
}

/* Runs a handler that may free the connection; false when it did. */
template <typename Call>
bool handled(struct ws_conn *c, Call call)
{
	bool gone = false;
	c->gone = &gone;
	call();
	// c is freed memory at this point, so not even c->gone may be reset.
	if (gone)
		return false;
	c->gone = nullptr;
	return true;
}

bool frame_h(uint8_t opcode, const uint8_t *data, size_t len, void *arg)
{
	struct ws_conn *c = (struct ws_conn *)arg;
	switch (opcode) {
	case WS_TEXT:
		if (c->state == ST_OPEN && c->texth &&
		    !handled(c, [&] { c->texth((const char *)data, len, c->arg); }))
			return false;
		// The handler may have called ws_shutdown. Frames are still taken in ST_CLOSING, so that
		// the server's close frame is seen.
		return c->state == ST_OPEN || c->state == ST_CLOSING;
	case WS_DROPPED:
		if (c->state == ST_OPEN && c->droppedh &&
		    !handled(c, [&] { c->droppedh(c->arg); }))
			return false;
		return c->state == ST_OPEN || c->state == ST_CLOSING;
	case WS_PING:
		if (c->state == ST_OPEN)
			(void)send_frame(c, WS_PONG, data, len);
		return true;
	case WS_CLOSE:
		// This answers our own close frame, so nothing is sent back. Freeing is left to the timer
		// because the reader now calling is part of c.
		if (c->state == ST_CLOSING) {
			tmr_start(&c->tmr, 0, finish_h, c);
			c->state = ST_DONE;
			return false;
		}
		// Returns the server's own code: bytes 0x03 0xE9 give 1001. A payload shorter than two
		// bytes has no code, so 1000 is sent.
		close_frame_send(c, len >= 2 ? (uint16_t)(data[0] << 8 | data[1])
					     : (uint16_t)CLOSE_NORMAL);
		fail(c, 0);
		return false;
	default:
		return true;
	}
}

void feed(struct ws_conn *c, const uint8_t *data, size_t len)
{
	const int err = ws_reader_feed(&c->reader, data, len, frame_h, c);
	// ECANCELED must leave c alone: a handler run through frame_h may have freed it.
	if (err && err != ECANCELED) {
		_warning("websock: %s: bad frame from the server (%m)\n",
			 c->host, err);
		close_frame_send(c, 1002);
		fail(c, EPROTO);
	}
}

void upgrade_read(struct ws_conn *c, struct mbuf *mb)
{
	if (mbuf_write_mem(c->head, mbuf_buf(mb), mbuf_get_left(mb))) {
		fail(c, ENOMEM);
		return;
	}
	const char *head = (const char *)c->head->buf;
	const size_t have = c->head->end;
	const char *end = nullptr;
	// Searched from the start after each read, so an end mark split between two reads is found
	// too.
	for (size_t i = 0; i + 4 <= have && !end; i++)
		if (!memcmp(head + i, "\r\n\r\n", 4))
			end = head + i + 4;
	if (!end) {
		// Without this limit a server that never ends its head could keep the buffer growing until
		// the handshake timer fires.
		if (have > HEAD_MAX) {
			_warning("websock: %s: upgrade reply too long\n", c->host);
			fail(c, EPROTO);
		}
		return;
	}
	const size_t hlen = (size_t)(end - head);
	if (!upgrade_ok(c, head, hlen)) {
		struct pl status = PL_INIT;
		(void)re_regex(head, hlen, "HTTP/1.1 [0-9]+", &status);
		_warning("websock: %s: upgrade refused (%r)\n", c->host, &status);
		fail(c, EPROTO);
		return;
	}
	c->state = ST_OPEN;
	// Either branch puts an end to the handshake timer, which would otherwise close the open
	// connection.
	if (c->keepalive_s)
		svc_tmr_start(&c->tmr, "websock.ping",
			      c->keepalive_s * 1000ull, keepalive_h, c);
	else
		tmr_cancel(&c->tmr);
	// Frames may arrive together with the head: with 140 bytes received and a head of 129, the
	// last 11 go to feed. The buffer is taken out of c so that it survives a handler that frees c.
	struct mbuf *rest = c->head;
	c->head = nullptr;
	bool gone = false;
	c->gone = &gone;
	if (c->estabh)
		c->estabh(c->arg);
	if (!gone) {
		c->gone = nullptr;
		if (c->state == ST_OPEN && rest->end > hlen)
			feed(c, rest->buf + hlen, rest->end - hlen);
	}
	mem_deref(rest);
}

void tcp_recv_h(struct mbuf *mb, void *arg)
{
	struct ws_conn *c = (struct ws_conn *)arg;
	c->last_rx_ms = svc_mono_ms();
	/* the layers below stay alive while a handler releases c */
	struct tcp_conn *tcp = (struct tcp_conn *)mem_ref(c->tcp);
	struct tls_conn *tc = (struct tls_conn *)mem_ref(c->tc);
	if (c->state == ST_UPGRADING)
		upgrade_read(c, mb);
	else if (c->state == ST_OPEN || c->state == ST_CLOSING)
		feed(c, mbuf_buf(mb), mbuf_get_left(mb));
	mem_deref(tc);
	mem_deref(tcp);
}

void tcp_estab_h(void *arg)
{
	struct ws_conn *c = (struct ws_conn *)arg;
	uint8_t raw[16];
	rand_bytes(raw, sizeof(raw));
	size_t klen = sizeof(c->key) - 1;
	(void)base64_encode(raw, sizeof(raw), c->key, &klen);
	c->key[klen] = '\0';
	// url_split took the brackets off an IPv6 address, and the Host line needs them back.
	const bool v6 = strchr(c->host, ':') != nullptr;
	char port[8] = "";
	if (c->port != 443)
		(void)re_snprintf(port, sizeof(port), ":%u", c->port);
	struct mbuf *mb = mbuf_alloc(512);
	int err = mb ? 0 : ENOMEM;
	// The closing "\r\n" is the blank line that ends the request, so the caller's header text must
	// end each of its own lines.
	if (!err)
		err = mbuf_printf(mb,
			"GET %s HTTP/1.1\r\n"
			"Host: %s%s%s%s\r\n"
			"Upgrade: websocket\r\n"
			"Connection: Upgrade\r\n"
			"Sec-WebSocket-Key: %s\r\n"
			"Sec-WebSocket-Version: 13\r\n"
			"%s\r\n",
			c->target, v6 ? "[" : "", c->host, v6 ? "]" : "", port,
			c->key, c->header ? c->header : "");
	if (mb)
		mb->pos = 0;
	if (!err)
		err = tcp_send(c->tcp, mb);
	mem_deref(mb);
	if (err) {
		fail(c, err);
		return;
	}
	c->head = mbuf_alloc(1024);
	if (!c->head) {
		fail(c, ENOMEM);
		return;
	}
	c->state = ST_UPGRADING;
}

void tcp_close_h(int err, void *arg)
{
	struct ws_conn *c = (struct ws_conn *)arg;
	// Once our close frame is out, a closed connection is the expected end whatever err says, and
	// the rest of the shutdown wait is cut short.
	if (c->state == ST_CLOSING) {
		c->state = ST_DONE;
		tmr_start(&c->tmr, 0, finish_h, c);
		return;
	}
	// Looked at before err, because the reason noted by verify_h says more than the error of the
	// broken handshake.
	if (c->verify_err[0]) {
		_warning("websock: %s: certificate refused: %s\n", c->host,
			 c->verify_err);
		fail(c, EKEYREJECTED);
		return;
	}
	// While connecting, an error other than refusal or timeout becomes EPROTO. A close without an
	// error, or a later loss, becomes ECONNRESET.
	if (c->state == ST_CONNECTING && err == ECONNREFUSED)
		fail(c, ECONNREFUSED);
	else if (err == ETIMEDOUT)
		fail(c, ETIMEDOUT);
	else
		fail(c, c->state == ST_CONNECTING && err ? EPROTO : ECONNRESET);
}

int verify_h(int ok, X509_STORE_CTX *store)
{
	if (ok)
		return ok;
	// OpenSSL passes no argument of ours, so c is reached through the context's app data, set in
	// tls_setup.
	SSL *ssl = (SSL *)X509_STORE_CTX_get_ex_data(
		store, SSL_get_ex_data_X509_STORE_CTX_idx());
	struct ws_conn *c = ssl ? (struct ws_conn *)SSL_CTX_get_app_data(
					  SSL_get_SSL_CTX(ssl))
				: nullptr;
	// Keeps the first error only, as tcp_close_h logs a single reason.
	if (c && !c->verify_err[0])
		str_ncpy(c->verify_err, X509_verify_cert_error_string(
				 X509_STORE_CTX_get_error(store)),
			 sizeof(c->verify_err));
	return 0;
}

/* The TLS context of one connection: the service clients' trust, peer
 * verification, and the host name (or address) the certificate must
 * name. */
int tls_setup(struct ws_conn *c)
{
	int err = tls_alloc(&c->tls, TLS_METHOD_SSLV23, nullptr, nullptr);
	if (err)
		return err;
	SSL_CTX *ctx = tls_openssl_context(c->tls);
	// The set1 form takes its own reference, so c->trust remains ours to free in the destructor.
	SSL_CTX_set1_cert_store(ctx, c->trust);
	SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, verify_h);
	SSL_CTX_set_app_data(ctx, c);
	X509_VERIFY_PARAM *param = SSL_CTX_get0_param(ctx);
	X509_VERIFY_PARAM_set_hostflags(param,
					X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
	const int ok = c->host_is_ip
		? X509_VERIFY_PARAM_set1_ip_asc(param, c->host)
		: X509_VERIFY_PARAM_set1_host(param, c->host, 0);
	return ok == 1 ? 0 : EINVAL;
}

void connect_addr(struct ws_conn *c, const struct sa *addr)
{
	c->state = ST_CONNECTING;
	int err = tls_setup(c);
	if (!err)
		err = tcp_connect(&c->tcp, addr, tcp_estab_h, tcp_recv_h,
				  tcp_close_h, c);
	if (!err)
		err = tls_start_tcp(&c->tc, c->tls, c->tcp, 0);
	// Server name indication carries host names only, not addresses (RFC 6066).
	if (!err && !c->host_is_ip)
		err = tls_set_servername(c->tc, c->host);
	// Reported from the loop, so ws_connect still returns 0 when an address fails here.
	if (err)
		fail(c, err);
}

void timeout_h(void *arg)
{
	struct ws_conn *c = (struct ws_conn *)arg;
	_info("websock: %s: no connection after %u ms\n", c->host,
	      (unsigned)WS_HANDSHAKE_TIMEOUT_MS);
	fail(c, ETIMEDOUT);
}

// Runs beside the event loop and touches the job alone, since c may be freed meanwhile. A failed
// lookup travels in job->err; the return value is 0 either way.
int resolve_work(void *arg)
{
	struct resolve_job *job = (struct resolve_job *)arg;
	struct addrinfo hints = {}, *res = nullptr;
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	if (getaddrinfo(job->host, nullptr, &hints, &res) || !res) {
		job->err = EHOSTUNREACH;
		return 0;
	}
	job->err = sa_set_sa(&job->addr, res->ai_addr);
	sa_set_port(&job->addr, job->port);
	freeaddrinfo(res);
	return 0;
}

void resolve_done(int err, void *arg)
{
	struct resolve_job *job = (struct resolve_job *)arg;
	struct ws_conn *c = job->conn;
	// conn is null when the connection was freed during the lookup; only the job is left to
	// release.
	if (c) {
		c->job = nullptr;
		if (err || job->err)
			fail(c, job->err ? job->err : err);
		else
			connect_addr(c, &job->addr);
	}
	mem_deref(job);
}

/* wss://host[:port]/path?query into c. */
int url_split(struct ws_conn *c, const char *url)
{
	static const char scheme[] = "wss://";
	if (!url || strncasecmp(url, scheme, sizeof(scheme) - 1))
		return EINVAL;
	const char *p = url + sizeof(scheme) - 1;
	const char *hend;
	const char *host = p;
	if (*p == '[') {
		host = p + 1;
		hend = strchr(host, ']');
		if (!hend)
			return EINVAL;
		p = hend + 1;
	}
	else {
		hend = p + strcspn(p, ":/?#");
		p = hend;
	}
	const size_t hlen = (size_t)(hend - host);
	if (!hlen || hlen > HOST_MAX)
		return EINVAL;
	memcpy(c->host, host, hlen);
	c->host[hlen] = '\0';
	for (const char *h = c->host; *h; h++)
		if ((unsigned char)*h <= ' ' || *h == '@' || *h == '\\')
			return EINVAL;
	c->port = 443;
	if (*p == ':') {
		char *end = nullptr;
		const unsigned long port = strtoul(p + 1, &end, 10);
		if (end == p + 1 || !port || port > 65535)
			return EINVAL;
		c->port = (uint16_t)port;
		p = end;
	}
	if (*p && *p != '/' && *p != '?')
		return EINVAL;
	// Blanks and control characters would break the request line that tcp_estab_h prints, and a
	// fragment has no place in a request.
	for (const char *t = p; *t; t++)
		if ((unsigned char)*t <= ' ' || *t == 0x7f || *t == '#')
			return EINVAL;
	struct sa probe;
	c->host_is_ip = !sa_set_str(&probe, c->host, c->port);
	return re_sdprintf(&c->target, "%s%s", *p == '/' ? "" : "/", p);
}

} // namespace

int ws_connect(struct ws_conn **wcp, const struct ws_opts *opts,
	       ws_estab_h *estabh, ws_text_h *texth, ws_close_h *closeh,
	       void *arg)
{
	if (!wcp || !opts || !opts->trust)
		return EINVAL;
	struct ws_conn *c = (struct ws_conn *)mem_zalloc(sizeof(*c),
							 conn_destructor);
	if (!c)
		return ENOMEM;
	ws_reader_init(&c->reader, opts->msg_max ? opts->msg_max
						     : (size_t)WS_MSG_MAX);
	tmr_init(&c->tmr);
	c->estabh = estabh;
	c->texth = texth;
	c->droppedh = opts->droppedh;
	c->closeh = closeh;
	c->arg = arg;
	c->keepalive_s = opts->keepalive_s;
	int err = url_split(c, opts->url);
	if (!err && opts->header)
		err = str_dup(&c->header, opts->header);
	// The extra reference lets the caller free its store at any time; the destructor gives ours
	// back.
	if (!err && X509_STORE_up_ref(opts->trust) == 1)
		c->trust = opts->trust;
	else if (!err)
		err = ENOMEM;
	if (err) {
		mem_deref(c);
		return err;
	}
	// Armed before the lookup, so one limit covers resolving, TCP, TLS and the upgrade together.
	tmr_start(&c->tmr, WS_HANDSHAKE_TIMEOUT_MS, timeout_h, c);
	if (c->host_is_ip) {
		struct sa addr;
		(void)sa_set_str(&addr, c->host, c->port);
		connect_addr(c, &addr);
	}
	else {
		struct resolve_job *job = (struct resolve_job *)mem_zalloc(
			sizeof(*job), nullptr);
		err = job ? 0 : ENOMEM;
		if (job) {
			job->conn = c;
			str_ncpy(job->host, c->host, sizeof(job->host));
			job->port = c->port;
			// If the worker can't be started the job is released here, and c->job stays null so
			// that the destructor does not reach into it.
			err = re_thread_async(resolve_work, resolve_done, job);
			if (err)
				mem_deref(job);
			else
				c->job = job;
		}
		if (err) {
			mem_deref(c);
			return err;
		}
	}
	*wcp = c;
	return 0;
}

int ws_send_text(struct ws_conn *wc, const char *text, size_t len)
{
	if (!wc || (len && !text))
		return EINVAL;
	if (wc->state != ST_OPEN)
		return ENOTCONN;
	return send_frame(wc, WS_TEXT, (const uint8_t *)text, len);
}

bool ws_is_open(const struct ws_conn *wc)
{
	return wc && wc->state == ST_OPEN;
}

void ws_shutdown(struct ws_conn *wc, ws_done_h *done, void *arg)
{
	if (!wc)
		return;
	// From here on, done is the only handler of the caller that can still be called.
	wc->estabh = nullptr;
	wc->texth = nullptr;
	wc->droppedh = nullptr;
	wc->closeh = nullptr;
	wc->doneh = done;
	wc->done_arg = arg;
	if (wc->state == ST_OPEN) {
		close_frame_send(wc, CLOSE_NORMAL);
		wc->state = ST_CLOSING;
		// A silent server delays the end by this wait at most; its close frame or the end of the
		// TCP connection brings it forward.
		tmr_start(&wc->tmr, WS_SHUTDOWN_WAIT_MS, finish_h, wc);
		return;
	}
	// Without an open WebSocket there is no close frame to exchange. Freeing still waits for the
	// loop, as this may be called from inside a handler.
	wc->state = ST_DONE;
	tmr_start(&wc->tmr, 0, finish_h, wc);
}
