// Presence watches: one presence subscription per line and agent
// extension, so that a status changed elsewhere shows at once. A watch
// that the server refused for good (400 or more, other than 408) stays
// silent until its line unregisters.
#include "services/agent/agent_int.h"

#include "account.h"
#include "core.h"
#include "log.h"
#include "ua.h"

#include <cstring>

namespace {

// Subscribes to the presence of agent extensions over SIP and feeds what comes back into the
// agents list. agent_watch_pass creates or renews watches for a registered line; notify_handler
// stores the status in its watch, and presence_changed then applies the watches' statuses together
// and publishes a new list if an agent changed. Watches live in watchl, and dropping one runs its
// destructor, which unlinks it and releases its subscription. A watch also holds a reference to
// its line, so it has to be dropped before the line can go.
enum {
	EXPIRES_S = 3600,
	URI_MAX = 255,
};

struct watch {
	struct le le;
	struct ua *ua;
	char extension[AGENT_EXT_MAX + 1];
	struct agent_presence presence;
	struct sipsub *sub;
	struct sa laddr;
	bool gave_up;
};

struct list watchl;

void watch_destructor(void *arg)
{
	struct watch *w = (struct watch *)arg;
	list_unlink(&w->le);
	mem_deref(w->sub);
	mem_deref(w->ua);
}

void presence_changed(void)
{
	const struct odict *agents = agent_list();
	if (!agents)
		return;
	// The entries point into the watches, so they must be used up before a watch is dropped. At
	// most 64 statuses are applied.
	struct agent_seen seen[64];
	const size_t n = agent_watch_seen(seen, ARRAY_SIZE(seen));
	struct odict *next = nullptr;
	bool changed = false;
	if (agent_list_apply(&next, agents, seen, n, true, &changed))
		return;
	if (!changed) {
		mem_deref(next);
		return;
	}
	agent_list_replace(next);
	agent_emit_changed();
}

void notify_handler(struct sip *sip, const struct sip_msg *msg, void *arg)
{
	struct watch *w = (struct watch *)arg;
	(void)sip_treply(nullptr, sip, msg, 200, "OK");
	// The 200 has gone out already, so a body that is empty or names no status is still
	// acknowledged.
	if (!msg->mb || !mbuf_get_left(msg->mb))
		return;
	struct pl body;
	body.p = (const char *)mbuf_buf(msg->mb);
	body.l = mbuf_get_left(msg->mb);
	struct agent_presence p;
	if (!agent_presence_read(&body, &p))
		return;
	// A repeated derived status says nothing new and could overwrite a status set since. An exact
	// one is applied even when repeated, as it may confirm a pending change.
	if (p.derived && w->presence.derived &&
	    !strcmp(p.status, w->presence.status))
		return;
	w->presence = p;
	presence_changed();
}

void close_handler(int err, const struct sip_msg *msg,
		   const struct sipevent_substate *substate, void *arg)
{
	struct watch *w = (struct watch *)arg;
	const uint16_t scode = msg ? msg->scode : 0;
	_info("agent: presence of %s closed: %s (%u)\n", w->extension,
	      err ? strerror(err) : "", scode);
	// With sub null, a later pass subscribes again unless gave_up is set. Without a message scode
	// is 0, so a local failure doesn't count as a refusal.
	w->sub = (struct sipsub *)mem_deref(w->sub);
	if (scode >= 400 && scode != 408)
		w->gave_up = true;
}

int subscribe(struct watch *w)
{
	struct account *acc = ua_account(w->ua);
	const struct uri *luri = account_luri(acc);
	char uri[URI_MAX + 1];
	// Extension 101 gives "sip:callcenter-agent+101@" and the account's host. A result over 255
	// characters is refused, not cut.
	if (re_snprintf(uri, sizeof(uri), "sip:callcenter-agent+%s@%r",
			w->extension, &luri->host) < 0)
		return ENAMETOOLONG;

	w->sub = (struct sipsub *)mem_deref(w->sub);
	// Remembered so that moved can tell when the line has registered from another local address.
	const struct sa *laddr = ua_reg_laddr(w->ua);
	if (laddr)
		w->laddr = *laddr;
	else
		sa_init(&w->laddr, AF_UNSPEC);
	const char *route = ua_outbound(w->ua);
	return sipevent_subscribe(
		&w->sub, uag_sipevent_sock(), uri, nullptr, account_aor(acc),
		"presence", nullptr, EXPIRES_S, ua_cuser(w->ua),
		route ? &route : nullptr, route ? 1 : 0, account_auth_h, acc,
		true, nullptr, notify_handler, close_handler, w,
		"Accept: application/pidf+xml\r\n");
}

struct watch *watch_find(const struct ua *ua, const char *ext)
{
	for (struct le *le = watchl.head; le; le = le->next) {
		struct watch *w = (struct watch *)le->data;
		if (w->ua == ua && !strcmp(w->extension, ext))
			return w;
	}
	return nullptr;
}

bool moved(const struct watch *w)
{
	const struct sa *laddr = ua_reg_laddr(w->ua);
	return laddr && !sa_cmp(laddr, &w->laddr, SA_ALL);
}

void watch_extension(struct ua *ua, const char *ext)
{
	struct watch *w = watch_find(ua, ext);
	if (!w) {
		w = (struct watch *)mem_zalloc(sizeof(*w), watch_destructor);
		if (!w)
			return;
		w->ua = (struct ua *)mem_ref(ua);
		str_ncpy(w->extension, ext, sizeof(w->extension));
		// The watch joins the list before subscribing and stays there on failure; its null sub
		// makes a later pass try again.
		list_append(&watchl, &w->le, w);
		if (subscribe(w))
			_warning("agent: cannot subscribe to %s's presence\n",
				 ext);
		return;
	}
	if (w->gave_up || (w->sub && !moved(w)))
		return;
	if (subscribe(w))
		_warning("agent: cannot subscribe again\n");
}

} // namespace

