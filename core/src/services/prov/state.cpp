// Pairing and enrolment: the state machine of the provisioning client,
// its commands, and the identity of the enrolled computer.
#include "services/prov/prov_int.h"

#include "cmd.h"
#include "core.h"
#include "corefeatures.h"
#include "events.h"
#include "log.h"
#include "services/clock.h"
#include "services/iam/iam.h"
#include "services/net/urlpath.h"
#include "store.h"

#include <cstring>
#include <strings.h>

// The client's one shared state: pairing, identity, timers and paces. prov_init() and prov_close()
// reset it as a whole; in between, replies and timers check prov.state before they act on it.
struct prov_mod prov;

namespace {

const char identity_file[] = "prov/identity.json";
// Lets a code survive a restart. While this file exists prov_pairing_start() takes the old code up
// again, so whoever wants a new one removes it first.
const char pairing_file[] = "prov/pairing.json";

struct list watches = LIST_INIT;
struct svi_cmd_reg cmd_reg;

/* Replies are matched to the state that sent them. */
bool in_state(enum prov_state s)
{
	return prov.state == s;
}

void copy_str(char *dst, size_t size, const char *src)
{
	str_ncpy(dst, src ? src : "", size);
}

// Stops polling and the renewal together: a renewal left running would swap the code while an
// enrolment is under way.
void cancel_pairing_timers(void)
{
	tmr_cancel(&prov.tmr_poll);
	tmr_cancel(&prov.tmr_renew);
}

void clear_pairing(void)
{
	prov.pairing = prov_pairing{};
}

int identity_save(void)
{
	struct odict *o = nullptr;
	int err = odict_alloc(&o, 8);
	if (err)
		return err;
	// The errors are OR-ed together, so only zero or non-zero has a meaning afterwards; the file
	// is written only if each field went in.
	err |= odict_add_str(o, "base_url", prov.base_url);
	err |= odict_add_str(o, "device_id", prov.id.device_id);
	err |= odict_add_str(o, "device_secret", prov.id.device_secret);
	// An absent endpoint is left out of the file; copy_str() turns the missing value back into an
	// empty string on loading.
	if (prov.id.endpoint_id[0])
		err |= odict_add_str(o, "endpoint_id", prov.id.endpoint_id);
	if (!err)
		err = store_write(identity_file, o);
	mem_deref(o);
	return err;
}

bool identity_load(void)
{
	struct odict *o = nullptr;
	if (store_read(identity_file, &o))
		return false;
	const char *url = odict_get_str(o, "base_url");
	const char *id = odict_get_str(o, "device_id");
	const char *secret = odict_get_str(o, "device_secret");
	// The stored credentials count only for the service they were issued by. prov.base_url must
	// therefore be set before this runs, and must match to the character.
	const bool ok = url && !strcmp(url, prov.base_url) && str_isset(id) &&
			str_isset(secret);
	if (ok) {
		copy_str(prov.id.device_id, sizeof(prov.id.device_id), id);
		copy_str(prov.id.device_secret, sizeof(prov.id.device_secret),
			 secret);
		copy_str(prov.id.endpoint_id, sizeof(prov.id.endpoint_id),
			 odict_get_str(o, "endpoint_id"));
	}
	mem_deref(o);
	return ok;
}

void identity_clear(void)
{
	// Wipes the secret before the plain reset, which alone could be optimised away or leave
	// padding untouched.
	mem_secclean(&prov.id, sizeof(prov.id));
	prov.id = prov_identity{};
}

void emit_pairing(uint32_t expires_in)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "prov.pairing"))
		return;
	(void)odict_add_str(ev, "code", prov.pairing.code);
	(void)odict_add_int(ev, "expires_in", expires_in);
	(void)odict_add_bool(ev, "signin", prov.pairing.signin);
	core_event_send(ev);
}

void poll_handler(void *arg);
void renew_handler(void *arg);

void set_poll_ms(uint64_t ms)
{
	svc_tmr_start(&prov.tmr_poll, "prov.poll", net_pace_floor_ms(ms),
		      poll_handler, nullptr);
}

void set_poll(void)
{
	// The 64-bit factor keeps a large interval from wrapping; 5 s gives 5000 ms.
	set_poll_ms(prov.pairing.poll_s * 1000ull);
}

