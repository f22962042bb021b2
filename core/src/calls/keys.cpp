// Line keys: the desk-phone key layout of the keys page. Line keys (one
// per line with its state), busy-lamp keys (another extension and its
// lamp), speed-dial keys and park keys (a park orbit and its lamp). The
// layout is the one the service placed for this computer, or else one
// made from the lines, the contacts marked for watching and one park key.
// The module keeps the busy lamps watching what its keys need, sends the
// layout as "keys.state" when it changes and carries out key presses.
#include "corefeatures.h"

#include "account.h"
#include "bevent.h"
#include "call.h"
#include "cmd.h"
#include "core.h"
#include "events.h"
#include "log.h"
#include "keylayout.h"
#include "services/clock.h"
#include "ua.h"

#include <cstring>

namespace {

enum {
	REBUILD_MS = 50,
};

// The array and its text form a pair: rebuild replaces both together and keys_close frees both.
// They are null until a rebuild has succeeded once.
struct odict *layout;            /* the last array sent */
char *layout_json;
bool placed;
// The last watch request, kept so that watch_lamps can skip a repeat. A null account means that no
// lamps are being watched.
char *watched_account;
char *watched_json;
struct tmr rebuild_tmr;
bool active;
struct svi_cmd_reg cmd_reg;

/* ---- watching and sending ---- */

void watch_lamps(const char *account, const struct odict *targets)
{
	char *json = nullptr;
	if (re_sdprintf(&json, "%H", json_encode_strict, targets))
		return;
	// str_cmp treats a null as different, so the first request, or one without an account, goes
	// past this test.
	if (!str_cmp(account, watched_account) && !str_cmp(json, watched_json)) {
		mem_deref(json);
		return;
	}
	// When the key account changes or disappears, the old account is given an empty target list,
	// so that it no longer watches lamps for keys that are gone.
	if (watched_account && str_cmp(account, watched_account)) {
		struct odict *none;
		if (!odict_alloc(&none, 1)) {
			(void)dialog_watch_set(watched_account, none);
			mem_deref(none);
		}
	}
	watched_account = (char *)mem_deref(watched_account);
	mem_deref(watched_json);
	watched_json = json;
	if (!account)
		return;
	(void)str_dup(&watched_account, account);
	if (dialog_watch_set(account, targets))
		_warning("keys: cannot watch the lamps on %s\n", account);
}

/* The members of "keys.state": the layout's text as it was compared. */
int state_print(struct re_printf *pf, void *arg)
{
	// layout_json goes in unquoted because it is already JSON. rebuild has to set it and placed
	// before it sends the event, since both are read from here.
	return re_hprintf(pf, ",\"keys\":%s,\"placed\":%s", layout_json,
			  placed ? "true" : "false");
}

// Builds keys and lamp targets afresh, passes the targets to watch_lamps, then compares the new
// text and origin with the last ones. A difference replaces the stored layout and sends
// "keys.state". If allocating or encoding fails, the earlier layout stays in use.
void rebuild(void)
{
	struct ua *def = account_default();
	struct keys_build b = {nullptr, nullptr,
				 def ? account_id(def) : nullptr, 0};
	if (odict_alloc(&b.keys, 64) || odict_alloc(&b.targets, 32)) {
		mem_deref(b.keys);
		return;
	}
	const bool now_placed = keys_build_placed(&b, contacts_placements(),
						  prov_device_id(),
						  prov_endpoint_id());
	if (!now_placed)
		keys_build_default(&b);
	// This comes before the layout comparison, so that changed targets reach the lamps even when
	// the keys themselves print the same.
	watch_lamps(b.account, b.targets);

	char *json = nullptr;
	if (re_sdprintf(&json, "%H", json_encode_strict_array, b.keys)) {
		mem_deref(b.keys);
		mem_deref(b.targets);
		return;
	}
	mem_deref(b.targets);
	// The origin counts as well: identical keys are sent again when they change from default to
	// placed or back. At the first rebuild layout_json is null, which str_cmp takes as different,
	// so the layout goes out.
	if (!str_cmp(json, layout_json) && now_placed == placed) {
		mem_deref(json);
		mem_deref(b.keys);
		return;
	}
	mem_deref(layout_json);
	mem_deref(layout);
	// Ownership of the text and the array passes to the module here, so b.keys must not be
	// released after this point.
	layout_json = json;
	layout = b.keys;
	placed = now_placed;
	const int err = core_event_print("keys.state", state_print, nullptr);
	if (err)
		_warning("keys: the key layout not sent (%m)\n", err);
}

void rebuild_handler(void *arg)
{
	rebuild();
}

void bus_handler(enum bevent_ev ev, struct bevent *event, void *arg)
{
	// Of the bus events only these arm a rebuild; anything else that should alter a key has to
	// call keys_changed.
	if (ev == BEVENT_REGISTER_OK || ev == BEVENT_REGISTER_FAIL ||
	    ev == BEVENT_UNREGISTERING || ev == BEVENT_SHUTDOWN)
		keys_changed();
}

/* ---- commands ---- */

int cmd_get(const struct odict *args, struct odict **data,
	    const char **error)
{
	// Rebuilding at once, in place of a pending timer, makes the answer current. It can send
	// "keys.state" before the answer is returned.
	tmr_cancel(&rebuild_tmr);
	rebuild();
	struct odict *o, *empty = nullptr;
	int err = odict_alloc(&o, 2);
	if (err)
		return err;
	err = odict_add_bool(o, "placed", placed);
	// With no layout stored, the caller still gets a "keys" array, an empty one.
	if (!layout)
		err |= odict_alloc(&empty, 1);
	err |= odict_add_arr(o, "keys", layout ? layout : empty);
	mem_deref(empty);
	if (err)
		mem_deref(o);
	else
		*data = o;
	return err;
}

const struct odict *key_of_slot(int64_t slot)
{
	// Searches the stored layout, not a new one, so a press acts on the key as it was last built.
	// Entries that are not objects or have no integer slot are passed over.
	for (struct le *le = layout ? layout->lst.head : nullptr; le;
	     le = le->next) {
		const struct odict *k = odict_entry_container(odict_entry_of(le));
		int64_t s;
		if (k && odict_get_i64(k, "slot", &s) && s == slot)
			return k;
	}
	return nullptr;
}

int reply(struct odict **data, const char *action, const char *account,
	  const struct call *call)
{
	int err = odict_alloc(data, 4);
	if (err)
		return err;
	err = odict_add_str(*data, "action", action);
	// The account and the call are optional: park and transfer answers carry the action alone.
	if (account)
		err |= odict_add_str(*data, "account", account);
	if (call)
		err |= odict_add_str(*data, "call", call_id(call));
	return err;
}

/* A blind transfer of call to text completed on the call's line; the
 * call's end is the system's own doing and plays no end tone. */
int transfer_to(struct call *call, const char *text)
{
	char *uri = nullptr;
	struct pl dial;
	pl_set_str(&dial, text);
	int err = account_uri_complete_strdup(
		ua_account(call_get_ua(call)), &uri, &dial);
	// A target that cannot be completed to a URI leaves the call as it was, before it is marked or
	// transferred.
	if (err)
		return err;
	// The mark is set before the transfer starts, so it is already there when the transfer ends
	// the call.
	endtone_local(call_id(call));
	err = call_transfer(call, uri);
	mem_deref(uri);
	return err;
}

int dial(struct odict **data, const char *action, struct ua *ua,
	 const char *account, const char *to, const char **error)
{
	struct call *call = nullptr;
	int err = call_dial(ua, to, &call, error);
	return err ? err : reply(data, action, account, call);
}

// The key's mode, its lamp state and whether a call was named decide the action. With a call, park
// and busy-lamp keys transfer it; without one, they retrieve, pick up or dial.
int cmd_press(const struct odict *args, struct odict **data,
	      const char **error)
{
	int64_t slot = 0;
	// A missing slot and a slot without a key give the same "not_found".
	const struct odict *key = odict_get_i64(args, "slot", &slot)
		? key_of_slot(slot) : nullptr;
	if (!key) {
		*error = "not_found";
		return ENOENT;
	}
	const char *id = odict_get_str(args, "call");
	struct call *call = nullptr;
	// A named call is checked for every kind of key, so a stale id fails the press even where the
	// call would not be used.
	if (str_isset(id)) {
		call = uag_call_find(id);
		if (!call) {
			*error = "no_call";
			return ENOENT;
		}
		if (call_state(call) != CALL_STATE_ESTABLISHED) {
			*error = "not_established";
			return EINVAL;
		}
	}

	const char *mode = odict_get_str(key, "mode");
	const char *account = odict_get_str(key, "account");
	// A line key dials nothing; the answer names its account. It returns before the agent lookup,
	// so it works without one.
	if (!str_cmp(mode, "line"))
		return reply(data, "line", account, nullptr);

	struct ua *ua = account ? account_ua(account) : nullptr;
	if (!ua) {
		*error = "no_account";
		return ENOENT;
	}
	const char *state = odict_get_str(key, "state");
	const char *target = odict_get_str(key, "target");
	const char *number = odict_get_str(key, "number");
	int err;
	if (!str_cmp(mode, "park") && call) {
		// str_cmp is non-zero on a difference, so this refuses each state other than "idle" and
		// "parked", a missing state included.
		if (str_cmp(state, "idle") && str_cmp(state, "parked")) {
			*error = "park_unavailable";
			return EAGAIN;
		}
		err = transfer_to(call, target);
		return err ? err : reply(data, "park", nullptr, nullptr);
	}
	if (!str_cmp(mode, "park")) {
		// Without a call, the key can only fetch one, so its lamp must show "parked"; the orbit is
		// then dialled.
		if (str_cmp(state, "parked")) {
			*error = "empty";
			return ENOENT;
		}
		return dial(data, "retrieve", ua, account, target, error);
	}
	if (!str_cmp(mode, "blf") && call) {
		err = transfer_to(call, number);
		return err ? err : reply(data, "transfer", nullptr, nullptr);
	}
	if (!str_cmp(mode, "blf") && !str_cmp(state, "ringing")) {
		// Room for the two stars, 39 characters and the final null, 42 bytes in all. Number "204"
		// becomes "**204".
		char pickup[KEY_NUMBER_MAX + 3];
		(void)re_snprintf(pickup, sizeof(pickup), "**%s", number);
		return dial(data, "pickup", ua, account, pickup, error);
	}
	// What remains is a plain dial: a busy-lamp key that is not ringing, or a speed-dial key. The
	// latter places a new call even when a call was named.
	return dial(data, "dial", ua, account, number, error);
}

const struct svi_cmd cmd_table[] = {
	{"keys.get", cmd_get},
	{"keys.press", cmd_press},
};

} // namespace

