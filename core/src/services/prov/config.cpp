// Configuration sync: the service's configuration of this computer is
// fetched at activation, polled, fetched early on a wake-up, stored, and
// applied to the settings, the lines, the directory and the clients that
// follow it; the user's changes of provisioned settings go back.
#include "services/prov/prov_int.h"

#include "core.h"
#include "corefeatures.h"
#include "events.h"
#include "log.h"
#include "services/clock.h"
#include "settings.h"
#include "reg.h"
#include "siplisten.h"
#include "store.h"
#include "ua.h"

#include <cstring>
#include <strings.h>

namespace {

const char config_file[] = "prov/config.json";

enum {
	WAKE_GAP_MS = 10000,
	WAKE_ACCOUNT_MAX = 127,
	REFETCH_MS = 1000,   /* after a push whose answer names a revision */
};

struct {
	struct odict *config;
	char etag[PROV_ETAG_MAX + 1];
	/* settings_answered() when the configuration held was asked for; 0
	 * for one read from disk. */
	uint64_t config_answered;
	uint32_t poll_s;
	struct tmr tmr;
	/* One fetch at a time: a fetch asked for while one is on its way
	 * joins that one. */
	bool fetching;
	bool push_inflight;
	/* A push's answer named a revision not held yet: the fetch for it is
	 * due in a second, until a configuration asked for after that answer
	 * (numbered refetch_for by settings_answered()) arrives. */
	bool refetch;
	uint64_t refetch_for;
	struct tmr tmr_wake;
	uint64_t wake_last;
	char wake_account[WAKE_ACCOUNT_MAX + 1];
	struct sip_lsnr_first *lsnr;
} cfg;

void fetch(void);

void config_timer(void *arg)
{
	fetch();
}

void set_timer_ms(uint64_t ms)
{
	svc_tmr_start(&cfg.tmr, "prov.config", net_pace_floor_ms(ms),
		      config_timer, nullptr);
}

/* The next attempt after a failure: after the back-off, which advances,
 * or the service's Retry-After. */
void set_retry_timer(void)
{
	set_timer_ms(prov_backoff_ms());
}

/* A fetch that failed: "prov.error" every time (the back-off bounds how
 * often), and the retry. */
void retry_after_error(uint16_t status, const struct odict *json, int err)
{
	prov_emit_error("config", status, prov_error_code(json), err);
	set_retry_timer();
}

void retry_after_fault(uint16_t status, const char *fault)
{
	prov_emit_fault("config", status, nullptr, fault);
	set_retry_timer();
}

/* Why a 200 reply can't become the configuration; null when it can. */
const char *reply_fault(const struct odict *json)
{
	if (json)
		return prov_config_fault(json);
	const struct net_reply *r = prov_reply();
	return r && r->json_fault ? r->json_fault
				  : "the reply is not a JSON object";
}

void emit_config(void)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "prov.config"))
		return;
	const char *rev = odict_get_str(cfg.config, "revision");
	if (rev)
		(void)odict_add_str(ev, "revision", rev);
	(void)odict_add_int(ev, "accounts", prov_lines_count());
	core_event_send(ev);
}

void apply(void)
{
	(void)settings_set_provisioned(odict_get_obj(cfg.config, "settings"),
				       cfg.etag, cfg.config_answered);
	prov_lines_reconcile(odict_get_arr(cfg.config, "accounts"));
	settings_emit();
	uint32_t poll = 0;
	if (odict_get_u32(cfg.config, "poll_interval", &poll) && poll)
		cfg.poll_s = poll;
	prov_watch_config(cfg.config);
	emit_config();
}

void push_settings(void);

/* The configuration timer after an applied configuration: the poll, or
 * the fetch a push asked for while the configuration that came was asked
 * for before that push's answer. */
void set_timer_after_apply(uint64_t answered)
{
	if (cfg.refetch && answered >= cfg.refetch_for)
		cfg.refetch = false;
	set_timer_ms(cfg.refetch ? (uint64_t)REFETCH_MS : cfg.poll_s * 1000ull);
}