// This timer has two uses: it replaces a code when its time is up, and it retries after a pairing
// request that failed. Both end in renew_handler().
void set_renew_ms(uint64_t ms)
{
	svc_tmr_start(&prov.tmr_renew, "prov.renew", net_pace_floor_ms(ms),
		      renew_handler, nullptr);
}

void activate(void);

/* ---- enrolment ---- */

enum enroll_path { ENROLL_PAIRING, ENROLL_KEY, ENROLL_SIGNIN };

// Ends the three ways of enrolling; arg carries which one it was. A reply that arrives after the
// state has moved on is dropped, so it can't replace an identity or restart pairing.
void enroll_reply(int err, uint16_t status, const struct odict *json,
		  const char *etag, void *arg)
{
	const enum enroll_path path = (enum enroll_path)(intptr_t)arg;
	if (!in_state(PROV_ENROLLING))
		return;
	const char *id = json ? odict_get_str(json, "device_id") : nullptr;
	const char *secret = json ? odict_get_str(json, "device_secret")
				  : nullptr;
	// A 201 without id or secret is a failure too. With err 0 the event then carries the status
	// and no message.
	if (err || status != 201 || !str_isset(id) || !str_isset(secret)) {
		prov_emit_error(path == ENROLL_SIGNIN ? "signin" : "enroll",
				status, prov_error_code(json), err);
		// On a conflict the same pairing is kept and polled again; enroll_send() left prov.pairing
		// in place for this.
		if (path == ENROLL_PAIRING && status == 409) {
			prov_set_state(PROV_PAIRING);
			set_poll();
			return;
		}
		// The pairing has been used up, and prov_pairing_start() would otherwise resume it from
		// the file. After a failed key or sign-in the file stays, so the code on display comes
		// back.
		if (path == ENROLL_PAIRING)
			(void)store_remove(pairing_file);
		prov_pairing_start();
		return;
	}
	const char *endpoint = odict_get_str(json, "endpoint_id");
	// Compared before identity_clear() wipes the old endpoint. Watches forget what they hold only
	// when a known endpoint is replaced by a different one, not when the same one enrols anew.
	if (prov.id.endpoint_id[0] && endpoint &&
	    strcmp(endpoint, prov.id.endpoint_id))
		prov_watch_forget();
	identity_clear();
	copy_str(prov.id.device_id, sizeof(prov.id.device_id), id);
	copy_str(prov.id.device_secret, sizeof(prov.id.device_secret), secret);
	copy_str(prov.id.endpoint_id, sizeof(prov.id.endpoint_id), endpoint);
	(void)store_remove(pairing_file);
	// Failing to store is reported but doesn't undo the enrolment: the identity is in memory and
	// serves for this run.
	if (identity_save())
		prov_emit_error("enroll", 0, "store_failed", EIO);
	activate();
}

// Sends one proof of the right to enrol, named by key: a pairing id, a typed token or an endpoint
// id with a sign-in token. On an error the state is left at PROV_ENROLLING, so the caller has to
// call prov_pairing_start().
int enroll_send(enum enroll_path path, const char *key, const char *value,
		const char *token)
{
	struct odict *body = nullptr;
	int err = odict_alloc(&body, 8);
	if (err)
		return err;
	err |= odict_add_str(body, key, value);
	if (prov.device)
		err |= odict_add_obj(body, "device", prov.device);
	// Set before sending, because enroll_reply() ignores replies in any other state. It also makes
	// a pairing poll still on its way harmless, as poll_reply() wants PROV_PAIRING.
	prov_set_state(PROV_ENROLLING);
	if (!err)
		err = prov_request_ex("POST", path == ENROLL_SIGNIN
				      ? "/v1/signin/enroll" : "/v1/enroll",
				      body, false, token, nullptr,
				      enroll_reply, (void *)(intptr_t)path);
	mem_deref(body);
	return err;
}

/* ---- pairing ---- */

/* A poll that failed waits for the longer of the poll interval and its
 * own back-off (or Retry-After), and reports the first failure of a run. */
void poll_failed(int err, uint16_t status, const struct odict *json)
{
	bool report = false;
	const uint64_t wait_ms = net_pace_failed(&prov.poll_pace,
		PROV_BACKOFF_FIRST_S, PROV_BACKOFF_CAP_S, prov_reply(), &report);
	if (report)
		prov_emit_error("pairing", status, prov_error_code(json), err);
	const uint64_t poll_ms = prov.pairing.poll_s * 1000ull;
	// With a 2 s interval and a back-off of 8 s the next poll comes after 8 s; with a 30 s
	// interval it stays at 30 s.
	set_poll_ms(wait_ms > poll_ms ? wait_ms : poll_ms);
}

