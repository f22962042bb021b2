// The sign-in client: the user signs in to the Sulvan account in the web
// browser (authorization code with PKCE, redirect to a loopback listener
// of ours or handed over by command); the refresh token is kept in
// "iam.json" and short-lived access tokens are handed to the clients.
#include "services/iam/iam.h"

#include "cmd.h"
#include "core.h"
#include "events.h"
#include "log.h"
#include "services/clock.h"
#include "services/iam/iam_int.h"
#include "services/net/failcause.h"
#include "services/net/http.h"
#include "services/net/urlpath.h"
#include "services/sms/sms.h"
#include "store.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <string>

namespace {

const char state_file[] = "iam.json";
const char default_url[] = "https://id.sulvan.com";

// PENDING_MS and TOKEN_MARGIN_MS are milliseconds, LIFETIME_DEFAULT_S is seconds. REDIRECT_MAX
// counts characters without the final NUL, so iam.redirect has one byte more.
enum {
	PENDING_MS = 600000,
	TOKEN_MARGIN_MS = 60000,
	LIFETIME_DEFAULT_S = 900,
	REDIRECT_MAX = 95,
};

// One caller of iam_token() that waits for a refresh. The list link is embedded, and
// call_waiters() frees the whole entry after its single call; arg stays the caller's.
struct waiter {
	struct le le;
	iam_token_h *h;
	void *arg;
};

// The one account and the one sign-in that may be pending. cmd_login() fills verifier, state and
// redirect, iam_redirect() checks the browser's answer against them, and exchange_reply() turns
// the result into tokens. An empty refresh means signed out. access may be missing or stale while
// refresh is set; iam_token() then fetches a new one.
struct {
	char refresh[256];
	char email[128];
	char *access;
	// On the monotonic clock, so setting the computer's clock does not move it; 0 forces a refresh
	// at the next iam_token().
	uint64_t expiry_ms;
	bool refreshing;
	struct list waiters;
	bool pending;
	char verifier[64];
	char state[32];
	char redirect[REDIRECT_MAX + 1];
	// Wall-clock seconds, unlike expiry_ms, because load() compares it with the time after a
	// restart.
	int64_t pending_since;
	// Set only while a sign-in uses our own loopback address. With a redirect given by command it
	// is null, and save() and end_pending() tell the two kinds apart by that.
	struct http_sock *listener;
	struct tmr tmr_pending;
	struct tmr tmr_release;
	struct net_client *cli;
	struct svi_cmd_reg cmd_reg;
} iam;

const char *base_url(void)
{
	const char *u = odict_get_str(core_config(), "iam_url");
	return str_isset(u) ? u : default_url;
}

bool have_store(void)
{
	return str_isset(core_data_dir());
}

// Writes the whole state anew, so whatever is left out here is gone from the file. If building the
// object fails, nothing is written and the earlier file stays.
void save(void)
{
	if (!have_store())
		return;
	struct odict *o = nullptr;
	if (odict_alloc(&o, 8))
		return;
	int err = odict_add_str(o, "refresh_token", iam.refresh);
	err |= odict_add_str(o, "email", iam.email);
	// Only a sign-in with a given redirect can go on after a restart. A listener ends with the
	// process, and its port with it, so that kind is not stored.
	if (iam.pending && !iam.listener) {
		err |= odict_add_str(o, "pending_verifier", iam.verifier);
		err |= odict_add_str(o, "pending_state", iam.state);
		err |= odict_add_str(o, "pending_redirect", iam.redirect);
		err |= odict_add_int(o, "pending_since", iam.pending_since);
	}
	if (!err)
		(void)store_write(state_file, o);
	mem_deref(o);
}

void send_state(void)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "iam.state"))
		return;
	(void)odict_add_bool(ev, "signed_in", iam.refresh[0] != '\0');
	(void)odict_add_str(ev, "email", iam.email);
	(void)odict_add_bool(ev, "pending", iam.pending);
	core_event_send(ev);
}

