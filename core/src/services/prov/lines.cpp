// Provisioned lines: every entry of the configuration's "accounts" becomes
// a line of the core, recreated only when its description changed, removed
// when no longer listed, and kept registered with retries for ten minutes
// after each kick.
#include "services/prov/prov_int.h"

#include "aucodec.h"
#include "bevent.h"
#include "core.h"
#include "corefeatures.h"
#include "events.h"
#include "log.h"
#include "services/clock.h"
#include "settings.h"
#include "store.h"
#include "svua.h"
#include "ua.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Byte limits leave out the terminator, so buffers are declared with one more. An id of 506 bytes
// plus the five of "prov:" fills exactly the 511 that add_cut() can hold.
enum {
	EXPIRES_DEFAULT = 600,
	RETRY_WINDOW_MS = 600000,
	TEXT_MAX = 511,
	/* a line id fits its account's id ("prov:" and the id) whole: two
	 * lines never share one */
	LINE_ID_MAX = TEXT_MAX - 5,
	MESSAGE_MAX = 128,   /* bytes of a "prov.error" message */
};

// Seconds to wait after the first, second and later failures in a row; from the sixth on the last
// value repeats.
const uint32_t retry_delays_s[] = {2, 5, 10, 20, 30, 60};

// The bookkeeping beside an account of the core. It holds no pointer to the ua: the account is
// looked up by id each time, since it may be gone by then.
struct prov_line {
	struct le le;
	char *id;            /* "prov:<line_id>" */
	// Compared as text with the newly built account to decide whether the line must be recreated.
	char *fingerprint;   /* the account object's compact JSON */
	// Mark of the running reconciliation: lines still false at its end are removed.
	bool kept;
	// Monotonic start of the retry window; failures later than RETRY_WINDOW_MS after it start no
	// timer.
	uint64_t kick_ms;
	uint32_t retries;
	struct tmr tmr;
};

// Owns the lines: releasing one also takes it off this list.
struct list linel = LIST_INIT;

// The timer's argument is the line itself, so it must be cancelled before the memory goes.
// Unlinking here lets a plain mem_deref() remove a line from the list.
void line_destructor(void *arg)
{
	struct prov_line *l = (struct prov_line *)arg;
	tmr_cancel(&l->tmr);
	list_unlink(&l->le);
	mem_deref(l->id);
	mem_deref(l->fingerprint);
}

struct prov_line *line_find(const char *id)
{
	for (struct le *le = list_head(&linel); le; le = le->next) {
		struct prov_line *l = (struct prov_line *)le->data;
		if (!strcmp(l->id, id))
			return l;
	}
	return nullptr;
}

// Null for an event without a ua and for an account that provisioning did not make; bus_handler()
// relies on this to leave those alone.
struct prov_line *line_of_ua(const struct ua *ua)
{
	const char *id = ua ? account_id(ua) : nullptr;
	return id ? line_find(id) : nullptr;
}

/* The text of a setting, or null. */
const char *setting_str(const char *key)
{
	const struct odict_entry *e = settings_value(key);
	return e ? odict_entry_str(e) : nullptr;
}

// Only an explicit boolean false counts: a setting that is missing or of another type leaves the
// codec enabled.
bool setting_false(const char *key)
{
	const struct odict_entry *e = settings_value(key);
	return e && odict_entry_type(e) == ODICT_BOOL && !e->u.boolean;
}

// Formats up to two texts into one member, bounded by the buffer. A format with a single "%s" gets
// "" as its second argument.
int add_cut(struct odict *o, const char *key, const char *fmt,
	    const char *a, const char *b)
{
	char buf[TEXT_MAX + 1];
	re_snprintf(buf, sizeof(buf), fmt, a, b);
	return odict_add_str(o, key, buf);
}

bool transport_ok(const char *t)
{
	return t && (!strcasecmp(t, "udp") || !strcasecmp(t, "tcp") ||
		     !strcasecmp(t, "tls"));
}

// Gives the proxy the line's transport unless its text already names one: "sip:p.example" with
// "tls" becomes "sip:p.example;transport=tls".
int add_proxy(struct odict *o, const char *key, const char *proxy,
	      const char *transport)
{
	if (!transport || strstr(proxy, "transport="))
		return add_cut(o, key, "%s%s", proxy, "");
	char buf[TEXT_MAX + 1];
	re_snprintf(buf, sizeof(buf), "%s;transport=%s", proxy, transport);
	return odict_add_str(o, key, buf);
}

