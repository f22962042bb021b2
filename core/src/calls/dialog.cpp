// Busy lamps: for every registered line a "dialog" subscription to its own
// address (its calls on other devices) and one to each extension that the
// interface ("dialog.watch") or the line keys (dialog_watch_set) want to
// see. Every NOTIFY becomes a "dialog.state" event of its watch. The
// server reports the line's calls on this computer too: the own address's
// event leaves them out (its lamp still counts them).
#include "corefeatures.h"

#include "account.h"
#include "bevent.h"
#include "cmd.h"
#include "core.h"
#include "dialoginfo.h"
#include "events.h"
#include "linesub.h"
#include "owncalls.h"
#include "store.h"
#include "log.h"
#include "ua.h"

#include <cstring>

namespace {

enum {
	TARGET_MAX = 63,
	TARGETS_MAX = 64,
	AOR_MAX = 159,
};

// One subscription of one line; an empty target means the line's own address. It holds a reference
// to its ua for as long as it lives. supported turns true with the first NOTIFY and false when the
// subscription closes.
struct watch {
	struct le le;
	struct ua *ua;
	char target[TARGET_MAX + 1];
	struct sipsub *sub;
	struct sa laddr;
	bool supported;
	bool failed;
	struct dialog_table table;
};

/* The targets that one source wants watched on one account. */
struct target_set {
	struct le le;
	char *account;
	struct odict *targets; /* array of texts */
};

// watchl holds at most one watch per line and target, as watch_ensure looks before it adds. The
// wishes of the interface and of the line keys are kept apart, so that replacing one list can't
// drop a target the other still wants.
struct list watchl = LIST_INIT;
struct list ui_sets = LIST_INIT;
struct list key_sets = LIST_INIT;
struct svi_cmd_reg cmd_reg;

// The subscription is let go before the reference to its ua, so the line outlives it.
void watch_destructor(void *arg)
{
	struct watch *w = (struct watch *)arg;
	list_unlink(&w->le);
	uag_sipsub_release(w->sub);
	mem_deref(w->ua);
}

void set_destructor(void *arg)
{
	struct target_set *s = (struct target_set *)arg;
	list_unlink(&s->le);
	mem_deref(s->account);
	mem_deref(s->targets);
}

struct target_set *set_find(const struct list *sets, const char *account)
{
	for (struct le *le = sets->head; le; le = le->next) {
		struct target_set *s = (struct target_set *)le->data;
		if (!str_cmp(s->account, account))
			return s;
	}
	return nullptr;
}

bool set_holds(const struct list *sets, const char *account,
	       const char *target)
{
	const struct target_set *s = set_find(sets, account);
	for (struct le *le = s ? s->targets->lst.head : nullptr; le;
	     le = le->next)
		if (!str_cmp(odict_entry_str(odict_entry_of(le)), target))
			return true;
	return false;
}

// The target becomes the user part of a SIP URI, so characters with a meaning there, such as "@",
// ";" or ">", are refused, and so are blanks and capital letters. The length limit is what fits
// watch.target with its terminator.
bool target_ok(const char *t)
{
	static const char allowed[] =
		"0123456789*#+-_.abcdefghijklmnopqrstuvwxyz";
	const size_t n = t ? strlen(t) : 0;
	return n >= 1 && n <= TARGET_MAX && strspn(t, allowed) == n;
}

// One bad target refuses the whole list. An empty list is valid and means that the source wants
// nothing watched; a null one is not.
bool targets_ok(const struct odict *targets)
{
	if (!targets || list_count(&targets->lst) > TARGETS_MAX)
		return false;
	for (struct le *le = targets->lst.head; le; le = le->next)
		if (!target_ok(odict_entry_str(odict_entry_of(le))))
			return false;
	return true;
}

struct watch *watch_find(const struct ua *ua, const char *target)
{
	for (struct le *le = watchl.head; le; le = le->next) {
		struct watch *w = (struct watch *)le->data;
		if (w->ua == ua && !str_cmp(w->target, target))
			return w;
	}
	return nullptr;
}

bool own_call(const struct dialog_entry *e)
{
	return owncalls_has(e->call_id);
}

int watch_fill(struct odict *o, const struct watch *w)
{
	int err = 0;
	if (const char *account = account_id(w->ua))
		err |= odict_add_str(o, "account", account);
	if (w->target[0])
		err |= odict_add_str(o, "target", w->target);
	err |= odict_add_bool(o, "supported", w->supported);
	// The filter own_call applies to the line's own address only; an extension's calls are all
	// listed.
	return err | dialog_table_encode(o, "calls", &w->table,
					 w->target[0] ? nullptr : own_call);
}

void watch_changed(const struct watch *w)
{
	struct odict *ev;
	if (!core_event_alloc(&ev, "dialog.state")) {
		if (watch_fill(ev, w))
			mem_deref(ev);
		else
			core_event_send(ev);
	}
	// Done even when no event could be built, because the keys read the state through
	// dialog_target_state and not from the event.
	keys_changed();
}

const char *aor_of(const struct watch *w)
{
	return account_aor(ua_account(w->ua));
}

void notify_handler(struct sip *sip, const struct sip_msg *msg, void *arg)
{
	struct watch *w = (struct watch *)arg;
	(void)sip_treply(nullptr, sip, msg, 200, "OK");
	w->supported = true;

	const struct pl body = {(const char *)mbuf_buf(msg->mb),
				mbuf_get_left(msg->mb)};
	// An empty body leaves the table as it is and is still announced. With a body, watch_changed
	// is called only if dialoginfo_apply returns true.
	if (body.l && !dialoginfo_apply(&w->table, &body))
		return;
	watch_changed(w);
}

void close_handler(int err, const struct sip_msg *msg,
		   const struct sipevent_substate *substate, void *arg)
{
	struct watch *w = (struct watch *)arg;
	// ORed, so that a failure once noted stays: watch_ensure then leaves this watch alone until it
	// is dropped and made anew.
	w->failed |= linesub_closed("dialog", aor_of(w), err, msg);
	w->sub = (struct sipsub *)mem_deref(w->sub);
	// Without a subscription nothing would clear these calls again, and a lamp would go on showing
	// them.
	w->table.n = 0;
	if (w->supported) {
		w->supported = false;
		watch_changed(w);
	}
}

int watch_subscribe(struct watch *w)
{
	struct account *acc = ua_account(w->ua);
	const struct uri *luri = account_luri(acc);
	char uri[AOR_MAX + 1];
	// For the target "204" this gives "sip:204@" followed by the host of the line's own address;
	// the own-address watch uses the address itself.
	if (w->target[0] && luri && pl_isset(&luri->host))
		(void)re_snprintf(uri, sizeof(uri), "sip:%s@%r", w->target,
				  &luri->host);
	else
		str_ncpy(uri, account_aor(acc), sizeof(uri));

	w->supported = false;
	const struct linesub_req req = {
		uri, "dialog", "application/dialog-info+xml", notify_handler,
		close_handler, w};
	return linesub_subscribe(&w->sub, &w->laddr, w->ua, &req);
}

// Can be called any number of times for the same target. A watch whose subscription is alive and
// whose address hasn't moved is left as it is; one that was closed without being marked failed is
// subscribed again.
void watch_ensure(struct ua *ua, const char *target)
{
	struct watch *w = watch_find(ua, target);
	if (w) {
		if (w->failed ||
		    (w->sub && !linesub_reg_moved(ua, &w->laddr)))
			return;
		if (watch_subscribe(w))
			_warning("dialog: cannot subscribe again\n");
		return;
	}

	w = (struct watch *)mem_zalloc(sizeof(*w), watch_destructor);
	if (!w)
		return;
	w->ua = (struct ua *)mem_ref(ua);
	str_ncpy(w->target, target, sizeof(w->target));
	// Listed before the attempt, so a watch that can't subscribe now stays known and is tried
	// again at the next successful registration.
	list_append(&watchl, &w->le, w);
	if (watch_subscribe(w))
		_warning("dialog: cannot subscribe to %s for %s\n",
			 target[0] ? target : "own address", aor_of(w));
}

void ensure_set(struct ua *ua, const struct list *sets, const char *account)
{
	const struct target_set *s = set_find(sets, account);
	for (struct le *le = s ? s->targets->lst.head : nullptr; le;
	     le = le->next)
		watch_ensure(ua, odict_entry_str(odict_entry_of(le)));
}

void watches_up(struct ua *ua)
{
	const char *account = account_id(ua);
	watch_ensure(ua, "");
	// The wishes are stored by account id, so a line without one gets the watch of its own address
	// and no more.
	if (!account)
		return;
	ensure_set(ua, &ui_sets, account);
	ensure_set(ua, &key_sets, account);
}

// With targets_only the own address and every target that either set still wants are kept;
// otherwise all watches of the line go, and account isn't looked at.
void watches_drop(const struct ua *ua, bool targets_only, const char *account)
{
	struct le *le = watchl.head;
	while (le) {
		struct watch *w = (struct watch *)le->data;
		// Advanced before the release, because the destructor unlinks w and frees the link it sits
		// in.
		le = le->next;
		if (w->ua != ua)
			continue;
		if (targets_only &&
		    (!w->target[0] || set_holds(&ui_sets, account, w->target) ||
		     set_holds(&key_sets, account, w->target)))
			continue;
		mem_deref(w);
	}
}

// Replaces what one source wants watched on an account. The account and the list are checked
// before anything changes. The order then matters: the new list is stored first, since both the
// dropping and the adding of watches read it.
int set_targets(struct list *sets, const char *account,
		const struct odict *targets, const char **error)
{
	struct ua *ua = account ? account_ua(account) : nullptr;
	if (!ua) {
		*error = "no_account";
		return ENOENT;
	}
	if (!targets_ok(targets)) {
		*error = "invalid";
		return EINVAL;
	}

	struct target_set *s = set_find(sets, account);
	if (!s) {
		s = (struct target_set *)mem_zalloc(sizeof(*s), set_destructor);
		if (!s || str_dup(&s->account, account)) {
			mem_deref(s);
			return ENOMEM;
		}
		list_append(sets, &s->le, s);
	}
	mem_deref(s->targets);
	s->targets = (struct odict *)mem_ref((void *)targets);

	watches_drop(ua, true, account);
	// A line that isn't registered only has its wishes stored; the next BEVENT_REGISTER_OK brings
	// the watches up.
	if (ua_isregistered(ua) && !core_is_stopping())
		watches_up(ua);
	return 0;
}

void bus_handler(enum bevent_ev ev, struct bevent *event, void *arg)
{
	// Handled ahead of the class test below, which lets only the events of a line through.
	if (ev == BEVENT_CALL_CLOSED) {
		owncalls_closed(bevent_get_call(event));
		return;
	}
	struct ua *ua = bevent_get_ua(event);
	if (!ua || event->ec != BEVENT_CLASS_UA)
		return;
	// Each successful registration comes here, renewals too, so watches_up has to be harmless when
	// repeated.
	if (ev == BEVENT_REGISTER_OK && !core_is_stopping())
		watches_up(ua);
	else if (ev == BEVENT_UNREGISTERING || ev == BEVENT_SHUTDOWN)
		watches_drop(ua, false, nullptr);
}

int watch_object(struct odict **out, const void *item)
{
	struct odict *o;
	int err = odict_alloc(&o, 8);
	if (err)
		return err;
	err = watch_fill(o, (const struct watch *)item);
	if (err)
		mem_deref(o);
	else
		*out = o;
	return err;
}

int cmd_get(const struct odict *args, struct odict **data, const char **error)
{
	return odict_list_array(data, "accounts", &watchl, watch_object);
}

int cmd_watch(const struct odict *args, struct odict **data,
	      const char **error)
{
	return set_targets(&ui_sets, odict_get_str(args, "account"),
			   odict_get_arr(args, "targets"), error);
}

const struct svi_cmd cmd_table[] = {
	{"dialog.get", cmd_get},
	{"dialog.watch", cmd_watch},
};

} // namespace