void send_failed(const char *code)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "iam.failed"))
		return;
	(void)odict_add_str(ev, "code", code);
	core_event_send(ev);
}

void release_handler(void *arg)
{
	iam.listener = (struct http_sock *)mem_deref(iam.listener);
}

/* Ends a pending sign-in; the listener goes on the next turn of the loop
 * (never inside its own request handler). */
void end_pending(void)
{
	// Must be worked out before pending is cleared. Only a stored sign-in needs the file
	// rewritten, which drops the verifier and state from it.
	const bool persisted = iam.pending && !iam.listener;
	iam.pending = false;
	mem_secclean(iam.verifier, sizeof(iam.verifier));
	iam.state[0] = '\0';
	iam.redirect[0] = '\0';
	tmr_cancel(&iam.tmr_pending);
	tmr_start(&iam.tmr_release, 0, release_handler, nullptr);
	if (persisted)
		save();
}

void clear_access(void)
{
	// Wiped before the release, since freeing alone would leave the token's bytes in memory.
	if (iam.access)
		mem_secclean(iam.access, strlen(iam.access));
	iam.access = (char *)mem_deref(iam.access);
	iam.expiry_ms = 0;
}

// Answers the waiters in the order they came. Each is unlinked before its handler runs and the
// head is read afresh every turn, so a handler may call iam_token() again. The token passed is
// iam.access itself, which clear_access() frees: a handler that needs it later must copy it.
void call_waiters(int err)
{
	struct le *le;
	while ((le = list_head(&iam.waiters))) {
		struct waiter *w = (struct waiter *)le->data;
		list_unlink(le);
		w->h(err, err ? nullptr : iam.access, w->arg);
		mem_deref(w);
	}
}

/* base64url of data without "=" padding. */
void b64url(char *out, size_t size, const uint8_t *data, size_t len)
{
	// One byte is kept back for the NUL. 32 bytes encode to 44 characters, 43 once the "=" is cut,
	// which fits the 64 of iam.verifier; 16 bytes give 22 for the 32 of iam.state.
	size_t olen = size - 1;
	if (base64_encode(data, len, out, &olen)) {
		out[0] = '\0';
		return;
	}
	out[olen] = '\0';
	for (char *p = out; *p; p++) {
		if (*p == '+')
			*p = '-';
		else if (*p == '/')
			*p = '_';
		else if (*p == '=')
			*p = '\0';
	}
}

/* The "email" of the access token's middle part, unchecked. */
void read_email(const char *token)
{
	// The part between the first two dots is base64url JSON. The 4096-character limit also bounds
	// the result, at most 3072 bytes, so buf is large enough. Any failure just leaves the earlier
	// email in place, as it is only for display and events here.
	const char *a = strchr(token, '.');
	const char *b = a ? strchr(a + 1, '.') : nullptr;
	if (!b || b - a - 1 > 4096)
		return;
	std::string part(a + 1, (size_t)(b - a - 1));
	for (char &c : part)
		c = c == '-' ? '+' : c == '_' ? '/' : c;
	// The decoder gets plain base64 with its padding restored: a part of 10 characters gets two
	// "=" to reach 12.
	while (part.size() % 4)
		part += '=';
	uint8_t buf[4096];
	size_t n = sizeof(buf);
	struct odict *o = nullptr;
	if (base64_decode(part.data(), part.size(), buf, &n) ||
	    json_decode_strict(&o, 8, (const char *)buf, n, 8))
		return;
	if (const char *mail = odict_get_str(o, "email"))
		str_ncpy(iam.email, mail, sizeof(iam.email));
	mem_deref(o);
}