// Lists the codecs that are both not switched off and present in this build's codec list, in the
// table's order.
int add_codecs(struct odict *o)
{
	static const struct { const char *name, *setting; } codecs[] = {
		{"opus", "codecs.audio.opus"}, {"G722", "codecs.audio.g722"},
		{"PCMU", "codecs.audio.pcmu"}, {"PCMA", "codecs.audio.pcma"},
	};
	struct odict *arr = nullptr;
	unsigned n = 0;
	int err = odict_alloc(&arr, 4);
	for (size_t i = 0; !err && i < ARRAY_SIZE(codecs); i++) {
		if (setting_false(codecs[i].setting) ||
		    !aucodec_find(svua_aucodecl(), codecs[i].name, 0, 0))
			continue;
		// The index counts only codecs taken, so the keys have no gaps: with opus off, G722 gets
		// "0". Four codecs at most keep it to one digit.
		char idx[4];
		re_snprintf(idx, sizeof(idx), "%u", n++);
		err = odict_entry_add(arr, idx, ODICT_STRING, codecs[i].name);
	}
	// With no codec left the member is omitted rather than added as an empty array.
	if (!err && n)
		err = odict_add_arr(o, "codecs", arr);
	mem_deref(arr);
	return err;
}

/* Whether an entry of "accounts" describes a line: an object with the
 * texts that name it, its line id one that no entry before it took (seen:
 * the line ids taken so far). When it doesn't, what is wrong goes into
 * why. */
bool entry_usable(const struct odict_entry *e,
		  const std::vector<std::string> &seen, char *why, size_t size)
{
	if (odict_entry_type(e) != ODICT_OBJECT) {
		str_ncpy(why, "not an object", size);
		return false;
	}
	static const char *const required[] = {"line_id", "username",
					       "domain"};
	// A member that is there with another type, null included, is told apart from one that is
	// missing, so the message says which it is.
	for (const char *key : required) {
		const struct odict_entry *m =
			odict_lookup(odict_entry_container(e), key);
		if (m && odict_entry_type(m) == ODICT_STRING)
			continue;
		re_snprintf(why, size, m ? "\"%s\" is not a text"
				       : "no \"%s\"", key);
		return false;
	}
	const char *id = odict_get_str(odict_entry_container(e), "line_id");
	const size_t n = strlen(id);
	if (!n || n > LINE_ID_MAX) {
		re_snprintf(why, size, n ? "\"line_id\" longer than %u bytes"
				      : "\"line_id\" is empty",
			    (unsigned)LINE_ID_MAX);
		return false;
	}
	// The first entry with an id wins; a second one would otherwise replace the line just made, as
	// both map to the same account id.
	if (std::find(seen.begin(), seen.end(), id) != seen.end()) {
		str_ncpy(why, "its \"line_id\" is another entry's", size);
		return false;
	}
	return true;
}

/* An optional member that the entry has, of another type than the one
 * read: taken as absent, and logged (a null is no value: unsaid). The
 * first such member is said in why; false when there is none. */
bool warn_odd_members(const struct odict *e, unsigned index, char *why,
		      size_t size)
{
	// The type each optional member must have to be used. A member that build_account() starts to
	// read belongs here too, or a wrong type goes unreported.
	static const struct {
		const char *key;
		enum odict_type type;
	} optional[] = {
		{"proxy", ODICT_STRING}, {"proxy2", ODICT_STRING},
		{"transport", ODICT_STRING}, {"auth_userid", ODICT_STRING},
		{"ha1", ODICT_STRING}, {"algorithm", ODICT_STRING},
		{"password", ODICT_STRING}, {"caller_id", ODICT_STRING},
		{"display_name", ODICT_STRING}, {"caller_ids", ODICT_ARRAY},
		{"expires", ODICT_INT}, {"line", ODICT_INT},
	};
	bool odd = false;
	for (const auto &o : optional) {
		const struct odict_entry *m = odict_lookup(e, o.key);
		if (!m || odict_entry_type(m) == ODICT_NULL)
			continue;
		uint32_t u32;
		// For integers the read itself is the test, so a number that does not fit is reported like
		// a wrong type.
		const bool fits = o.type == ODICT_INT
				  ? odict_get_u32(e, o.key, &u32)
				  : odict_entry_type(m) == o.type;
		if (fits)
			continue;
		const char *what = o.type == ODICT_INT
			? "a whole number in range"
			: o.type == ODICT_ARRAY ? "an array" : "a text";
		_warning("prov: account entry %u: \"%s\" is not %s: taken as "
			 "absent\n", index, o.key, what);
		// Only the first odd member is put in why; the later ones are in the log alone.
		if (!odd)
			re_snprintf(why, size, "\"%s\" is not %s", o.key, what);
		odd = true;
	}
	return odd;
}

