// The layered settings: built-in defaults, the platform layer of the start
// options, the layer the service provisions (with lock, hide and edit
// flags) and the user's own changes, resolved into one map of effective
// values that the interface lists and the core's modules read.
#include "settings.h"

#include "cmd.h"
#include "core.h"
#include "corefeatures.h"
#include "events.h"
#include "log.h"
#include "store.h"
#include "svassert.h"

#include <cstring>
#include <ctime>

namespace {

enum {
	KEY_MAX = 64,
	MAP_HASH_SIZE = 32,
	/* Bytes of a text value: four times the longest value a setting has
	 * (a URL or host name of 255 characters), from any source. */
	TEXT_MAX = 1024,
	/* Bytes of an entry of the user's file as JSON: a value of TEXT_MAX
	 * bytes written with escapes (six bytes at most for one), and its
	 * members. */
	ENTRY_MAX = 8 * TEXT_MAX,
	/* Bytes of the name of a provisioned entry's layer ("src"). */
	SRC_MAX = KEY_MAX,
};

const char user_file[] = "settings-user.json";

enum default_type { DEF_BOOL, DEF_INT, DEF_STR };

struct setting_default {
	const char *key;
	enum default_type type;
	int64_t num;
	const char *str;
};

const struct setting_default default_table[] = {
	{"codecs.audio.opus",           DEF_BOOL, 1,    nullptr},
	{"codecs.audio.g722",           DEF_BOOL, 1,    nullptr},
	{"codecs.audio.pcmu",           DEF_BOOL, 1,    nullptr},
	{"codecs.audio.pcma",           DEF_BOOL, 1,    nullptr},
	{"media.encryption",            DEF_STR,  0,    "none"},
	{"sip.transport",               DEF_STR,  0,    "udp"},
	{"sip.register_expires",        DEF_INT,  600,  nullptr},
	{"voicemail.number",            DEF_STR,  0,    "*98"},
	{"voicemail.transfer_prefix",   DEF_STR,  0,    "**097#"},
	{"calls.default_account",       DEF_STR,  0,    ""},
	{"calls.caller_id_mode",        DEF_STR,  0,    "remember"},
	{"calls.conference",            DEF_STR,  0,    "local"},
	{"calls.conference_factory",    DEF_STR,  0,    "svconf-adhoc"},
	{"update.auto_install",         DEF_BOOL, 1,    nullptr},
	{"audio.ring",                  DEF_BOOL, 1,    nullptr},
	{"audio.end_tone",              DEF_BOOL, 1,    nullptr},
	{"audio.noise_reduction",       DEF_STR,  0,    "auto"},
	{"audio.auto_gain",             DEF_BOOL, 1,    nullptr},
	{"audio.jitter_buffer_ms",      DEF_STR,  0,    "auto"},
	{"audio.ringtone",              DEF_STR,  0,    "sulvan-loop"},
	{"ui.theme",                    DEF_STR,  0,    "system"},
	{"ui.vibrate",                  DEF_BOOL, 1,    nullptr},
	{"ui.keypad_tones",             DEF_STR,  0,    "soft"},
	{"ui.report_button",            DEF_STR,  0,    "everywhere"},
	{"logs.level",                  DEF_STR,  0,    "info"},
	{"logs.sip_trace",              DEF_BOOL, 0,    nullptr},
	{"diag.echo_number",            DEF_STR,  0,    "svstd_echotest"},
	{"diag.stun_server",            DEF_STR,  0,    ""},
	{"sms.api_url",                 DEF_STR,  0,    ""},
	{"sms.mms_url",                 DEF_STR,  0,    ""},
	{"calls.memo_allowed",          DEF_BOOL, 0,    nullptr},
	{"calls.memo_record",           DEF_BOOL, 0,    nullptr},
	{"calls.memo_ask",              DEF_BOOL, 1,    nullptr},
	{"calls.spam_send_clip",        DEF_BOOL, 0,    nullptr},
	{"diag.call_recording",         DEF_BOOL, 1,    nullptr},
	{"diag.call_recording_hours",   DEF_INT,  24,   nullptr},
	{"diag.call_recording_max_mb",  DEF_INT,  1024, nullptr},
	{"dnd.mode",                    DEF_STR,  0,    "off"},
	{"dnd.days",                    DEF_STR,  0,    "mon,tue,wed,thu,fri"},
	{"dnd.start",                   DEF_STR,  0,    "22:00"},
	{"dnd.end",                     DEF_STR,  0,    "07:00"},
	{"dnd.allow",                   DEF_STR,  0,    "none"},
	{"dnd.repeat_s",                DEF_INT,  0,    nullptr},
};

struct odict *defaults;
struct odict *platform;     /* absent unless the start options have one */
struct odict *provisioned;  /* absent until the service sends one */
struct odict *user;
struct odict *resolved;
settings_push_h *push_h;
/* The number of the service's last answer to a push; each user value it
 * accepted carries the number of that answer ("accepted"). */
uint64_t answers;
struct svi_cmd_reg cmd_reg;

/* ---- layers ----------------------------------------------------------- */

int build_defaults(struct odict **out)
{
	struct odict *o;
	int err = odict_alloc(&o, MAP_HASH_SIZE);
	if (err)
		return err;
	for (const auto &d : default_table) {
		switch (d.type) {
		case DEF_BOOL: err = odict_add_bool(o, d.key, d.num != 0); break;
		case DEF_INT:  err = odict_add_int(o, d.key, d.num); break;
		case DEF_STR:  err = odict_add_str(o, d.key, d.str); break;
		}
		if (err) {
			mem_deref(o);
			return err;
		}
	}
	*out = o;
	return 0;
}

bool user_entry_fits(const char *key, const struct odict_entry *e);

/* "settings-user.json", or an empty layer when there is no data folder or
 * no readable file (the store has already tried the backup). Entries that
 * don't read, or don't fit their key, are dropped one by one. */
int load_user(struct odict **out)
{
	if (str_isset(core_data_dir()) &&
	    !store_read_members(user_file, out, user_entry_fits))
		return 0;
	return odict_alloc(out, MAP_HASH_SIZE);
}

/* 0, or the store's error: a failure is logged and announced by the
 * store, which keeps trying; the change stays in memory. */
int save_user(void)
{
	return str_isset(core_data_dir()) ? store_write(user_file, user) : 0;
}

const struct odict *entry_obj(const struct odict_entry *e)
{
	return e && e->type == ODICT_OBJECT ? e->u.odict : nullptr;
}

const struct odict *member_obj(const struct odict *o, const char *key)
{
	return o && key ? entry_obj(odict_lookup(o, key)) : nullptr;
}

bool flag(const struct odict *o, const char *key)
{
	bool v = false;
	(void)odict_get_bool(o, key, &v);
	return v;
}

/* A user entry without a value is a reset: the layers below decide. */
bool user_is_reset(const struct odict *entry)
{
	return !odict_lookup(entry, "value");
}

/* Replaces (or adds) key in o, at the end of its order. */
int replace_obj(struct odict *o, const char *key, const struct odict *val)
{
	odict_entry_del(o, key);
	return odict_add_obj(o, key, val);
}

bool is_number(enum odict_type t)
{
	return t == ODICT_INT || t == ODICT_DOUBLE;
}

bool too_large(const struct odict_entry *val)
{
	return val->type == ODICT_STRING && strlen(val->u.str) > TEXT_MAX;
}

/* Why val may not stand for key, or null when it may: a key of the
 * default table takes only values of its default's JSON type (any number
 * for a number), any other key any plain value; a text is at most
 * TEXT_MAX bytes. */
const char *unfit(const char *key, const struct odict_entry *val)
{
	if (val->type == ODICT_OBJECT || val->type == ODICT_ARRAY)
		return "wrong type";
	if (too_large(val))
		return "value too large";
	const struct odict_entry *d = odict_lookup(defaults, key);
	if (!d || d->type == val->type ||
	    (is_number(d->type) && is_number(val->type)))
		return nullptr;
	return "wrong type";
}

bool fits_key(const char *key, const struct odict_entry *val)
{
	return !unfit(key, val);
}

/* Whether o's JSON text is longer than max bytes (or can't be printed). */
bool json_longer(const struct odict *o, size_t max)
{
	char *text = nullptr;
	const bool longer = json_print(&text, o) || strlen(text) > max;
	mem_deref(text);
	return longer;
}

/* An entry of the user's file: {"value": v} (or a reset) under a key of
 * a setting's length, with a v that fits its key. Each one that isn't is
 * logged: it neither counts nor gets written back. */
bool user_entry_fits(const char *key, const struct odict_entry *e)
{
	const struct odict *u = entry_obj(e);
	const struct odict_entry *v = u ? odict_lookup(u, "value") : nullptr;
	const size_t len = str_len(key);
	if (!len || len > KEY_MAX) {
		_warning("settings: an entry of the user's file ignored (a "
			 "name of %zu bytes)\n", len);
		return false;
	}
	const char *why = !u ? "not an entry"
			  : json_longer(u, ENTRY_MAX) ? "entry too large"
			  : v ? unfit(key, v) : nullptr;
	if (why)
		_warning("settings: %s of the user's file ignored (%s)\n", key,
			 why);
	return !why;
}

/* ---- resolution ------------------------------------------------------- */

int put_entry(struct odict *map, const char *key, const struct odict_entry *v,
	      bool lock, bool hide, bool edit, const char *src)
{
	struct odict *e;
	int err = odict_alloc(&e, 8);
	if (err)
		return err;
	err = v ? odict_copy_entry(e, "v", v) : odict_add_null(e, "v");
	err |= odict_add_bool(e, "lock", lock);
	err |= odict_add_bool(e, "hide", hide);
	err |= odict_add_bool(e, "edit", edit);
	err |= odict_add_str(e, "src", src);
	if (!err)
		err = replace_obj(map, key, e);
	mem_deref(e);
	return err;
}

int put_plain_layer(struct odict *map, const struct odict *layer,
		    const char *src)
{
	int err = 0;
	for (struct le *le = layer ? layer->lst.head : nullptr; le && !err;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		err = put_entry(map, e->key, e, false, false, true, src);
	}
	return err;
}

int put_provisioned_layer(struct odict *map)
{
	int err = 0;
	for (struct le *le = provisioned ? provisioned->lst.head : nullptr;
	     le && !err; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		const struct odict *p = entry_obj(e);
		if (!p)
			continue;
		const char *src = odict_get_str(p, "src");
		if (str_len(src) > SRC_MAX)
			src = nullptr;
		/* A value that doesn't fit its key leaves the value below in
		 * force, under the administrator's flags. */
		const struct odict_entry *v = odict_lookup(p, "v");
		if (v && v->type != ODICT_NULL && !fits_key(e->key, v)) {
			const struct odict *below = member_obj(map, e->key);
			v = below ? odict_lookup(below, "v") : nullptr;
		}
		err = put_entry(map, e->key, v,
				flag(p, "lock"), flag(p, "hide"), flag(p, "edit"),
				src ? src : "provisioned");
	}
	return err;
}

/* A user value wins over an editable lower layer; a reset waiting for the
 * service's answer leaves the lower layers in force, so that the key never
 * loses its value or its type meanwhile. */
int put_user_layer(struct odict *map)
{
	int err = 0;
	for (struct le *le = user ? user->lst.head : nullptr; le && !err;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		const struct odict *u = entry_obj(e);
		if (!u || user_is_reset(u))
			continue;
		const struct odict *below = member_obj(map, e->key);
		if (below && !flag(below, "edit"))
			continue;
		err = put_entry(map, e->key, odict_lookup(u, "value"), false,
				below && flag(below, "hide"), true, "user");
	}
	return err;
}

/* Rebuilds the resolved map; on failure the previous one stays. */
int resolve(void)
{
	struct odict *map;
	int err = odict_alloc(&map, MAP_HASH_SIZE);
	if (err)
		return err;
	err = put_plain_layer(map, defaults, "default");
	if (!err)
		err = put_plain_layer(map, platform, "platform");
	if (!err)
		err = put_provisioned_layer(map);
	if (!err)
		err = put_user_layer(map);
	if (err) {
		mem_deref(map);
		return err;
	}
	mem_deref(resolved);
	resolved = map;
	return 0;
}

/* ---- changes ---------------------------------------------------------- */

/* A new value keeps the JSON type of the value in force; a key without
 * one takes any plain value. */
bool value_fits(const char *key, const struct odict_entry *val)
{
	if (odict_lookup(defaults, key))
		return fits_key(key, val);
	const struct odict_entry *cur = settings_value(key);
	if (cur && cur->type != ODICT_NULL)
		return cur->type == val->type ||
		       (is_number(cur->type) && is_number(val->type));
	return val->type != ODICT_OBJECT && val->type != ODICT_ARRAY;
}

int build_user_entry(struct odict **out, const struct odict_entry *val)
{
	struct odict *e;
	int err = odict_alloc(&e, 4);
	if (err)
		return err;
	err = val ? odict_copy_entry(e, "value", val)
		  : odict_add_bool(e, "reset", true);
	err |= odict_add_int(e, "changed_at", (int64_t)time(nullptr));
	err |= odict_add_bool(e, "pending", provisioned != nullptr);
	if (err) {
		mem_deref(e);
		return err;
	}
	*out = e;
	return 0;
}

/* One user change: a value, or a reset when val is null. */
int user_change(const char *key, const struct odict_entry *val,
		const char **error)
{
	if (!user)
		return ENODATA;
	const size_t len = str_len(key);
	if (!len || len > KEY_MAX) {
		*error = "invalid";
		return EINVAL;
	}

	const struct odict *cur = member_obj(resolved, key);
	if (cur && !flag(cur, "edit")) {
		*error = flag(cur, "lock") ? "locked" : "not_editable";
		return EPERM;
	}
	if (val && too_large(val)) {
		*error = "too_large";
		return EMSGSIZE;
	}
	if (val && !value_fits(key, val)) {
		*error = "invalid_value";
		return EINVAL;
	}

	int err = 0;
	if (!val && !provisioned) {
		odict_entry_del(user, key);
	}
	else {
		struct odict *entry = nullptr;
		err = build_user_entry(&entry, val);
		if (!err)
			err = replace_obj(user, key, entry);
		mem_deref(entry);
		if (err)
			return err;
	}

	const int saved = save_user();
	err = resolve();
	if (err)
		return err;
	settings_emit();
	if (provisioned && push_h)
		push_h();
	return store_kept(saved, error);
}

/* ---- commands --------------------------------------------------------- */

int cmd_list(const struct odict *args, struct odict **data,
	     const char **error)
{
	int err = odict_alloc(data, 4);
	if (err)
		return err;
	return odict_add_obj(*data, "settings", resolved);
}

int cmd_set(const struct odict *args, struct odict **data,
	    const char **error)
{
	const struct odict_entry *val = odict_lookup(args, "value");
	const struct odict_entry *rst = odict_lookup(args, "reset");
	bool reset = false;
	const char *key = odict_get_str(args, "key");

	if ((rst && !odict_get_bool(args, "reset", &reset)) || !key ||
	    (val && reset) || (!val && !reset)) {
		*error = "invalid";
		return EINVAL;
	}
	return user_change(key, val, error);
}

const struct svi_cmd cmd_table[] = {
	{"settings.list", cmd_list},
	{"settings.set", cmd_set},
};

void send_rejected(const char *key, const struct odict *item)
{
	struct odict *ev;
	if (core_event_alloc(&ev, "settings.rejected"))
		return;
	int err = odict_add_str(ev, "key", key);
	const char *code = odict_get_str(item, "code");
	const struct odict *effective = odict_get_obj(item, "effective");
	if (code)
		err |= odict_add_str(ev, "code", code);
	if (effective)
		err |= odict_add_obj(ev, "effective", effective);
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

/* The modules that follow the settings, in order of registration. */
struct list watches = LIST_INIT;

void release_layers(void)
{
	defaults = (struct odict *)mem_deref(defaults);
	platform = (struct odict *)mem_deref(platform);
	provisioned = (struct odict *)mem_deref(provisioned);
	user = (struct odict *)mem_deref(user);
	resolved = (struct odict *)mem_deref(resolved);
}

/* The answer that accepted a user value, 0 for none (or one of a file
 * older than the numbering). */
uint64_t answer_of(const struct odict *u)
{
	int64_t n = 0;
	return odict_get_i64(u, "accepted", &n) && n > 0 ? (uint64_t)n : 0;
}

/* The numbering goes on from the user values kept from an earlier run. */
uint64_t last_answer(void)
{
	uint64_t last = 0;
	for (struct le *le = user ? user->lst.head : nullptr; le;
	     le = le->next) {
		const uint64_t n = answer_of(entry_obj(odict_entry_of(le)));
		last = n > last ? n : last;
	}
	return last;
}

/* Whether a configuration of that revision, asked for after `answered`
 * answers, holds the user value u that the service accepted. */
bool holds_accepted(const struct odict *u, const char *revision,
		    uint64_t answered)
{
	const char *named = odict_get_str(u, "revision");
	return answer_of(u) <= answered ||
	       (named && revision && !strcmp(named, revision));
}

/* Marks u as accepted by the answer numbered n, which named revision. */
int mark_accepted(struct odict *u, uint64_t n, const char *revision)
{
	odict_entry_del(u, "pending");
	odict_entry_del(u, "accepted");
	odict_entry_del(u, "revision");
	int err = odict_add_bool(u, "pending", false);
	err |= odict_add_int(u, "accepted", (int64_t)n);
	if (revision)
		err |= odict_add_str(u, "revision", revision);
	return err;
}

/* Each provisioned value that doesn't fit its key, logged once per
 * configuration. */
void log_unfit_provisioned(void)
{
	for (struct le *le = provisioned ? provisioned->lst.head : nullptr; le; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		const struct odict *p = entry_obj(e);
		const struct odict_entry *v = p ? odict_lookup(p, "v") : nullptr;
		const char *why = v && v->type != ODICT_NULL ? unfit(e->key, v)
							     : nullptr;
		if (why)
			_warning("settings: provisioned value of %s ignored (%s)\n",
				 e->key, why);
		if (str_len(odict_get_str(p, "src")) > SRC_MAX)
			_warning("settings: provisioned source of %s ignored "
				 "(longer than %u bytes)\n", e->key,
				 (unsigned)SRC_MAX);
	}
}

} // namespace

int settings_init(void)
{
	release_layers();

	int err = build_defaults(&defaults);
	const struct odict *opts = core_config();
	const struct odict *plat = odict_get_obj(opts, "platform_settings");
	if (!err && plat)
		err = odict_dup(&platform, plat);
	if (!err)
		err = load_user(&user);
	if (!err) {
		answers = last_answer();
		err = resolve();
	}
	if (err) {
		release_layers();
		return err;
	}
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return 0;
}

void settings_close(void)
{
	svi_cmd_unregister(&cmd_reg);
	release_layers();
	push_h = nullptr;
}

const struct odict_entry *settings_value(const char *key)
{
	const struct odict *e = member_obj(resolved, key);
	return e ? odict_lookup(e, "v") : nullptr;
}

const char *settings_str(const char *key, const char *dflt)
{
	const struct odict_entry *e = settings_value(key);
	return e && odict_entry_type(e) == ODICT_STRING ? odict_entry_str(e)
							: dflt;
}

int64_t settings_int(const char *key, int64_t dflt)
{
	const struct odict_entry *e = settings_value(key);
	return e && odict_entry_type(e) == ODICT_INT ? e->u.integer : dflt;
}

void settings_emit(void)
{
	struct odict *ev;
	if (resolved && !core_event_alloc(&ev, "settings.changed")) {
		if (odict_add_obj(ev, "settings", resolved))
			mem_deref(ev);
		else
			core_event_send(ev);
	}
	for (struct le *le = list_head(&watches); le;) {
		const struct settings_watch *w =
			(const struct settings_watch *)le->data;
		le = le->next;  /* a watch may unregister itself */
		w->changed();
	}
}

void settings_watch_register(struct settings_watch *w)
{
	SV_ASSERT(w && w->changed && !w->le.list);
	list_append(&watches, &w->le, w);
}

void settings_watch_unregister(struct settings_watch *w)
{
	list_unlink(&w->le);
}

int settings_set_str(const char *key, const char *text, const char **error)
{
	struct odict *args;
	int err = odict_alloc(&args, 4);
	if (err)
		return err;
	err = odict_add_str(args, "value", text);
	if (!err)
		err = user_change(key, odict_lookup(args, "value"), error);
	mem_deref(args);
	return err;
}

int settings_set_provisioned(const struct odict *obj, const char *revision,
			     uint64_t answered)
{
	struct odict *layer = nullptr;
	if (obj) {
		int err = odict_dup(&layer, obj);
		if (err)
			return err;
	}
	mem_deref(provisioned);
	provisioned = layer;
	log_unfit_provisioned();

	/* The configuration holds every value the service had accepted when
	 * it was made. A change not accepted yet survives, and so does one
	 * accepted after the configuration may have been made, unless the key
	 * is no longer editable. */
	bool dropped = false;
	struct le *le = (layer && user) ? user->lst.head : nullptr;
	while (le) {
		const struct odict_entry *e = odict_entry_of(le);
		le = le->next;
		const struct odict *u = entry_obj(e);
		const struct odict *p = member_obj(layer, e->key);
		const bool waiting = u && (flag(u, "pending") ||
			!holds_accepted(u, revision, answered));
		if (waiting && !(p && !flag(p, "edit")))
			continue;
		odict_entry_del(user, e->key);
		dropped = true;
	}
	if (dropped)
		(void)save_user();
	return resolve();
}

void settings_set_push_handler(settings_push_h *h)
{
	push_h = h;
}

int settings_pending(struct odict **out)
{
	if (!out)
		return EINVAL;
	*out = nullptr;

	struct odict *list;
	int err = odict_alloc(&list, 8);
	if (err)
		return err;

	unsigned n = 0;
	for (struct le *le = user ? user->lst.head : nullptr; le && !err;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		const struct odict *u = entry_obj(e);
		if (!u || !flag(u, "pending"))
			continue;

		struct odict *item;
		err = odict_alloc(&item, 4);
		if (err)
			break;
		int64_t changed_at = 0;
		(void)odict_get_i64(u, "changed_at", &changed_at);
		err = odict_add_str(item, "key", e->key);
		if (user_is_reset(u))
			err |= odict_add_bool(item, "reset", true);
		else
			err |= odict_copy_entry(item, "value",
						odict_lookup(u, "value"));
		err |= odict_add_int(item, "changed_at", changed_at);

		char idx[16];
		(void)re_snprintf(idx, sizeof(idx), "%u", n++);
		if (!err)
			err = odict_add_obj(list, idx, item);
		mem_deref(item);
	}

	if (err || !n) {
		mem_deref(list);
		return err;
	}
	*out = list;
	return 0;
}

uint64_t settings_answered(void)
{
	return answers;
}

void settings_patch_result(const struct odict *accepted,
			   const struct odict *rejected, const char *revision)
{
	answers++;
	for (struct le *le = accepted ? accepted->lst.head : nullptr; le;
	     le = le->next) {
		const char *key = odict_entry_str(odict_entry_of(le));
		struct odict *u = key ? (struct odict *)member_obj(user, key)
				      : nullptr;
		if (!u)
			continue;
		if (user_is_reset(u)) {
			odict_entry_del(user, key);
			continue;
		}
		(void)mark_accepted(u, answers, revision);
	}

	for (struct le *le = rejected ? rejected->lst.head : nullptr; le;
	     le = le->next) {
		const struct odict *item = entry_obj(odict_entry_of(le));
		const char *key = odict_get_str(item, "key");
		if (!key)
			continue;
		odict_entry_del(user, key);
		send_rejected(key, item);
		const struct odict *effective = odict_get_obj(item, "effective");
		if (effective && provisioned)
			(void)replace_obj(provisioned, key, effective);
	}

	(void)save_user();
	(void)resolve();
	settings_emit();
}