/* Takes a token reply; false when it is not one. */
bool take_tokens(uint16_t status, const struct odict *json)
{
	const char *access = json ? odict_get_str(json, "access_token")
				  : nullptr;
	const char *refresh = json ? odict_get_str(json, "refresh_token")
				   : nullptr;
	// A refresh token of 256 characters or more is refused rather than cut, because a shortened
	// one would be useless at the next refresh. Nothing has been changed yet at this point.
	if (status != 200 || !str_isset(access) || !str_isset(refresh) ||
	    strlen(refresh) >= sizeof(iam.refresh))
		return false;
	uint32_t lifetime = 0;
	(void)odict_get_u32(json, "expires_in", &lifetime);
	if (!lifetime)
		lifetime = LIFETIME_DEFAULT_S;
	str_ncpy(iam.refresh, refresh, sizeof(iam.refresh));
	read_email(access);
	// The reply brings a new refresh token each time, so it is stored at once, after read_email()
	// so that both go into the same write.
	save();
	clear_access();
	if (str_dup(&iam.access, access))
		return false;
	// The ull makes the product 64 bits wide. With the default of 900 s the token expires 900000
	// ms from now, and iam_token() hands it out for the first 840 s.
	iam.expiry_ms = svc_mono_ms() + lifetime * 1000ull;
	return true;
}

typedef void (iam_resp_h)(int err, uint16_t status, const struct odict *json);

// The argument is the reply handler itself, cast by post(), so there is no context to allocate or
// free per request.
void post_reply(const struct net_reply *r, void *arg)
{
	((iam_resp_h *)arg)(r->err, r->status, r->json);
}

int post(const char *path, const char *ctype, const char *body,
	 iam_resp_h *h)
{
	char *url = nullptr;
	int err = re_sdprintf(&url, "%s%s", base_url(), path);
	if (err)
		return err;
	struct net_opts o = {};
	o.method = "POST";
	o.url = url;
	o.json = true;
	o.ctype = ctype;
	o.body = body;
	o.body_len = strlen(body);
	err = net_send(iam.cli, &o, post_reply, (void *)h);
	mem_deref(url);
	return err;
}

/* {"refresh_token": the stored token} */
int refresh_body(char **out)
{
	struct odict *o = nullptr;
	int err = odict_alloc(&o, 2);
	if (!err)
		err = odict_add_str(o, "refresh_token", iam.refresh);
	if (!err)
		err = json_print(out, o);
	mem_deref(o);
	return err;
}

void exchange_reply(int err, uint16_t status, const struct odict *json)
{
	if (!err && take_tokens(status, json)) {
		_info("iam: signed in as %s\n", iam.email);
		// Ended before send_state(), so the event already says that nothing is pending.
		end_pending();
		send_state();
		sms_iam_changed(true);
		// Callers may still be waiting on a refresh from before this sign-in; the new token serves
		// them too.
		call_waiters(0);
		return;
	}
	char why[NET_CAUSE_MAX];
	_warning("iam: code exchange failed (%s, %u)\n",
		 net_failure_cause(why, sizeof(why), err, status, nullptr),
		 status);
	// Only the attempt ends here. An account signed in earlier keeps its refresh token, and the
	// event reports it as such.
	end_pending();
	send_failed("exchange");
	send_state();
}

void refresh_reply(int err, uint16_t status, const struct odict *json)
{
	// Cleared before any waiter is called, so that a handler asking again can start a new refresh
	// instead of queueing behind one that is over.
	iam.refreshing = false;
	if (!err && take_tokens(status, json)) {
		call_waiters(0);
		return;
	}
	// Only a 401 signs the user out. Network errors and other statuses keep the refresh token, so
	// the next iam_token() tries again.
	if (!err && status == 401) {
		_info("iam: refresh refused (401): signed out\n");
		iam.refresh[0] = '\0';
		iam.email[0] = '\0';
		clear_access();
		save();
		send_failed("refresh");
		send_state();
		// The tokens are cleared by now, so a handler that calls iam_token() again gets EACCES at
		// once and starts no request.
		call_waiters(EACCES);
		sms_iam_changed(false);
		return;
	}
	char why[NET_CAUSE_MAX];
	_warning("iam: refresh failed (%s, %u)\n",
		 net_failure_cause(why, sizeof(why), err, status, nullptr),
		 status);
	// A reply that arrived but was not usable has err 0, which the waiters would take for success;
	// hence EPROTO.
	call_waiters(err ? err : EPROTO);
}