// Asks for a rebuild REBUILD_MS later instead of doing it at once, so that changes close together
// can share one. Outside keys_init and keys_close it does nothing.
void keys_changed(void)
{
	if (!active)
		return;
	if (core_is_stopping()) {
		tmr_cancel(&rebuild_tmr);
		return;
	}
	svc_tmr_start(&rebuild_tmr, "keys.rebuild", REBUILD_MS, rebuild_handler,
		      nullptr);
}

int keys_init(void)
{
	tmr_init(&rebuild_tmr);
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	// The timer must be initialised and active set before keys_changed, which would otherwise
	// return without arming the first rebuild.
	active = true;
	keys_changed();
	return bevent_register(bus_handler, nullptr);
}

void keys_close(void)
{
	// Clearing active first turns later keys_changed calls into no-ops, and cancelling the timer
	// keeps rebuild from running on released state. The pointers go back to null so that a new
	// start compares with nothing and sends its layout.
	active = false;
	bevent_unregister(bus_handler);
	tmr_cancel(&rebuild_tmr);
	svi_cmd_unregister(&cmd_reg);
	layout = (struct odict *)mem_deref(layout);
	layout_json = (char *)mem_deref(layout_json);
	watched_account = (char *)mem_deref(watched_account);
	watched_json = (char *)mem_deref(watched_json);
	placed = false;
}
