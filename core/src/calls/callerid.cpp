// Caller-ID choice: which of a line's numbers an outgoing call shows. The
// interface asks "caller_id.suggest" before it dials; a number other than
// the main one travels in the "X-SV-Caller-ID" header of that call's INVITE
// only. The last non-main number used with each destination is remembered
// in "caller-ids.json" (at most 500 destinations, oldest dropped first).
#include "corefeatures.h"
#include "calls/callerid.h"

#include "cmd.h"
#include "numberkey.h"
#include "store.h"
#include "ua.h"

#include <cstring>
#include <initializer_list>

enum {
	DEST_READ_MAX = 39,
	MEMORY_HASH = 32,
	EMERGENCY_WAIT_MS = 5000,
};

namespace {

const char memory_file[] = "caller-ids.json";
const char header_name[] = "X-SV-Caller-ID";

// Null until memory_get() first loads it, and null again after callerid_close(), so a later use
// would read the file anew.
struct odict *memory;

const char *skip_sip(const char *to)
{
	return !strncmp(to, "sip:", 4) ? to + 4 : to;
}

struct odict *memory_get(void)
{
	if (memory)
		return memory;
	// When the file can't be read, an empty memory takes its place, so a first run works like any
	// other. If that allocation fails too, null is returned, which callerid_remember() checks for.
	if (store_read(memory_file, &memory))
		(void)odict_alloc(&memory, MEMORY_HASH);
	return memory;
}

const struct odict *entry_obj(const struct le *le)
{
	const struct odict_entry *e = odict_entry_of(le);
	return e && odict_entry_type(e) == ODICT_OBJECT ? odict_entry_container(e)
						   : nullptr;
}

bool flag(const struct odict *o, const char *key)
{
	bool v = false;
	(void)odict_get_bool(o, key, &v);
	return v;
}

/* The first caller-ID entry of the line with that number. */
const struct odict *entry_find(const struct odict *ids, const char *number)
{
	// A missing list gives no match. The same holds for a null number, because str_cmp() reports
	// null as different.
	for (struct le *le = ids ? ids->lst.head : nullptr; le; le = le->next) {
		const struct odict *o = entry_obj(le);
		if (!str_cmp(odict_get_str(o, "number"), number))
			return o;
	}
	return nullptr;
}

/* An entry offered besides the main number. */
bool is_extra(const struct odict *ids, const struct odict *o,
	      const char *main_id)
{
	const char *number = odict_get_str(o, "number");
	// Looking the number up again drops duplicates: with entries A, B, B the second B finds the
	// first one, which is a different object, and is skipped.
	return number && entry_find(ids, number) == o && !flag(o, "main") &&
	       str_cmp(number, main_id);
}

int add_choice(struct odict *arr, const char *number, bool main_id,
	       const struct odict *entry)
{
	struct odict *c;
	int err = odict_alloc(&c, 8);
	if (err)
		return err;
	err = odict_add_str(c, "number", number);
	err |= odict_add_bool(c, "main", main_id);
	err |= odict_add_bool(c, "e911", flag(entry, "e911"));
	for (const char *key : {"address", "label"})
		if (const char *v = odict_get_str(entry, key))
			err |= odict_add_str(c, key, v);
	char index[12];
	(void)re_snprintf(index, sizeof(index), "%zu", odict_count(arr, false));
	if (!err)
		err = odict_add_obj(arr, index, c);
	// The array holds its own reference once the object is added. This drops the local one, which
	// also frees the object when a step above failed.
	mem_deref(c);
	return err;
}

/* The choices of a line: the main number, then every extra (for an
 * emergency call only those flagged "e911"); empty without an extra. */
int choices_build(struct odict *arr, const struct ua *ua, bool emergency)
{
	const struct odict *ids = account_caller_ids(ua);
	const char *main_id = account_caller_id(ua);
	int err = 0;
	for (struct le *le = ids ? ids->lst.head : nullptr; le && !err;
	     le = le->next) {
		const struct odict *o = entry_obj(le);
		if (!is_extra(ids, o, main_id) ||
		    (emergency && !flag(o, "e911")))
			continue;
		// The main number goes in just before the first extra, so an empty array means there is
		// nothing to choose. It is not tested for "e911": with extras B (flagged) and C (not), an
		// emergency call gets the main number and B.
		if (!odict_count(arr, false))
			err = add_choice(arr, main_id ? main_id : "", true,
					 entry_find(ids, main_id));
		if (!err)
			err = add_choice(arr, odict_get_str(o, "number"), false,
					 o);
	}
	return err;
}

/* The number to preselect in "remember" mode. */
const char *remembered_pick(const struct ua *ua, const char *to)
{
	char key[CALLERID_KEY_MAX + 1];
	callerid_key(to, key, sizeof(key));
	const char *main_id = account_caller_id(ua);
	const char *number = key[0] ? callerid_recall(key) : nullptr;
	// The remembered number is checked against the line's present list. If it has since been
	// removed, or is now flagged as main, the main number is picked instead.
	const struct odict *o = number
		? entry_find(account_caller_ids(ua), number) : nullptr;
	if (!o)
		return main_id;
	return flag(o, "main") ? main_id : odict_get_str(o, "number");
}

int suggest_fill(struct odict *r, const struct ua *ua, const char *to)
{
	const bool emergency = to && callerid_is_emergency(to);
	const char *main_id = account_caller_id(ua);
	struct odict *choices;
	int err = odict_alloc(&choices, 8);
	if (err)
		return err;
	err = choices_build(choices, ua, emergency);

	const bool any = odict_count(choices, false) > 0;
	const char *mode = settings_str("calls.caller_id_mode", "remember");
	bool ask = false;
	const char *pick = main_id;
	// An emergency overrides the mode setting: it asks whenever there is a choice and keeps the
	// main number as pick. Otherwise "ask" asks, "remember" preselects from memory, and another
	// mode value shows the main number without asking.
	if (emergency)
		ask = any;
	else if (!any)
		ask = false;
	else if (!str_casecmp(mode, "ask"))
		ask = true;
	else if (!str_casecmp(mode, "remember"))
		pick = remembered_pick(ua, to ? to : "");

	err |= odict_add_str(r, "account", account_id(ua));
	if (str_isset(main_id))
		err |= odict_add_str(r, "main", main_id);
	err |= odict_add_arr(r, "choices", choices);
	if (str_isset(pick))
		err |= odict_add_str(r, "pick", pick);
	err |= odict_add_bool(r, "ask", ask);
	err |= odict_add_bool(r, "emergency", emergency);
	if (emergency && ask)
		err |= odict_add_int(r, "wait_ms", EMERGENCY_WAIT_MS);
	// On success the result keeps its own reference to the array, so this releases just the local
	// one.
	mem_deref(choices);
	return err;
}

int cmd_suggest(const struct odict *args, struct odict **data,
		const char **error)
{
	// An account that is named but unknown ends in "no_account". The default line is used just
	// when the argument is absent, so a call isn't silently moved to another line.
	struct ua *ua = odict_lookup(args, "account")
		? account_ua(odict_get_str(args, "account"))
		: account_default();
	if (!ua) {
		*error = "no_account";
		return ENOENT;
	}
	struct odict *r;
	int err = odict_alloc(&r, 8);
	if (err)
		return err;
	err = suggest_fill(r, ua, odict_get_str(args, "to"));
	if (err) {
		mem_deref(r);
		return err;
	}
	*data = r;
	return 0;
}

const struct svi_cmd cmds[] = {
	{"caller_id.suggest", cmd_suggest},
};
struct svi_cmd_reg cmd_reg;

/* Dials with the header on the line for the time of the dial only. */
int dial_with_header(struct ua *ua, const char *to, const char *number,
		     struct call **callp, const char **error)
{
	struct pl name, value;
	pl_set_str(&name, header_name);
	pl_set_str(&value, number);
	int err = ua_add_custom_hdr(ua, &name, &value);
	if (err)
		return err;
	// The header sits on the line, not on the call, so it is taken off whether or not the dial
	// worked; otherwise later calls of the line would carry it too. The dial's own result is what
	// gets returned.
	err = call_dial(ua, to, callp, error);
	(void)ua_rm_custom_hdr(ua, &name);
	return err;
}

} // namespace