void config_reply(int err, uint16_t status, const struct odict *json,
		  const char *etag, void *arg)
{
	/* settings_answered() when this fetch was sent. */
	const uint64_t answered = (uintptr_t)arg;
	cfg.fetching = false;
	if (prov.state != PROV_ACTIVE)
		return;
	if (err) {
		retry_after_error(0, nullptr, err);
		return;
	}
	if (prov_is_revoking(status, json)) {
		prov_revoke(prov_error_code(json));
		return;
	}
	/* A fetch goes out only when the one before it has its reply, but
	 * a revocation leaves the fetch on its way running: after the next
	 * activation, a configuration asked for before a push's answer,
	 * arriving after one asked for after that answer, would bring back
	 * what the user changed since. */
	if ((status == 200 || status == 304) && answered < cfg.config_answered) {
		_debug("prov: a configuration older than the one held is not "
		       "applied\n");
		return;
	}
	if (status == 200) {
		/* The lines and settings held stay until a configuration
		 * comes. */
		if (const char *fault = reply_fault(json)) {
			retry_after_fault(status, fault);
			return;
		}
		struct odict *copy = nullptr;
		if (odict_dup(&copy, json)) {
			retry_after_error(status, nullptr, ENOMEM);
			return;
		}
		mem_deref(cfg.config);
		cfg.config = copy;
		(void)store_write(config_file, cfg.config);
		const char *rev = odict_get_str(json, "revision");
		str_ncpy(cfg.etag, *etag ? etag : (rev ? rev : ""),
			 sizeof(cfg.etag));
	}
	else if (!(status == 304 && cfg.config)) {
		retry_after_error(status, json, 0);
		return;
	}
	/* The configuration held, new or confirmed by a 304, is the
	 * service's as of this fetch. */
	cfg.config_answered = answered;
	net_pace_ok(&prov.pace);
	apply();
	prov_directory_check(cfg.config);
	push_settings();
	set_timer_after_apply(answered);
}

/* A fetch at once, asked for by the configuration timer, "prov.sync", a
 * client or a wake-up: the timer (the poll, or a failure's retry) is
 * cancelled. One fetch at a time: asked for while one is on its way, it
 * joins that one. */
void fetch(void)
{
	if (prov.state != PROV_ACTIVE || cfg.fetching)
		return;
	tmr_cancel(&cfg.tmr);
	const int err = prov_request_ex("GET", "/v1/config", nullptr, true,
					nullptr, cfg.etag, config_reply,
					(void *)(uintptr_t)settings_answered());
	if (err)
		retry_after_error(0, nullptr, err);
	else
		cfg.fetching = true;
}

/* ---- settings push ---- */

void push_reply(int err, uint16_t status, const struct odict *json,
		const char *etag, void *arg)
{
	cfg.push_inflight = false;
	if (prov.state != PROV_ACTIVE)
		return;
	if (prov_is_revoking(status, json)) {
		prov_revoke(prov_error_code(json));
		return;
	}
	if (err || status != 200 || !json) {
		prov_emit_error("settings", status, prov_error_code(json), err);
		return;
	}
	/* A revision longer than an entity tag can never be held. */
	const char *rev = odict_get_str(json, "revision");
	settings_patch_result(odict_get_arr(json, "accepted"),
			      odict_get_arr(json, "rejected"),
			      str_len(rev) <= PROV_ETAG_MAX ? rev : nullptr);
	if (rev && strcmp(rev, cfg.etag)) {
		cfg.refetch = true;
		cfg.refetch_for = settings_answered();
		set_timer_ms(REFETCH_MS);
	}
}

void push_settings(void)
{
	if (prov.state != PROV_ACTIVE || cfg.push_inflight)
		return;
	struct odict *changes = nullptr, *body = nullptr;
	if (settings_pending(&changes) || !changes) {
		mem_deref(changes);
		return;
	}
	int err = odict_alloc(&body, 4);
	if (!err) {
		err |= odict_add_str(body, "base_revision", cfg.etag);
		err |= odict_add_arr(body, "changes", changes);
	}
	if (!err)
		err = prov_request("PATCH", "/v1/settings", body, push_reply,
				   nullptr);
	if (!err)
		cfg.push_inflight = true;
	else
		prov_emit_error("settings", 0, nullptr, err);
	mem_deref(changes);
	mem_deref(body);
}

/* ---- wake-ups ---- */

void wake_timer(void *arg)
{
	cfg.wake_last = svc_mono_ms();
	if (prov.state == PROV_ACTIVE) {
		fetch();
		return;
	}
	struct ua *ua = cfg.wake_account[0] ? account_ua(cfg.wake_account)
					    : nullptr;
	if (ua)
		(void)ua_refresh_register(ua);
}

const char *wake(void)
{
	if (tmr_isrunning(&cfg.tmr_wake))
		return "coalesced";
	const uint64_t now = svc_mono_ms();
	if (cfg.wake_last && now < cfg.wake_last + WAKE_GAP_MS) {
		svc_tmr_start(&cfg.tmr_wake, "prov.wake",
			      cfg.wake_last + WAKE_GAP_MS - now, wake_timer,
			      nullptr);
		return "delayed";
	}
	svc_tmr_start(&cfg.tmr_wake, "prov.wake", 0, wake_timer, nullptr);
	return prov.state == PROV_ACTIVE ? "fetch" : "register";
}

/* An Event header whose value is name, alone or followed by ";" or a
 * blank. */