// Sorts a poll's answer into claimed, gone, failed or still waiting. Each outcome must either
// start a timer or leave the pairing state, or polling would end silently.
void poll_reply(int err, uint16_t status, const struct odict *json,
		const char *etag, void *arg)
{
	if (!in_state(PROV_PAIRING))
		return;
	const char *st = json ? odict_get_str(json, "status") : nullptr;
	uint32_t poll_s = 0;
	if (!err && status == 200 && st && !strcmp(st, "claimed")) {
		net_pace_ok(&prov.poll_pace);
		cancel_pairing_timers();
		// If the request can't even be sent, no reply will come to leave PROV_ENROLLING, so
		// pairing is started again here.
		if (enroll_send(ENROLL_PAIRING, "pairing_id", prov.pairing.id,
				nullptr))
			prov_pairing_start();
		return;
	}
	// The service no longer knows the code. This is the normal end of a pairing, so no error event
	// is sent and a new code is asked for.
	if (!err && (status == 404 || status == 410)) {
		net_pace_ok(&prov.poll_pace);
		(void)store_remove(pairing_file);
		prov_pairing_start();
		return;
	}
	if (err || status != 200) {
		poll_failed(err, status, json);
		return;
	}
	net_pace_ok(&prov.poll_pace);
	// The service may change the pace as it goes. A value outside 1 to 300, such as 0 or 301, is
	// ignored and the present interval stays.
	if (odict_get_u32(json, "poll_interval", &poll_s) &&
	    poll_s >= 1 && poll_s <= 300)
		prov.pairing.poll_s = poll_s;
	set_poll();
}

void poll_handler(void *arg)
{
	if (!in_state(PROV_PAIRING) || !prov.pairing.id[0])
		return;
	char path[192];
	re_snprintf(path, sizeof(path), "/v1/pairing/%s", prov.pairing.id);
	const int err = prov_request_ex("GET", path, nullptr, false, nullptr,
					nullptr, poll_reply, nullptr);
	// No reply will follow a request that wasn't sent, so the next poll has to be scheduled from
	// here.
	if (err)
		poll_failed(err, 0, nullptr);
}

// Without removing the file first, prov_pairing_start() could resume the very code that is to be
// replaced.
void renew_handler(void *arg)
{
	if (!in_state(PROV_PAIRING))
		return;
	(void)store_remove(pairing_file);
	prov_pairing_start();
}

/* The pairing with its code's end by the wall clock. */
bool pairing_save(int64_t expires_at)
{
	struct odict *o = nullptr;
	int err = odict_alloc(&o, 8);
	if (err)
		return false;
	err |= odict_add_str(o, "pairing_id", prov.pairing.id);
	err |= odict_add_str(o, "code", prov.pairing.code);
	err |= odict_add_int(o, "expires_at", expires_at);
	err |= odict_add_bool(o, "signin", prov.pairing.signin);
	if (!err)
		err = store_write(pairing_file, o);
	mem_deref(o);
	return !err;
}

void pairing_reply(int err, uint16_t status, const struct odict *json,
		   const char *etag, void *arg)
{
	if (!in_state(PROV_PAIRING))
		return;
	const char *id = json ? odict_get_str(json, "pairing_id") : nullptr;
	const char *code = json ? odict_get_str(json, "code") : nullptr;
	// Stand in for fields the reply leaves out: a code then counts as valid for ten minutes and is
	// polled every two seconds.
	uint32_t expires_in = 600, poll_s = 2;
	(void)odict_get_u32(json, "expires_in", &expires_in);
	// The id becomes part of the poll path in poll_handler(), so one that isn't a clean path
	// segment is refused along with a missing code.
	if (err || status != 201 || !code || !net_path_segment_ok(id)) {
		// A 201 with an unusable body is reported as EBADMSG. Any other status, say 503, passes
		// err 0 and speaks for itself. The renew timer then serves as the retry.
		set_renew_ms(prov_failed("pairing", status,
					 prov_error_code(json),
					 err ? err : (status == 201 ? EBADMSG
						      : 0)));
		return;
	}
	/* A code that has expired already can't be typed anywhere: taking it
	 * would ask for the next one at once, and again, without end. */
	if (!expires_in) {
		set_renew_ms(prov_failed_fault("pairing", status, nullptr,
			"the activation code expires at once "
			"(\"expires_in\" 0)"));
		return;
	}
	net_pace_ok(&prov.pace);
	bool signin = false;
	(void)odict_get_u32(json, "poll_interval", &poll_s);
	(void)odict_get_bool(json, "signin", &signin);
	copy_str(prov.pairing.id, sizeof(prov.pairing.id), id);
	copy_str(prov.pairing.code, sizeof(prov.pairing.code), code);
	prov.pairing.poll_s = poll_s ? poll_s : 2;
	prov.pairing.signin = signin;
	(void)pairing_save(svc_now_s() + expires_in);
	emit_pairing(expires_in);
	// The renewal falls on the code's end: 600 s gives 600000 ms, after which renew_handler()
	// fetches the next code.
	set_renew_ms(expires_in * 1000ull);
	set_poll();
}