void callerid_key(const char *to, char *key, size_t size)
{
	if (!key || !size)
		return;
	key[0] = '\0';
	if (!to)
		return;
	to = skip_sip(to);

	char chars[DEST_READ_MAX + 1];
	size_t n = 0;
	// Stops at the host or at parameters: "sip:+16135550123@host" leaves "+16135550123" in chars.
	// Longer input is cut at 39 characters, which leaves room for the terminator.
	for (; n < DEST_READ_MAX && to[n] && to[n] != '@' && to[n] != ';'; n++)
		chars[n] = to[n];
	chars[n] = '\0';

	const std::string digits = number_key(chars, DEST_READ_MAX);
	// A destination without digits, such as a name, is its own key. The key is cut to 31
	// characters even when the caller's buffer is larger.
	str_ncpy(key, digits.empty() ? chars : digits.c_str(),
		 size < CALLERID_KEY_MAX + 1 ? size : CALLERID_KEY_MAX + 1);
}

bool callerid_is_emergency(const char *to)
{
	if (!to)
		return false;
	to = skip_sip(to);
	/* The outside-line 9 only in front of a longer user part: "911" with
	 * a host stays 911. */
	if (strcspn(to, "@") > 3 && to[0] == '9')
		to++;
	// The fourth character must end the user part, so "7115" is no match. "9911@host" has lost its
	// first 9 by now and matches as "911@host".
	return (!strncmp(to, "911", 3) || !strncmp(to, "711", 3)) &&
	       (to[3] == '\0' || to[3] == '@');
}