/* The account object of an entry that entry_usable() takes. */
int build_account(struct odict **out, const struct odict *e)
{
	const char *line_id = odict_get_str(e, "line_id");
	const char *user = odict_get_str(e, "username");
	const char *domain = odict_get_str(e, "domain");
	const char *transport = odict_get_str(e, "transport");
	// An unknown transport is dropped, so the account gets no transport member and its proxies no
	// suffix.
	if (!transport_ok(transport))
		transport = nullptr;
	const char *proxy = odict_get_str(e, "proxy");
	const char *proxy2 = odict_get_str(e, "proxy2");
	const char *ha1 = odict_get_str(e, "ha1");
	const char *alg = odict_get_str(e, "algorithm");
	const char *auth = odict_get_str(e, "auth_userid");
	const char *password = odict_get_str(e, "password");
	uint32_t expires = EXPIRES_DEFAULT, line = 0;
	(void)odict_get_u32(e, "expires", &expires);
	(void)odict_get_u32(e, "line", &line);

	struct odict *o = nullptr;
	int err = odict_alloc(&o, 16);
	if (err)
		return err;
	// Errors are or-ed together from here on: the result tells only whether something failed, not
	// which error it was.
	err |= add_cut(o, "id", "prov:%s%s", line_id, "");
	char uri[TEXT_MAX + 1];
	re_snprintf(uri, sizeof(uri), "sip:%s@%s", user, domain);
	err |= odict_add_str(o, "uri", uri);
	if (auth)
		err |= odict_add_str(o, "auth_user", auth);
	// The hash takes precedence over a password, which is then left out. Any algorithm other than
	// SHA-256, or none, is written as md5.
	if (ha1) {
		err |= odict_add_str(o, "ha1", ha1);
		err |= odict_add_str(o, "ha1_algorithm",
				     alg && !strcasecmp(alg, "SHA-256")
				     ? "sha-256" : "md5");
	}
	else if (password)
		err |= odict_add_str(o, "password", password);
	if (transport)
		err |= odict_add_str(o, "transport", transport);
	// The second proxy is used only beside a first one.
	if (proxy) {
		err |= add_proxy(o, "proxy", proxy, transport);
		if (proxy2)
			err |= add_proxy(o, "proxy2", proxy2, transport);
	}
	err |= odict_add_int(o, "expires", expires);
	// Zero stands for no line number and is not written.
	if (line)
		err |= odict_add_int(o, "line", line);
	err |= odict_add_bool(o, "register", true);
	if (const char *cid = odict_get_str(e, "caller_id"))
		err |= odict_add_str(o, "caller_id", cid);
	if (const struct odict *cids = odict_get_arr(e, "caller_ids"))
		err |= odict_add_arr(o, "caller_ids", cids);
	// The user's own display name wins over the service's, and an empty setting falls back to it.
	// Settings read here become part of the fingerprint, so changing one recreates the line at the
	// next reconciliation.
	const char *dn = setting_str("account.display_name");
	if (!str_isset(dn))
		dn = odict_get_str(e, "display_name");
	if (dn)
		err |= odict_add_str(o, "display_name", dn);
	// Without the setting the member is absent; with a word other than "srtp" or "dtls" it is
	// "none".
	if (const char *enc = setting_str("media.encryption"))
		err |= odict_add_str(o, "media_encryption",
				     !strcasecmp(enc, "srtp") ? "srtp"
				     : !strcasecmp(enc, "dtls") ? "dtls_srtp"
				     : "none");
	if (!err)
		err = add_codecs(o);
	if (err) {
		mem_deref(o);
		return err;
	}
	*out = o;
	return 0;
}