/* A stored pairing with more than 60 s left is taken up again and polled
 * at once: a code the service has expired meanwhile (the clock set back
 * since it was stored) is answered 404 or 410, and a new one is asked
 * for. A file of an older version holds the code's lifetime too, which
 * is not needed. */
bool pairing_resume(void)
{
	struct odict *o = nullptr;
	if (store_read(pairing_file, &o))
		return false;
	const char *id = odict_get_str(o, "pairing_id");
	const char *code = odict_get_str(o, "code");
	int64_t expires_at = 0;
	bool signin = false;
	const bool valid = net_path_segment_ok(id) && code &&
			   odict_get_i64(o, "expires_at", &expires_at);
	// Counted by the wall clock, since the file may come from an earlier run. An entry without an
	// end leaves expires_at at 0 and is rejected by valid.
	const int64_t left = expires_at - svc_now_s();
	// At 60 s left the code is dropped, at 61 s it is still shown, so the user has time to type
	// it.
	if (!valid || left < 61) {
		mem_deref(o);
		(void)store_remove(pairing_file);
		return false;
	}
	(void)odict_get_bool(o, "signin", &signin);
	// id and code point into o, so they have to be copied before it is released.
	copy_str(prov.pairing.id, sizeof(prov.pairing.id), id);
	copy_str(prov.pairing.code, sizeof(prov.pairing.code), code);
	prov.pairing.signin = signin;
	// The interval isn't stored; polling starts at 2 s until a reply names another.
	prov.pairing.poll_s = 2;
	mem_deref(o);
	emit_pairing((uint32_t)left);
	set_renew_ms((uint64_t)left * 1000);
	// Started directly with 0, as set_poll_ms() would pass the wait through net_pace_floor_ms().
	svc_tmr_start(&prov.tmr_poll, "prov.poll", 0, poll_handler, nullptr);
	return true;
}

/* ---- activation ---- */

void activate(void)
{
	cancel_pairing_timers();
	clear_pairing();
	net_pace_ok(&prov.pace);
	net_pace_ok(&prov.poll_pace);
	prov_set_state(PROV_ACTIVE);
	prov_config_activate();
}

/* ---- commands ---- */

/* The scheme and host of "scheme://host[:port][/path]"; false when the
 * text is not of that form. */
bool url_parts(const char *url, struct pl *scheme, struct pl *host)
{
	const char *sep = strstr(url, "://");
	if (!sep || sep == url)
		return false;
	scheme->p = url;
	scheme->l = (size_t)(sep - url);
	const char *h = sep + 3;
	const char *end;
	if (*h == '[') {
		end = strchr(h, ']');
		if (!end)
			return false;
		host->p = h + 1;
		host->l = (size_t)(end - h - 1);
		end++;
	}
	else {
		end = h + strcspn(h, ":/?#");
		host->p = h;
		host->l = (size_t)(end - h);
	}
	// After the host only a port, path, query, fragment or the end may follow, which matters for
	// text behind a closing bracket.
	return host->l > 0 && (!*end || strchr(":/?#", *end));
}