void agent_watch_pass(struct ua *ua)
{
	const struct odict *agents = agent_list();
	struct account *acc = ua_account(ua);
	const struct uri *luri = acc ? account_luri(acc) : nullptr;
	if (!agents || !luri || !pl_isset(&luri->user) ||
	    !ua_isregistered(ua) || core_is_stopping())
		return;
	for (struct le *le = agents->lst.head; le; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) != ODICT_OBJECT)
			continue;
		const char *ext = odict_get_str(odict_entry_container(e),
						"extension");
		// A line watches only the extension equal to its own user part. The length test keeps
		// str_ncpy from cutting an extension, which watch_find would then not find again.
		if (ext && strlen(ext) <= AGENT_EXT_MAX &&
		    !pl_strcmp(&luri->user, ext))
			watch_extension(ua, ext);
	}
}

void agent_watch_pass_all(void)
{
	for (struct le *le = uag_list()->head; le; le = le->next)
		agent_watch_pass((struct ua *)le->data);
}

void agent_watch_prune(void)
{
	const struct odict *agents = agent_list();
	struct le *le = watchl.head;
	while (le) {
		struct watch *w = (struct watch *)le->data;
		// Step on first: the mem_deref below unlinks and frees the watch.
		le = le->next;
		if (!agent_list_has_extension(agents, w->extension))
			mem_deref(w);
	}
}

void agent_watch_drop_ua(const struct ua *ua)
{
	struct le *le = watchl.head;
	while (le) {
		struct watch *w = (struct watch *)le->data;
		le = le->next;
		if (w->ua == ua)
			mem_deref(w);
	}
}

void agent_watch_flush(void)
{
	list_flush(&watchl);
}

size_t agent_watch_seen(struct agent_seen *seen, size_t max)
{
	size_t n = 0;
	for (struct le *le = watchl.head; le && n < max; le = le->next) {
		const struct watch *w = (const struct watch *)le->data;
		// Before its first readable notification a watch has an empty status, zeroed by
		// mem_zalloc.
		if (!w->presence.status[0])
			continue;
		seen[n].extension = w->extension;
		seen[n].p = &w->presence;
		n++;
	}
	return n;
}