// The account goes first because its id is owned by the line that is released next.
void remove_line(struct prov_line *l)
{
	(void)account_remove(l->id);
	mem_deref(l);
}

// Looks at the state again when the timer fires: the account may have been removed or have
// registered in the meantime.
void retry_handler(void *arg)
{
	struct prov_line *l = (struct prov_line *)arg;
	if (core_is_stopping())
		return;
	struct ua *ua = account_ua(l->id);
	if (ua && !ua_isregistered(ua))
		(void)ua_register(ua);
}

void emit_retry(const char *id, uint32_t in_s)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "account.retry"))
		return;
	(void)odict_add_str(ev, "account", id);
	(void)odict_add_int(ev, "in", in_s);
	core_event_send(ev);
}

// Opens a new retry window and goes back to the shortest delay. It starts no attempt itself;
// callers set the timer when one is due.
void kick(struct prov_line *l)
{
	l->kick_ms = svc_mono_ms();
	l->retries = 0;
}

// Drives the retries from the core's events. Each failure arms one timer, the timer registers
// again, and the outcome comes back here.
void bus_handler(enum bevent_ev ev, struct bevent *event, void *arg)
{
	struct ua *ua = bevent_get_ua(event);
	struct prov_line *l = line_of_ua(ua);
	if (!l)
		return;
	switch (ev) {
	// Resets the delays but not the window, which still counts from the last kick.
	case BEVENT_REGISTER_OK:
		l->retries = 0;
		tmr_cancel(&l->tmr);
		break;
	case BEVENT_REGISTER_FAIL: {
		if (core_is_stopping() ||
		    svc_mono_ms() > l->kick_ms + RETRY_WINDOW_MS)
			break;
		const size_t n = ARRAY_SIZE(retry_delays_s);
		// A first failure waits 2 s and a third 10 s; with retries at 5 or more the index stays at
		// 5, which is 60 s.
		const uint32_t in_s = retry_delays_s[l->retries < n
						     ? l->retries : n - 1];
		l->retries++;
		svc_tmr_start(&l->tmr, "account.retry", in_s * 1000ull,
			      retry_handler, l);
		emit_retry(l->id, in_s);
		break;
	}
	// Call activity on a line whose registration has failed restarts its window. The zero timer
	// replaces a longer wait and registers from the main loop instead of from within this event.
	case BEVENT_CALL_RINGING:
	case BEVENT_CALL_PROGRESS:
	case BEVENT_CALL_ESTABLISHED:
		if (!core_is_stopping() && ua_regfailed(ua)) {
			kick(l);
			tmr_start(&l->tmr, 0, retry_handler, l);
		}
		break;
	default:
		break;
	}
}

/* One usable entry: kept as it is, or (re)created. */
void reconcile_entry(const struct odict *e)
{
	// Both are released on each way out, unless the fingerprint takes over text. The id used below
	// points into acc, so acc must live until the end.
	struct odict *acc = nullptr;
	char *text = nullptr;
	if (build_account(&acc, e) || json_print(&text, acc)) {
		mem_deref(acc);
		return;
	}
	const char *id = odict_get_str(acc, "id");
	struct prov_line *l = line_find(id);
	// An unchanged text is not enough: the account must still exist in the core, or it is created
	// again.
	if (l && account_ua(id) && !strcmp(l->fingerprint, text)) {
		l->kept = true;
		mem_deref(acc);
		mem_deref(text);
		return;
	}
	// The old account must go before one with the same id is added. It is looked up by id, so one
	// without a line is replaced as well.
	if (account_ua(id))
		(void)account_remove(id);
	// Cancels the old line's timer and unlinks it; l may be null here and is not read again before
	// it is assigned.
	mem_deref(l);

	const char *word = nullptr;
	const int err = account_add(acc, &word);
	if (err) {
		prov_emit_error("account", 0, word ? word : "failed", err);
	}
	else if ((l = (struct prov_line *)mem_zalloc(sizeof(*l),
						      line_destructor))) {
		tmr_init(&l->tmr);
		// Marked at once, or the sweep in prov_lines_reconcile() would remove the line just made.
		l->kept = true;
		kick(l);
		l->fingerprint = text;
		// The line owns the text now; clearing the pointer keeps the release below from freeing
		// it.
		text = nullptr;
		// Without an id the line could not be found again, so its account is taken back too.
		if (str_dup(&l->id, id)) {
			(void)account_remove(id);
			mem_deref(l);
		}
		else
			list_append(&linel, &l->le, l);
	}
	mem_deref(acc);
	mem_deref(text);
}