bool url_ok(const char *url)
{
	struct pl scheme, host;
	// The length limit matches the buffer in cmd_start(), so an accepted URL is never cut short
	// there.
	if (!str_isset(url) || strlen(url) > PROV_URL_MAX ||
	    strpbrk(url, " \r\n\"<>\t") || !url_parts(url, &scheme, &host))
		return false;
	if (!pl_strcasecmp(&scheme, "https"))
		return true;
	return !pl_strcasecmp(&scheme, "http") &&
	       (!pl_strcmp(&host, "127.0.0.1") || !pl_strcmp(&host, "::1") ||
		!pl_strcasecmp(&host, "localhost"));
}

/* Also a fresh start for the pace: a failure after a command is said
 * again, even when the one before it was the same. */
void stop_work(void)
{
	prov_config_stop();
	cancel_pairing_timers();
	prov_cancel_json();
	net_pace_ok(&prov.pace);
	net_pace_ok(&prov.poll_pace);
}

// Sets the service and brings the client up, with the stored identity or a pairing. The arguments
// are checked before stop_work(), so a command refused for its URL or a missing data directory
// leaves the running client as it was.
int cmd_start(const struct odict *args, struct odict **data,
	      const char **error)
{
	const char *url = odict_get_str(args, "url");
	if (!url_ok(url)) {
		*error = "invalid_url";
		return EINVAL;
	}
	if (!str_isset(core_data_dir())) {
		*error = "no_data_dir";
		return EINVAL;
	}
	char base[PROV_URL_MAX + 1];
	copy_str(base, sizeof(base), url);
	for (size_t n = strlen(base); n && base[n - 1] == '/'; n--)
		base[n - 1] = '\0';

	stop_work();
	// Another service means another identity: lines, credentials, configuration and directory of
	// the old one must not carry over. On the first start there is no earlier service, so watches
	// aren't told to forget.
	if (strcmp(base, prov.base_url)) {
		if (prov.base_url[0])
			prov_watch_forget();
		prov_lines_remove_all();
		identity_clear();
		prov_config_drop(false);
		prov_directory_drop(false);
	}
	copy_str(prov.base_url, sizeof(prov.base_url), base);
	prov.device = (struct odict *)mem_deref(prov.device);
	const struct odict *dev = odict_get_obj(args, "device");
	if (dev && odict_dup(&prov.device, dev))
		return ENOMEM;

	// An identity already in memory wins over the file, which is read only when there is none.
	// identity_load() relies on the base URL set above.
	if (prov.id.device_id[0] || identity_load())
		activate();
	else
		prov_pairing_start();
	return 0;
}

/* A token or id typed or given by the interface: 1 to max characters,
 * no CR, LF, double quote or backslash. */
bool token_ok(const char *t, size_t max)
{
	return str_isset(t) && strlen(t) <= max && !strpbrk(t, "\r\n\"\\");
}

// Shared checks of the two enrolment commands. A PROV_ACTIVE client has to be reset before it can
// enrol anew.
int check_enrol(const char *value, size_t max, const char **error)
{
	if (!prov.base_url[0]) {
		*error = "not_started";
		return EINVAL;
	}
	if (!token_ok(value, max)) {
		*error = "invalid";
		return EINVAL;
	}
	if (in_state(PROV_ACTIVE)) {
		*error = "already_enrolled";
		return EALREADY;
	}
	return 0;
}

int cmd_enroll(const struct odict *args, struct odict **data,
	       const char **error)
{
	const char *token = odict_get_str(args, "token");
	int err = check_enrol(token, 32, error);
	if (err)
		return err;
	// The code's timers stop while the token is tried. A return of 0 says only that the request is
	// on its way; the outcome follows as prov.state or prov.error.
	cancel_pairing_timers();
	err = enroll_send(ENROLL_KEY, "token", token, nullptr);
	if (err) {
		prov_pairing_start();
		*error = "failed";
	}
	return err;
}

void softphones_reply(int err, uint16_t status, const struct odict *json,
		      const char *etag, void *arg)
{
	if (!err && status == 200 && json) {
		struct odict *ev = nullptr;
		if (core_event_alloc(&ev, "prov.signin.softphones"))
			return;
		const struct odict *list = odict_get_arr(json, "softphones");
		if (list)
			(void)odict_add_arr(ev, "softphones", list);
		core_event_send(ev);
		return;
	}
	// A refused token is reported to the sign-in module as well, besides the error event for the
	// interface.
	if (status == 401)
		iam_token_rejected();
	prov_emit_error("signin", status, prov_error_code(json), err);
}