void revoke_reply(int err, uint16_t status, const struct odict *json)
{
	char why[NET_CAUSE_MAX];
	if (err || status >= 300)
		_info("iam: revoke: %s %u (signed out here anyway)\n",
		      net_failure_cause(why, sizeof(why), err, status, nullptr),
		      status);
}

/* A query parameter's value, decoded; false when absent or too long. */
bool query_param(char *out, size_t size, const struct pl *query,
		 const char *name)
{
	const size_t n = strlen(name);
	const char *p = query->p, *end = query->p + query->l;
	while (p < end) {
		const char *amp = (const char *)memchr(p, '&', (size_t)(end - p));
		const char *stop = amp ? amp : end;
		// A fragment ends the query: in "code=ab#x" the value is "ab", and nothing after the "#"
		// is searched.
		const char *hash = (const char *)memchr(p, '#', (size_t)(stop - p));
		if (hash)
			stop = hash;
		// The "=" right after the name keeps "state" from matching "statex=1". The first match
		// decides.
		if ((size_t)(stop - p) > n && !strncmp(p, name, n) &&
		    p[n] == '=') {
			size_t o = 0;
			for (const char *v = p + n + 1; v < stop; v++) {
				// Room for the NUL is kept, so a 64-byte buffer takes 63 decoded characters. A
				// longer value fails as a whole instead of being cut.
				if (o + 1 >= size)
					return false;
				if (*v == '+')
					out[o++] = ' ';
				else if (*v == '%' && stop - v >= 3 &&
					 isxdigit((unsigned char)v[1]) &&
					 isxdigit((unsigned char)v[2])) {
					char hex[3] = {v[1], v[2], 0};
					out[o++] = (char)strtol(hex, nullptr, 16);
					v += 2;
				}
				else
					out[o++] = *v;
			}
			out[o] = '\0';
			return true;
		}
		if (!amp || hash)
			break;
		p = amp + 1;
	}
	return false;
}

} // namespace

/* ---- redirect handling, shared by the listener and "iam.callback" ---- */

int iam_redirect(const struct pl *query)
{
	// Returns 0 once the code exchange is under way; the outcome comes later through
	// exchange_reply(). EPROTO leaves the sign-in pending, so the right redirect can still arrive,
	// while EACCES means the server's error ended it.
	if (!iam.pending)
		return EALREADY;
	char error[64], code[128], state[64];
	/* The state first: any program of this computer can reach the
	 * listener or open our address, and only the sign-in server knows
	 * the state, so only it may end the sign-in, with a code or an
	 * error. */
	if (!query_param(state, sizeof(state), query, "state") ||
	    strcmp(state, iam.state)) {
		_warning("iam: redirect without our state, ignored\n");
		return EPROTO;
	}
	if (query_param(error, sizeof(error), query, "error")) {
		end_pending();
		send_failed(error);
		send_state();
		return EACCES;
	}
	if (!query_param(code, sizeof(code), query, "code")) {
		_warning("iam: redirect without our state, ignored\n");
		return EPROTO;
	}
	char *body = nullptr;
	int err = re_sdprintf(&body, "grant_type=authorization_code"
			      "&client_id=svilo&code=%H&code_verifier=%H"
			      "&redirect_uri=%H", net_pct_encode, code,
			      net_pct_encode, iam.verifier, net_pct_encode,
			      iam.redirect);
	if (!err)
		err = post("/token", "application/x-www-form-urlencoded", body,
			   exchange_reply);
	// The body holds the code and the verifier, so it is wiped before it is freed.
	if (body)
		mem_secclean(body, strlen(body));
	mem_deref(body);
	if (err) {
		end_pending();
		send_failed("network");
		send_state();
	}
	return err;
}