bool event_is(const struct sip_msg *msg, const char *name)
{
	const struct sip_hdr *ev = sip_msg_hdr(msg, SIP_HDR_EVENT);
	const size_t n = strlen(name);
	if (!ev || ev->val.l < n || strncasecmp(ev->val.p, name, n))
		return false;
	return ev->val.l == n || ev->val.p[n] == ';' || ev->val.p[n] == ' ' ||
	       ev->val.p[n] == '\t';
}

/* The request came from one of the line's registrars: the address and
 * port that the line registers at. A check on the address alone would
 * let any program on the registrar's host (or on this computer, when the
 * registrar is local) make the line fetch and re-register. */
bool from_registrar(const struct ua *ua, const struct sip_msg *msg)
{
	for (struct le *le = list_head(ua_regl(ua)); le; le = le->next) {
		const struct sa *paddr = reg_paddr((const struct reg *)le->data);
		if (paddr && sa_cmp(paddr, &msg->src, SA_ALL))
			return true;
	}
	return false;
}

bool check_sync_handler(const struct sip_msg *msg, void *arg)
{
	if (pl_strcmp(&msg->met, "NOTIFY") || pl_isset(&msg->to.tag) ||
	    !event_is(msg, "check-sync"))
		return false;
	struct ua *ua = uag_find_msg(msg);
	if (!ua)
		return false;
	if (!from_registrar(ua, msg)) {
		(void)sip_treply(nullptr, uag_sip(), msg, 403, "Forbidden");
		return true;
	}
	(void)sip_treply(nullptr, uag_sip(), msg, 200, "OK");
	const char *id = account_id(ua);
	str_ncpy(cfg.wake_account, id ? id : "", sizeof(cfg.wake_account));
	const char *action = wake();
	_info("prov: check-sync for %s: %s\n", id ? id : "?", action);
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "prov.check_sync"))
		return true;
	if (id)
		(void)odict_add_str(ev, "account", id);
	(void)odict_add_str(ev, "action", action);
	core_event_send(ev);
	return true;
}

bool load_stored(void)
{
	struct odict *o = nullptr;
	if (store_read(config_file, &o))
		return false;
	if (const char *fault = prov_config_fault(o)) {
		_warning("prov: stored configuration not used: %s\n", fault);
		mem_deref(o);
		return false;
	}
	cfg.config = o;
	cfg.config_answered = 0;
	str_ncpy(cfg.etag, odict_get_str(o, "revision") ?
		 odict_get_str(o, "revision") : "", sizeof(cfg.etag));
	return true;
}

} // namespace

int prov_config_init(void)
{
	cfg.config = nullptr;
	cfg.etag[0] = '\0';
	cfg.config_answered = 0;
	cfg.poll_s = PROV_POLL_DEFAULT_S;
	cfg.push_inflight = false;
	cfg.fetching = false;
	cfg.refetch = false;
	cfg.wake_last = 0;
	cfg.wake_account[0] = '\0';
	tmr_init(&cfg.tmr);
	tmr_init(&cfg.tmr_wake);
	settings_set_push_handler(push_settings);
	return sip_listen_first(&cfg.lsnr, uag_sip(), true, check_sync_handler,
				nullptr);
}

void prov_config_close(void)
{
	tmr_cancel(&cfg.tmr_wake);
	cfg.lsnr = (struct sip_lsnr_first *)mem_deref(cfg.lsnr);
	settings_set_push_handler(nullptr);
	tmr_cancel(&cfg.tmr);
	cfg.config = (struct odict *)mem_deref(cfg.config);
	cfg.etag[0] = '\0';
}

void prov_config_activate(void)
{
	/* A push cancelled by a provisioning command never got its reply. */
	cfg.push_inflight = false;
	if (cfg.config || load_stored())
		apply();
	prov_directory_activate();
	fetch();
}

void prov_config_stop(void)
{
	tmr_cancel(&cfg.tmr);
	cfg.push_inflight = false;
	/* The fetch on its way is cancelled with the other requests (a
	 * start, a reset, a stop), or left to a reply that is taken only
	 * while active (a revocation). */
	cfg.fetching = false;
}

void prov_config_drop(bool files)
{
	cfg.config = (struct odict *)mem_deref(cfg.config);
	cfg.etag[0] = '\0';
	cfg.config_answered = 0;
	if (files)
		(void)store_remove(config_file);
}

const char *prov_config_etag(void)
{
	return cfg.etag;
}

int prov_sync_cmd(const struct odict *args, struct odict **data,
		  const char **error)
{
	if (prov.state != PROV_ACTIVE) {
		*error = "not_active";
		return EINVAL;
	}
	fetch();
	return 0;
}

void prov_sync_soon(void)
{
	fetch();
}

void prov_wake(void)
{
	cfg.wake_account[0] = '\0';
	_info("prov: woken by a push: %s\n", wake());
}