void list_with_token(int err, const char *token, void *arg)
{
	if (err || !token) {
		prov_emit_error("signin", 0, "signed_out", 0);
		return;
	}
	// Carries the user's token rather than the device credential, as this has to work before the
	// computer is enrolled.
	err = prov_request_ex("GET", "/v1/signin/softphones", nullptr, false,
			      token, nullptr, softphones_reply, nullptr);
	if (err)
		prov_emit_error("signin", 0, nullptr, err);
}

int cmd_signin_list(const struct odict *args, struct odict **data,
		    const char **error)
{
	if (!prov.base_url[0]) {
		*error = "not_started";
		return EINVAL;
	}
	iam_token(list_with_token, nullptr);
	return 0;
}

// Runs once the sign-in token is there, or can't be had. It owns the endpoint string in arg and
// releases it on each path.
void enroll_with_token(int err, const char *token, void *arg)
{
	char *endpoint = (char *)arg;
	if (err || !token)
		prov_emit_error("signin", 0, "signed_out", 0);
	else if (!in_state(PROV_ENROLLING) && !in_state(PROV_ACTIVE)) {
		cancel_pairing_timers();
		err = enroll_send(ENROLL_SIGNIN, "endpoint_id", endpoint,
				  token);
		if (err) {
			prov_emit_error("signin", 0, nullptr, err);
			prov_pairing_start();
		}
	}
	mem_deref(endpoint);
}

int cmd_signin_enroll(const struct odict *args, struct odict **data,
		      const char **error)
{
	const char *endpoint = odict_get_str(args, "endpoint_id");
	int err = check_enrol(endpoint, 64, error);
	if (err)
		return err;
	// The token callback gets its own copy, so it doesn't depend on how long the command's
	// arguments live.
	char *copy = nullptr;
	if (str_dup(&copy, endpoint))
		return ENOMEM;
	iam_token(enroll_with_token, copy);
	return 0;
}

// Forgets the enrolment but keeps the base URL, so pairing starts again with the same service.
// Work is stopped first, so that no JSON reply still due can act on the cleared state.
int cmd_reset(const struct odict *args, struct odict **data,
	      const char **error)
{
	if (!prov.base_url[0]) {
		*error = "not_started";
		return EINVAL;
	}
	stop_work();
	prov_lines_remove_all();
	prov_forget_all();
	(void)settings_set_provisioned(nullptr, nullptr, 0);
	settings_emit();
	prov_pairing_start();
	return 0;
}

int cmd_stop(const struct odict *args, struct odict **data,
	     const char **error)
{
	// The identity stays in memory and on disk, so the next prov.start for the same URL goes
	// straight to active. Watches get an empty configuration instead of being told to forget.
	stop_work();
	prov_set_state(PROV_OFF);
	struct odict *empty = nullptr;
	if (!odict_alloc(&empty, 1))
		prov_watch_config(empty);
	mem_deref(empty);
	return 0;
}

int cmd_status(const struct odict *args, struct odict **data,
	       const char **error)
{
	struct odict *o = nullptr;
	int err = odict_alloc(&o, 8);
	if (err)
		return err;
	// Values not known yet are left out rather than sent empty. As above, the OR-ed errors only
	// tell whether something failed, in which case the partial object is dropped.
	err |= odict_add_str(o, "state", prov_state_name(prov.state));
	if (prov.base_url[0])
		err |= odict_add_str(o, "url", prov.base_url);
	if (prov.id.device_id[0])
		err |= odict_add_str(o, "device_id", prov.id.device_id);
	if (prov.id.endpoint_id[0])
		err |= odict_add_str(o, "endpoint_id", prov.id.endpoint_id);
	if (prov.pairing.code[0])
		err |= odict_add_str(o, "code", prov.pairing.code);
	if (*prov_config_etag())
		err |= odict_add_str(o, "revision", prov_config_etag());
	err |= odict_add_int(o, "accounts", prov_lines_count());
	if (err) {
		mem_deref(o);
		return err;
	}
	*data = o;
	return 0;
}

int cmd_language(const struct odict *args, struct odict **data,
		 const char **error)
{
	if (core_set_language(odict_get_str(args, "language"))) {
		*error = "invalid";
		return EINVAL;
	}
	return 0;
}