/* Every usable entry becomes a line. Each other one is skipped with a
 * warning, and the skipped ones are said once per configuration, since
 * the lines they were meant to be go with the lines no longer listed;
 * so are the lines made without a member that was of the wrong type (a
 * password taken as absent fails to register). */
void reconcile_entries(const struct odict *accounts)
{
	// The index counts every entry from 0, skipped ones included, so it matches the position in
	// the configuration.
	unsigned index = 0, skipped = 0, odd = 0;
	char first[MESSAGE_MAX] = "", first_odd[MESSAGE_MAX] = "";
	std::vector<std::string> seen;
	for (struct le *le = accounts ? list_head(&accounts->lst) : nullptr;
	     le; le = le->next, index++) {
		const struct odict_entry *e = odict_entry_of(le);
		char why[64];
		if (entry_usable(e, seen, why, sizeof(why))) {
			const struct odict *entry = odict_entry_container(e);
			seen.emplace_back(odict_get_str(entry, "line_id"));
			// The count goes up with each odd entry, but only the first one's reason is kept for
			// the message.
			if (warn_odd_members(entry, index, why, sizeof(why)) &&
			    !odd++)
				re_snprintf(first_odd, sizeof(first_odd),
					    "entry %u: %s", index, why);
			reconcile_entry(entry);
			continue;
		}
		_warning("prov: account entry %u skipped: %s\n", index, why);
		if (!skipped++)
			re_snprintf(first, sizeof(first), "entry %u: %s", index,
				    why);
	}
	if (!skipped && !odd)
		return;
	char said[MESSAGE_MAX] = "", taken[MESSAGE_MAX] = "", msg[MESSAGE_MAX];
	if (skipped)
		re_snprintf(said, sizeof(said), "%u account %s skipped (%s)",
			    skipped, skipped == 1 ? "entry" : "entries", first);
	if (odd)
		re_snprintf(taken, sizeof(taken), "%u account %s with a member "
			    "taken as absent (%s)", odd,
			    odd == 1 ? "entry" : "entries", first_odd);
	// Joins both parts, for example: 2 account entries skipped (entry 1: no "domain"); 1 account
	// entry with a member taken as absent (entry 3: "proxy" is not a text).
	re_snprintf(msg, sizeof(msg), "%s%s%s", said,
		    skipped && odd ? "; " : "", taken);
	prov_emit_fault("account", 0, "invalid", msg);
}

} // namespace

int prov_lines_init(void)
{
	return bevent_register(bus_handler, nullptr);
}

void prov_lines_close(void)
{
	// Unregistered before the flush, so no event looks for a line while the list is emptied.
	bevent_unregister(bus_handler);
	list_flush(&linel);  /* the accounts go with the core's stop */
}

// Mark and sweep: every mark is cleared, usable entries set theirs, and unmarked lines are removed
// with their accounts. Null accounts mark nothing, so all lines go.
void prov_lines_reconcile(const struct odict *accounts)
{
	for (struct le *le = list_head(&linel); le; le = le->next)
		((struct prov_line *)le->data)->kept = false;
	reconcile_entries(accounts);
	struct le *le = list_head(&linel);
	while (le) {
		struct prov_line *l = (struct prov_line *)le->data;
		// The next element is read first, as removing the line frees the one it is in.
		le = le->next;
		if (!l->kept)
			remove_line(l);
	}
}

void prov_lines_remove_all(void)
{
	struct le *le;
	// Takes the head anew each time, since remove_line() unlinks it.
	while ((le = list_head(&linel)))
		remove_line((struct prov_line *)le->data);
}

unsigned prov_lines_count(void)
{
	return list_count(&linel);
}

// Every line gets a new window, but only those whose registration has failed are tried at once,
// from the main loop.
void prov_kick_registrations(void)
{
	for (struct le *le = list_head(&linel); le; le = le->next) {
		struct prov_line *l = (struct prov_line *)le->data;
		kick(l);
		struct ua *ua = account_ua(l->id);
		if (ua && ua_regfailed(ua))
			tmr_start(&l->tmr, 0, retry_handler, l);
	}
}