namespace {

void listener_handler(struct http_conn *conn, const struct http_msg *msg,
		      void *arg)
{
	if (pl_strcmp(&msg->path, "/oauth")) {
		(void)http_ereply(conn, 404, "Not Found");
		return;
	}
	// The parameters may come with their leading "?", which query_param() would take as part of
	// the first name.
	struct pl query = msg->prm;
	if (query.l && query.p[0] == '?') {
		query.p++;
		query.l--;
	}
	const bool ok = iam_redirect(&query) == 0;
	(void)http_creply(conn, 200, "OK", "text/html; charset=utf-8",
		"<!doctype html><meta charset=utf-8><title>Sulvan Ilo</title>"
		"<body style=\"font-family:sans-serif;text-align:center;"
		"margin-top:20vh\"><h2>%s</h2><p>%s</p></body>",
		ok ? "Connecté — Sulvan Ilo" : "Connexion non terminée",
		ok ? "Vous pouvez fermer cette fenêtre. / You can close this window."
		   : "Revenez à l'application et réessayez. / Go back to the app and try again.");
}

int open_listener(char *redirect, size_t size)
{
	struct sa laddr, local;
	sa_set_str(&laddr, "127.0.0.1", 0);
	int err = http_listen(&iam.listener, &laddr, listener_handler, nullptr);
	if (!err)
		err = tcp_sock_local_get(http_sock_tcp(iam.listener), &local);
	if (err) {
		iam.listener = (struct http_sock *)mem_deref(iam.listener);
		return err;
	}
	re_snprintf(redirect, size, "http://127.0.0.1:%u/oauth",
		    sa_port(&local));
	return 0;
}

void pending_expired(void *arg)
{
	if (!iam.pending)
		return;
	end_pending();
	send_failed("timeout");
	send_state();
}

int cmd_state(const struct odict *args, struct odict **data,
	      const char **error)
{
	struct odict *o = nullptr;
	int err = odict_alloc(&o, 4);
	if (err)
		return err;
	err |= odict_add_bool(o, "signed_in", iam.refresh[0] != '\0');
	err |= odict_add_str(o, "email", iam.email);
	err |= odict_add_bool(o, "pending", iam.pending);
	if (err) {
		mem_deref(o);
		return err;
	}
	*data = o;
	return 0;
}

int cmd_login(const struct odict *args, struct odict **data,
	      const char **error)
{
	const char *given = odict_get_str(args, "redirect");
	// The length is checked here because str_ncpy() below would cut a longer address, and
	// cmd_callback() could then no longer match it.
	if (given && (!*given || strlen(given) > REDIRECT_MAX ||
		      strpbrk(given, "\r\n"))) {
		*error = "invalid";
		return EINVAL;
	}
	if (iam.pending)
		end_pending();
	// end_pending() may just have scheduled the release, which would otherwise close the new
	// listener on the next turn. The old one is closed here instead.
	tmr_cancel(&iam.tmr_release);
	iam.listener = (struct http_sock *)mem_deref(iam.listener);

	uint8_t rnd[32];
	uint8_t digest[SHA256_DIGEST_LENGTH];
	if (RAND_bytes(rnd, sizeof(rnd)) != 1)
		return EIO;
	b64url(iam.verifier, sizeof(iam.verifier), rnd, sizeof(rnd));
	// The hash is taken over the verifier's text, not the random bytes, as PKCE's S256 method
	// requires. The browser sees only this challenge; the verifier itself is sent with the code in
	// iam_redirect().
	SHA256((const uint8_t *)iam.verifier, strlen(iam.verifier), digest);
	char challenge[64];
	b64url(challenge, sizeof(challenge), digest, sizeof(digest));
	if (RAND_bytes(rnd, 16) != 1)
		return EIO;
	b64url(iam.state, sizeof(iam.state), rnd, 16);
	mem_secclean(rnd, sizeof(rnd));

	if (given)
		str_ncpy(iam.redirect, given, sizeof(iam.redirect));
	else if (int err = open_listener(iam.redirect, sizeof(iam.redirect))) {
		*error = "listen";
		return err;
	}
	char *url = nullptr;
	int err = re_sdprintf(&url, "%s/login?client_id=svilo&return_to=%H"
			      "&state=%s&code_challenge=%s"
			      "&code_challenge_method=S256", base_url(),
			      net_pct_encode, iam.redirect, iam.state,
			      challenge);
	struct odict *o = nullptr;
	if (!err)
		err = odict_alloc(&o, 2);
	if (!err)
		err = odict_add_str(o, "url", url);
	mem_deref(url);
	if (err) {
		mem_deref(o);
		return err;
	}
	// Set only when nothing can fail any more, and before save() and send_state(), which both read
	// it.
	iam.pending = true;
	iam.pending_since = svc_now_s();
	svc_tmr_start(&iam.tmr_pending, "iam.pending", PENDING_MS,
		      pending_expired, nullptr);
	save();
	send_state();
	*data = o;
	return 0;
}

int cmd_callback(const struct odict *args, struct odict **data,
		 const char **error)
{
	const char *url = odict_get_str(args, "url");
	if (!iam.pending) {
		*error = "not_pending";
		return EALREADY;
	}
	const size_t n = strlen(iam.redirect);
	// The address must be our redirect followed directly by "?". The rest is the query, whose
	// state iam_redirect() still checks.
	if (!url || strncmp(url, iam.redirect, n) || url[n] != '?') {
		*error = "invalid";
		return EINVAL;
	}
	struct pl query;
	pl_set_str(&query, url + n + 1);
	const int err = iam_redirect(&query);
	if (err == EPROTO)
		*error = "invalid";
	else if (err == EACCES)
		*error = "failed";
	return err;
}

int cmd_logout(const struct odict *args, struct odict **data,
	       const char **error)
{
	// The request is built while the token is still there. Its result does not matter:
	// revoke_reply() only logs, and the sign-out goes on regardless.
	if (iam.refresh[0]) {
		char *body = nullptr;
		if (!refresh_body(&body))
			(void)post("/revoke", "application/json", body,
				   revoke_reply);
		mem_deref(body);
	}
	if (iam.pending)
		end_pending();
	iam.refresh[0] = '\0';
	iam.email[0] = '\0';
	clear_access();
	save();
	call_waiters(EACCES);
	send_state();
	sms_iam_changed(false);
	return 0;
}

const struct svi_cmd cmd_table[] = {
	{"iam.state", cmd_state},
	{"iam.login", cmd_login},
	{"iam.callback", cmd_callback},
	{"iam.logout", cmd_logout},
};

void load(void)
{
	struct odict *o = nullptr;
	if (!have_store() || store_read(state_file, &o))
		return;
	const char *rt = odict_get_str(o, "refresh_token");
	const char *mail = odict_get_str(o, "email");
	str_ncpy(iam.refresh, rt ? rt : "", sizeof(iam.refresh));
	str_ncpy(iam.email, mail ? mail : "", sizeof(iam.email));
	const char *v = odict_get_str(o, "pending_verifier");
	const char *s = odict_get_str(o, "pending_state");
	const char *r = odict_get_str(o, "pending_redirect");
	int64_t since = 0;
	(void)odict_get_i64(o, "pending_since", &since);
	/* What is left of the sign-in's wait. A start ahead of the clock
	 * (the clock was set back since) leaves at most the whole wait, never
	 * the step on top of it. */
	const int64_t wait_s = PENDING_MS / 1000;
	// A sign-in begun 400 s ago has 200 s left. If the start lies 3600 s ahead, the sum gives 4200
	// and is held to 600.
	const int64_t left_s = std::min(since + wait_s - svc_now_s(), wait_s);
	if (str_isset(v) && str_isset(s) && str_isset(r) && left_s > 0) {
		str_ncpy(iam.verifier, v, sizeof(iam.verifier));
		str_ncpy(iam.state, s, sizeof(iam.state));
		str_ncpy(iam.redirect, r, sizeof(iam.redirect));
		iam.pending = true;
		// A start in the future is moved to now, so a later save() does not store it again.
		iam.pending_since = std::min(since, svc_now_s());
		svc_tmr_start(&iam.tmr_pending, "iam.pending",
			      (uint64_t)left_s * 1000, pending_expired,
			      nullptr);
	}
	mem_deref(o);
}

} // namespace