// The line keys' counterpart of "dialog.watch". The error word is dropped, and the caller gets
// only the code.
int dialog_watch_set(const char *account, const struct odict *targets)
{
	const char *error = nullptr;
	return set_targets(&key_sets, account, targets, &error);
}

// A null target asks for the own address, as an empty one does. False means there is no such
// watch, and the three results are then left unset. The count includes this computer's own calls,
// which the own address's event leaves out.
bool dialog_target_state(const char *account, const char *target,
			 bool *supported, size_t *count, bool *ringing)
{
	const struct ua *ua = account ? account_ua(account) : nullptr;
	const struct watch *w = ua ? watch_find(ua, target ? target : "")
				   : nullptr;
	if (!w)
		return false;
	*supported = w->supported;
	*count = w->table.n;
	*ringing = dialog_table_ringing(&w->table);
	return true;
}

int dialog_init(void)
{
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return bevent_register(bus_handler, nullptr);
}

void dialog_close(void)
{
	// Events and commands are cut off before the lists are emptied, so neither can add a watch or
	// a set during the cleanup.
	bevent_unregister(bus_handler);
	svi_cmd_unregister(&cmd_reg);
	list_flush(&watchl);
	list_flush(&ui_sets);
	list_flush(&key_sets);
	owncalls_forget();
}