void callerid_remember(const char *key, const char *number)
{
	struct odict *m = memory_get();
	if (!m || !str_isset(key))
		return;
	// Deleting before adding moves a reused destination to the end of the list, so list order is
	// order of last use. With a null number the deletion is the whole change, and it is still
	// written to the file.
	odict_entry_del(m, key);
	if (number && odict_add_str(m, key, number))
		return;
	// The head is the destination unused for longest. Adding a 501st entry drops it and brings the
	// count back to 500.
	while (odict_count(m, false) > CALLERID_MEMORY_MAX)
		odict_entry_del(m, odict_entry_key(odict_entry_of(m->lst.head)));
	(void)store_write(memory_file, m);
}

// The string belongs to the memory and goes away when its key is remembered anew, forgotten or
// pushed out, so copy it to keep it.
const char *callerid_recall(const char *key)
{
	return odict_get_str(memory_get(), key);
}

int callerid_init(void)
{
	svi_cmd_register(&cmd_reg, cmds, ARRAY_SIZE(cmds));
	return 0;
}

void callerid_close(void)
{
	svi_cmd_unregister(&cmd_reg);
	// mem_deref() returns null, which resets the pointer as well.
	memory = (struct odict *)mem_deref(memory);
}

int callerid_dial(struct ua *ua, const char *to, const char *caller_id,
		  struct call **callp, const char **error)
{
	// Sorts the requested number into three cases: none or the main number dials plainly, a listed
	// extra dials with the header, and another number is refused with EPERM before dialling.
	const char *main_id = account_caller_id(ua);
	const bool given = str_isset(caller_id);
	const bool main_used = given && !str_cmp(caller_id, main_id);
	const struct odict *o = given && !main_used
		? entry_find(account_caller_ids(ua), caller_id) : nullptr;
	const bool extra = o && !flag(o, "main");
	if (given && !main_used && !extra) {
		if (error)
			*error = "caller_id_not_allowed";
		return EPERM;
	}

	int err = extra ? dial_with_header(ua, to, caller_id, callp, error)
			: call_dial(ua, to, callp, error);
	// A null caller_id means no choice was made and leaves the memory alone. Failed and emergency
	// calls leave it alone too.
	if (err || !caller_id || !to || callerid_is_emergency(to))
		return err;

	char key[CALLERID_KEY_MAX + 1];
	callerid_key(to, key, sizeof(key));
	// Choosing the main number, or passing an empty caller_id, forgets the destination, so the
	// next suggestion falls back to the main number.
	callerid_remember(key, extra ? caller_id : nullptr);
	return 0;
}