// The handler may run before this returns, or later from a reply, a sign-out or iam_close(). It
// gets either error 0 with a token or an error with null.
void iam_token(iam_token_h *h, void *arg)
{
	if (!h)
		return;
	if (!iam.refresh[0]) {
		h(EACCES, nullptr, arg);
		return;
	}
	if (iam.access && iam.expiry_ms > svc_mono_ms() + TOKEN_MARGIN_MS) {
		h(0, iam.access, arg);
		return;
	}
	struct waiter *w = (struct waiter *)mem_zalloc(sizeof(*w), nullptr);
	if (!w) {
		h(ENOMEM, nullptr, arg);
		return;
	}
	w->h = h;
	w->arg = arg;
	list_append(&iam.waiters, &w->le, w);
	// One refresh serves all who wait: the callers after the first only join the list, and
	// refresh_reply() answers them together.
	if (iam.refreshing)
		return;
	char *body = nullptr;
	int err = refresh_body(&body);
	if (!err)
		err = post("/refresh", "application/json", body, refresh_reply);
	if (body)
		mem_secclean(body, strlen(body));
	mem_deref(body);
	if (err)
		call_waiters(err);
	else
		iam.refreshing = true;
}

bool iam_signed_in(void)
{
	return iam.refresh[0] != '\0';
}