const struct svi_cmd cmd_table[] = {
	{"prov.language", cmd_language},
	{"prov.start", cmd_start},
	{"prov.enroll", cmd_enroll},
	{"prov.signin.list", cmd_signin_list},
	{"prov.signin.enroll", cmd_signin_enroll},
	{"prov.sync", prov_sync_cmd},
	{"prov.reset", cmd_reset},
	{"prov.stop", cmd_stop},
	{"prov.status", cmd_status},
	{"prov.report", prov_report_cmd},
	{"directory.get", prov_directory_get_cmd},
};

} // namespace

const char *prov_state_name(enum prov_state s)
{
	switch (s) {
	case PROV_PAIRING:   return "pairing";
	case PROV_ENROLLING: return "enrolling";
	case PROV_ACTIVE:    return "active";
	default:             return "off";
	}
}

// The one place where the state changes after prov_init(). The new state holds even when no event
// can be allocated; the ids are read here, so prov.id has to be up to date before the call.
void prov_set_state(enum prov_state s)
{
	prov.state = s;
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "prov.state"))
		return;
	(void)odict_add_str(ev, "state", prov_state_name(s));
	if (prov.id.device_id[0])
		(void)odict_add_str(ev, "device_id", prov.id.device_id);
	if (prov.id.endpoint_id[0])
		(void)odict_add_str(ev, "endpoint_id", prov.id.endpoint_id);
	core_event_send(ev);
}

// Status 0 and a null code or message mean "not known" and are left out of the event.
void prov_emit_fault(const char *op, uint16_t status, const char *code,
		     const char *message)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "prov.error"))
		return;
	(void)odict_add_str(ev, "op", op);
	if (status)
		(void)odict_add_int(ev, "status", status);
	if (code)
		(void)odict_add_str(ev, "code", code);
	if (message)
		(void)odict_add_str(ev, "message", message);
	core_event_send(ev);
}

void prov_emit_error(const char *op, uint16_t status, const char *code,
		     int err)
{
	if (!err) {
		prov_emit_fault(op, status, code, nullptr);
		return;
	}
	/* A refused certificate says why: wrong host, unknown authority,
	 * expired. */
	const struct net_reply *r = prov_reply();
	char msg[128];
	// Only within a JSON reply's handler is there a reply to take the reason from; the matching
	// err makes sure that the text belongs to the error being reported.
	if (err == EKEYREJECTED && r && r->err == err && str_isset(r->errmsg))
		re_snprintf(msg, sizeof(msg), "%m: %s", err, r->errmsg);
	else
		re_snprintf(msg, sizeof(msg), "%m", err);
	prov_emit_fault(op, status, code, msg);
}

// Reads {"error": {"code": "..."}}. The result points into json and is valid only as long as that
// is.
const char *prov_error_code(const struct odict *json)
{
	const struct odict *e = json ? odict_get_obj(json, "error") : nullptr;
	return e ? odict_get_str(e, "code") : nullptr;
}

// A 401 alone doesn't end the enrolment; it must come with one of these codes. A 401 without a
// JSON body, for example, is not a revocation.
bool prov_is_revoking(uint16_t status, const struct odict *json)
{
	const char *code = prov_error_code(json);
	return status == 401 && code &&
	       (!strcmp(code, "invalid_credentials") ||
		!strcmp(code, "device_revoked") ||
		!strcmp(code, "device_replaced"));
}

namespace {

// Counts one more failure on the shared pace and returns the wait. The current reply goes in, so
// that a Retry-After it carries can be honoured; *report is set for the first failure of a run.
uint64_t failed_wait(bool *report)
{
	return net_pace_failed(&prov.pace, PROV_BACKOFF_FIRST_S,
			       PROV_BACKOFF_CAP_S, prov_reply(), report);
}

} // namespace

// The caller starts its own timer with the returned wait. Success must be noted with
// net_pace_ok(), or the next failure counts as part of the same run and may go unreported.
uint64_t prov_failed(const char *op, uint16_t status, const char *code,
		     int err)
{
	bool report = false;
	const uint64_t ms = failed_wait(&report);
	if (report)
		prov_emit_error(op, status, code, err);
	return ms;
}

uint64_t prov_failed_fault(const char *op, uint16_t status, const char *code,
			   const char *message)
{
	bool report = false;
	const uint64_t ms = failed_wait(&report);
	if (report)
		prov_emit_fault(op, status, code, message);
	return ms;
}