void iam_token_rejected(void)
{
	// The token stays in memory but counts as expired, so the next iam_token() refreshes it. The
	// sign-in itself is untouched.
	iam.expiry_ms = 0;
}

int iam_init(void)
{
	list_init(&iam.waiters);
	tmr_init(&iam.tmr_pending);
	tmr_init(&iam.tmr_release);
	const char *ca = core_cafile();
	int err = net_client_alloc(&iam.cli, ca);
	// An unusable CA file does not stop the service: the client is made without it, and only a
	// second failure is returned.
	if (err && str_isset(ca)) {
		_warning("iam: cannot load CA file %s (%m)\n", ca, err);
		err = net_client_alloc(&iam.cli, nullptr);
	}
	if (err)
		return err;
	// Before the commands are registered, so that the first "iam.state" already shows the restored
	// account.
	load();
	svi_cmd_register(&iam.cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return 0;
}

void iam_close(void)
{
	svi_cmd_unregister(&iam.cmd_reg);
	tmr_cancel(&iam.tmr_pending);
	tmr_cancel(&iam.tmr_release);
	// Waiters are answered while the rest of the state still exists, so no caller is left without
	// a reply.
	call_waiters(ECONNABORTED);
	iam.listener = (struct http_sock *)mem_deref(iam.listener);
	clear_access();
	iam.cli = (struct net_client *)mem_deref(iam.cli);
	mem_secclean(iam.refresh, sizeof(iam.refresh));
	mem_secclean(iam.verifier, sizeof(iam.verifier));
	// Only memory is cleared, without a save(): the file keeps the account and any stored sign-in
	// for the next iam_init().
	iam.refresh[0] = iam.email[0] = '\0';
	iam.pending = iam.refreshing = false;
	iam.state[0] = iam.redirect[0] = '\0';
}