// Lengthens the back-off without using up the report. If reported was false before, it is false
// afterwards, so the next prov_failed() can still tell the user.
uint64_t prov_backoff_ms(void)
{
	/* The pace's note that a run was reported is the pairing's. */
	const bool reported = prov.pace.reported;
	bool first = false;
	const uint64_t ms = failed_wait(&first);
	prov.pace.reported = reported;
	return ms;
}

// Clears what belongs to the enrolment, in memory and on disk. The base URL and the device
// description stay, which the next pairing needs.
void prov_forget_all(void)
{
	identity_clear();
	prov_config_drop(true);
	prov_directory_drop(true);
	(void)store_remove(identity_file);
	(void)store_remove(pairing_file);
	prov_watch_forget();
}

// The service has ended the enrolment. Lines and stored data go first, then the reason is sent,
// and only then does pairing set the new state, so the interface hears why before it sees
// "pairing".
void prov_revoke(const char *reason)
{
	_info("prov: revoked by the service: %s\n", reason);
	prov_config_stop();
	prov_lines_remove_all();
	prov_forget_all();
	(void)settings_set_provisioned(nullptr, nullptr, 0);
	settings_emit();
	struct odict *ev = nullptr;
	if (!core_event_alloc(&ev, "prov.revoked")) {
		(void)odict_add_str(ev, "reason", reason);
		core_event_send(ev);
	}
	prov_pairing_start();
}

// The way back to a code from a reset, a revocation or a failed enrolment. The state is set before
// anything is sent, since the poll and pairing handlers ignore what arrives in another state.
void prov_pairing_start(void)
{
	cancel_pairing_timers();
	clear_pairing();
	prov_set_state(PROV_PAIRING);
	// A stored code that is still good saves the request; it has then already set its timers and
	// sent its event.
	if (pairing_resume())
		return;
	struct odict *body = nullptr;
	int err = odict_alloc(&body, 4);
	if (!err && prov.device)
		err = odict_add_obj(body, "device", prov.device);
	if (!err)
		err = prov_request_ex("POST", "/v1/pairing", body, false,
				      nullptr, nullptr, pairing_reply, nullptr);
	mem_deref(body);
	// Nothing else would try again after a request that wasn't sent; renew_handler() leads back
	// into this function.
	if (err)
		set_renew_ms(prov_failed("pairing", 0, nullptr, err));
}

// The list entry lies inside the watch itself, so the watch must stay in memory until it is
// unregistered.
void prov_watch_register(struct prov_watch *w)
{
	list_append(&watches, &w->le, w);
}

void prov_watch_unregister(struct prov_watch *w)
{
	list_unlink(&w->le);
}

void prov_watch_forget(void)
{
	// The next entry is read after the callback, so a callback must not unregister its own watch.
	// The same holds for prov_watch_config().
	for (struct le *le = list_head(&watches); le; le = le->next) {
		struct prov_watch *w = (struct prov_watch *)le->data;
		if (w->forget)
			w->forget();
	}
}

void prov_watch_config(const struct odict *cfg)
{
	for (struct le *le = list_head(&watches); le; le = le->next) {
		struct prov_watch *w = (struct prov_watch *)le->data;
		if (w->config)
			w->config(cfg);
	}
}

bool prov_active(void)
{
	return prov.state == PROV_ACTIVE;
}

const char *prov_device_id(void)
{
	return prov.id.device_id;
}

const char *prov_endpoint_id(void)
{
	return prov.id.endpoint_id;
}

// The commands are registered last, so none can run before the HTTPS client, configuration and
// lines are ready.
int prov_init(void)
{
	prov = prov_mod{};
	tmr_init(&prov.tmr_poll);
	tmr_init(&prov.tmr_renew);
	int err = prov_http_init();
	if (err)
		return err;
	err = prov_config_init();
	if (!err)
		err = prov_lines_init();
	if (err)
		return err;
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return 0;
}

void prov_close(void)
{
	prov_lines_close();
	svi_cmd_unregister(&cmd_reg);
	prov_config_close();
	cancel_pairing_timers();
	// Requests are cancelled while the client still exists, and before the state their handlers
	// use is cleared.
	prov_cancel_json();
	prov_http_close();
	prov.device = (struct odict *)mem_deref(prov.device);
	// The secret is wiped before the struct is reset as a whole.
	identity_clear();
	prov = prov_mod{};
}
