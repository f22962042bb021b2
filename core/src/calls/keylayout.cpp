/*
 * Builds a set of phone keys, either from stored placements or, by default, from the lines, the
 * watched contacts and one park key. Each key is a dictionary that key_alloc creates, an add
 * function fills and key_add appends to b->keys, giving up the caller's reference. Lamp states are
 * read once, while a key is built; the targets of park and busy-lamp keys are also gathered in
 * b->targets. A key that can't be built is left out and the others go on.
 */
#include "keylayout.h"

#include "account.h"
#include "ua.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum {
	// Counts keys of all kinds together, so in the default layout many lines and contacts can use
	// up the room before the park key is reached.
	KEYS_MAX = 128,
	LABEL_MAX = 79,
	ORBIT_MAX = 32,
	PAIRS_MAX = 128,
};

const char park_prefix[] = "park+svstd-park-";

/* ---- lines ---- */

bool is_key_line(const struct ua *ua)
{
	return account_id(ua) && account_regint(ua_account(ua)) != 0;
}

uint32_t line_number(const struct ua *ua)
{
	// The number is read back from a temporary description of the account; 0 stands for a failure
	// as well as for a line without a number.
	struct odict *o;
	uint32_t n = 0;
	if (odict_alloc(&o, 8))
		return 0;
	if (!account_describe(o, ua))
		(void)odict_get_u32(o, "line", &n);
	mem_deref(o);
	return n;
}

// An exact number wins. Only for number 1 does the first line without a number stand in: with
// lines numbered 0 and 2, asking for 1 gives the first of them and asking for 3 gives null.
struct ua *line_for(uint32_t number)
{
	struct ua *zero = nullptr;
	for (struct le *le = list_head(uag_list()); le; le = le->next) {
		struct ua *ua = (struct ua *)le->data;
		if (!is_key_line(ua))
			continue;
		const uint32_t n = line_number(ua);
		if (n == number)
			return ua;
		if (!n && !zero)
			zero = ua;
	}
	return number == 1 ? zero : nullptr;
}

/* The user part of a line's local URI (or its address of record). */
void user_of(char *buf, size_t size, const struct ua *ua)
{
	buf[0] = '\0';
	const struct account *acc = ua ? ua_account(ua) : nullptr;
	const struct uri *luri = acc ? account_luri(acc) : nullptr;
	if (luri && pl_isset(&luri->user))
		pl_copy_text(&luri->user, buf, size);
	else if (acc)
		str_ncpy(buf, account_aor(acc), size);
}

/* At most LABEL_MAX characters of text, cut between two of them. */
std::string label_of(const char *text)
{
	const std::string s(text ? text : "");
	size_t chars = 0, at = 0;
	// UTF-8 continuation bytes (10xxxxxx) aren't counted, so the loop stops at the first byte of
	// the 80th character and never splits one. A text of 100 two-byte characters is cut at byte
	// 158.
	for (; at < s.size(); at++)
		if (((unsigned char)s[at] & 0xc0) != 0x80 && ++chars > LABEL_MAX)
			break;
	return s.substr(0, at);
}

/* ---- lamps ---- */

/* "unknown", "ringing", "busy" or "idle"; *calls the dialogs. */
const char *lamp(const char *account, const char *target, size_t *calls)
{
	bool supported = false, ringing = false;
	*calls = 0;
	if (!account ||
	    !dialog_target_state(account, target, &supported, calls, &ringing) ||
	    !supported)
		return "unknown";
	// Ringing goes before busy, so a target with one call up and another ringing shows "ringing".
	return ringing ? "ringing" : *calls ? "busy" : "idle";
}

/* ---- building keys ---- */

int key_alloc(struct keys_build *b, struct odict **key, int64_t slot,
	      const char *mode, const char *label)
{
	if (b->n >= KEYS_MAX)
		return E2BIG;
	int err = odict_alloc(key, 16);
	if (err)
		return err;
	err = odict_add_int(*key, "slot", slot);
	err |= odict_add_str(*key, "mode", mode);
	err |= odict_add_str(*key, "label", label ? label : "");
	if (err)
		*key = (struct odict *)mem_deref(*key);
	return err;
}

int key_add(struct keys_build *b, struct odict *key)
{
	// The entry's name is its running number. n grows only after a successful add, so the names
	// have no gaps.
	char index[12];
	(void)re_snprintf(index, sizeof(index), "%u", b->n);
	int err = odict_add_obj(b->keys, index, key);
	// The caller's reference is dropped on failure too; key must not be used after this call.
	mem_deref(key);
	if (!err)
		++b->n;
	return err;
}

/* Adds the key with its lamp's "state" and "calls" (when above 0); err
 * is what making the key so far gave. */
int key_finish(struct keys_build *b, struct odict *key, int err,
	       const char *state, size_t calls)
{
	// Takes the errors gathered so far, so that callers can OR their adds and leave the check to
	// this place. The key is used up whatever the result.
	err |= odict_add_str(key, "state", state);
	if (calls)
		err |= odict_add_int(key, "calls", (int64_t)calls);
	if (err) {
		mem_deref(key);
		return err;
	}
	return key_add(b, key);
}

void watch_target(struct keys_build *b, const char *target)
{
	// Several keys may share a target, which is listed once.
	for (struct le *le = b->targets->lst.head; le; le = le->next)
		if (!str_cmp(odict_entry_str(odict_entry_of(le)), target))
			return;
	char index[12];
	(void)re_snprintf(index, sizeof(index), "%u",
			  list_count(&b->targets->lst));
	(void)odict_add_str(b->targets, index, target);
}

int add_line_key(struct keys_build *b, int64_t slot, struct ua *ua,
		 uint32_t number, const char *label)
{
	// ua may be null when a placement names a line that doesn't exist here; the key is still made,
	// as "offline" and without an account.
	const char *account = ua ? account_id(ua) : nullptr;
	const char *name = ua ? account_display_name(ua_account(ua)) : nullptr;
	char user[256];
	user_of(user, sizeof(user), ua);
	const std::string text = label_of(str_isset(label) ? label
					  : str_isset(name) ? name : user);

	struct odict *key;
	int err = key_alloc(b, &key, slot, "line", text.c_str());
	if (err)
		return err;
	if (number)
		err |= odict_add_int(key, "line", number);
	if (account)
		err |= odict_add_str(key, "account", account);
	size_t calls = 0;
	// An unregistered line is "offline" without asking for its dialogs, so calls stays 0.
	const char *state = !account || !ua_isregistered(ua)
		? "offline" : lamp(account, "", &calls);
	return key_finish(b, key, err, state, calls);
}

bool orbit_ok(const char *o)
{
	const size_t n = strlen(o);
	return n >= 1 && n <= ORBIT_MAX &&
	       strspn(o, "abcdefghijklmnopqrstuvwxyz0123456789") == n;
}

int add_park_key(struct keys_build *b, int64_t slot, const char *orbit,
		 const char *label)
{
	// Holds one character more than an orbit may have: an orbit that is too long is cut to 33
	// characters, which orbit_ok refuses, instead of passing as a shortened but valid name.
	char name[ORBIT_MAX + 2] = "default";
	if (!str_cmp(orbit, "_self"))
		user_of(name, sizeof(name), line_for(1));
	else if (str_isset(orbit))
		str_ncpy(name, orbit, sizeof(name));
	if (!orbit_ok(name))
		return EINVAL;

	char target[sizeof(park_prefix) + ORBIT_MAX];
	(void)re_snprintf(target, sizeof(target), "%s%s", park_prefix, name);
	struct odict *key;
	int err = key_alloc(b, &key, slot, "park",
			    str_isset(label) ? label : "Park");
	if (err)
		return err;
	err |= odict_add_str(key, "orbit", name);
	err |= odict_add_str(key, "target", target);
	if (b->account)
		err |= odict_add_str(key, "account", b->account);
	size_t calls = 0;
	const char *state = lamp(b->account, target, &calls);
	// Only the number of calls matters for an orbit, so "ringing" and "busy" both become "parked"
	// when calls is above 0; "unknown" is kept.
	if (str_cmp(state, "unknown"))
		state = calls ? "parked" : "idle";
	if (!err)
		watch_target(b, target);
	return key_finish(b, key, err, state, calls);
}

/* The phone of a contact: the one with phone_id (when not null), else the
 * primary, else the first; false when there is none. */
bool contact_phone(const struct odict *contact, const char *phone_id,
		   const struct odict **phone)
{
	const struct odict *phones = odict_get_arr(contact, "phones");
	// A phone asked for by id must exist, or the result is false, so a key never dials another
	// phone than the chosen one. A primary phone that isn't found falls back to the first. *phone
	// points into contact and lives only as long as it.
	const char *want = phone_id ? phone_id
				    : odict_get_str(contact, "primary_phone");
	const struct odict *first = nullptr;
	for (struct le *le = phones ? phones->lst.head : nullptr; le;
	     le = le->next) {
		const struct odict *p =
			odict_entry_container(odict_entry_of(le));
		if (!p || odict_entry_type(odict_entry_of(le)) != ODICT_OBJECT)
			continue;
		if (!first)
			first = p;
		if (want && !str_cmp(odict_get_str(p, "id"), want)) {
			*phone = p;
			return true;
		}
	}
	*phone = phone_id ? nullptr : first;
	return *phone != nullptr;
}

/* A contact's name: its display name, else its first and last names,
 * else its company. */
std::string contact_label(const struct odict *c)
{
	const char *display = odict_get_str(c, "display_name");
	const char *first = odict_get_str(c, "first_name");
	const char *last = odict_get_str(c, "last_name");
	const char *company = odict_get_str(c, "company");
	if (str_isset(display))
		return display;
	if (str_isset(first) && str_isset(last))
		return std::string(first) + " " + last;
	if (str_isset(first) || str_isset(last))
		return str_isset(first) ? first : last;
	return str_isset(company) ? company : "";
}

/* What a busy-lamp or speed-dial key shows and dials, from its contact
 * (when contact_id is given) or its given number. */
struct key_target {
	std::string label;
	std::string phone_id;
	char number[KEY_NUMBER_MAX + 1];
};

/* The digits, "*", "#" and "+" of text, at most KEY_NUMBER_MAX. */
void number_of(char *out, const char *text)
{
	// "+1 (212) 555-0100" becomes "+12125550100"; letters are dropped, not refused.
	size_t n = 0;
	for (const char *p = text ? text : ""; *p && n < KEY_NUMBER_MAX; p++)
		if ((*p >= '0' && *p <= '9') || strchr("*#+", *p))
			out[n++] = *p;
	out[n] = '\0';
}

/* ENOENT: no such contact or phone; EINVAL: nothing to dial. */
int key_target_of(struct key_target *t, const char *contact_id,
		  const char *phone_id, const char *given_number)
{
	// Without a contact the label stays empty, and add_contact_key then shows the number.
	if (!str_isset(contact_id)) {
		number_of(t->number, given_number);
		return t->number[0] ? 0 : EINVAL;
	}
	struct odict *c = contacts_find(contact_id);
	const struct odict *phone = nullptr;
	if (!c || !contact_phone(c, str_isset(phone_id) ? phone_id : nullptr,
				 &phone)) {
		mem_deref(c);
		return ENOENT;
	}
	const char *ext = odict_get_str(phone, "ext");
	// An extension is preferred to the full number when the phone has both.
	number_of(t->number, str_isset(ext) ? ext
			     : odict_get_str(phone, "number"));
	t->label = contact_label(c);
	const char *id = odict_get_str(phone, "id");
	t->phone_id = id ? id : "";
	// The label, the number and the phone's id were copied above, because phone and its strings
	// belong to c.
	mem_deref(c);
	return t->number[0] ? 0 : EINVAL;
}

int add_contact_key(struct keys_build *b, int64_t slot, const char *mode,
		    const char *label, const char *contact_id,
		    const char *phone_id, const char *given_number)
{
	struct key_target t;
	int err = key_target_of(&t, contact_id, phone_id, given_number);
	if (err)
		return err;
	// The given label wins over the contact's name, and the number is the last resort.
	if (str_isset(label))
		t.label = label;
	if (t.label.empty())
		t.label = t.number;
	const char *number = t.number;

	const bool blf = !str_cmp(mode, "blf");
	struct odict *key;
	err = key_alloc(b, &key, slot, mode, label_of(t.label.c_str()).c_str());
	if (err)
		return err;
	err |= odict_add_str(key, "number", number);
	if (str_isset(contact_id)) {
		err |= odict_add_str(key, "contact_id", contact_id);
		if (!t.phone_id.empty())
			err |= odict_add_str(key, "phone_id",
					     t.phone_id.c_str());
	}
	if (b->account)
		err |= odict_add_str(key, "account", b->account);
	// A speed-dial key has no lamp: it gets no target, state or calls, and nothing is watched for
	// it.
	if (!blf) {
		if (err) {
			mem_deref(key);
			return err;
		}
		return key_add(b, key);
	}
	size_t calls = 0;
	err |= odict_add_str(key, "target", number);
	const char *state = lamp(b->account, number, &calls);
	if (!err)
		watch_target(b, number);
	return key_finish(b, key, err, state, calls);
}

/* ---- the placed layout ---- */

bool for_this_computer(const struct odict *p, const char *device_id,
		       const char *endpoint_id)
{
	const char *device = odict_get_str(p, "device");
	const char *mine[] = {device_id, endpoint_id};
	// A placement that names no device belongs to no computer.
	if (!str_isset(device))
		return false;
	for (const char *m : mine)
		if (str_isset(m) && !str_cmp(device, m))
			return true;
	return false;
}

struct placement {
	int64_t slot;
	// Borrowed from the placements, which must outlive the vector.
	const struct odict *p;
};

void add_placed(struct keys_build *b, const struct placement &pl)
{
	const struct odict *p = pl.p;
	const int64_t slot = pl.slot;
	const char *mode = odict_get_str(p, "mode");
	const char *label = odict_get_str(p, "label");
	uint32_t line = 0;
	if (!str_cmp(mode, "line")) {
		// A missing line number or 0 gives no key, as do unknown modes; the errors of the add
		// functions are dropped, so one bad placement doesn't stop the rest.
		if (odict_get_u32(p, "line", &line) && line)
			(void)add_line_key(b, slot, line_for(line), line,
					   label);
	}
	else if (!str_cmp(mode, "park")) {
		(void)add_park_key(b, slot, odict_get_str(p, "orbit"), label);
	}
	else if (!str_cmp(mode, "blf") || !str_cmp(mode, "speed")) {
		(void)add_contact_key(b, slot, mode, label,
				      odict_get_str(p, "contact_id"),
				      odict_get_str(p, "phone_id"),
				      odict_get_str(p, "number"));
	}
}

} // namespace

bool keys_build_placed(struct keys_build *b, const struct odict *placements,
		       const char *device_id, const char *endpoint_id)
{
	std::vector<struct placement> taken;
	for (struct le *le = placements ? placements->lst.head : nullptr; le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		const struct odict *p = odict_entry_container(e);
		int64_t slot;
		// The entry's type is tested before its container is read as an object. Slots count from
		// 1.
		if (odict_entry_type(e) != ODICT_OBJECT ||
		    !for_this_computer(p, device_id, endpoint_id) ||
		    !odict_get_i64(p, "slot", &slot) || slot < 1)
			continue;
		taken.push_back({slot, p});
	}
	// The sort must be stable, as the first stored placement of a slot wins: slots 3, 1, 3 give
	// the second entry and then the first, and the third is dropped.
	std::stable_sort(taken.begin(), taken.end(),
			 [](const struct placement &x,
			    const struct placement &y) {
				 return x.slot < y.slot;
			 });
	for (size_t i = 0; i < taken.size(); i++)
		if (!i || taken[i].slot != taken[i - 1].slot)
			add_placed(b, taken[i]);
	// True once a placement was meant for this computer, even if none of them made a key.
	return !taken.empty();
}

namespace {

/* ---- the default layout ---- */

struct watched_pair {
	std::string contact;
	std::string phone;    /* empty: the contact's primary phone */
	int64_t pos;
};

void collect_pair(const char *contact_id, const char *phone_id, void *arg)
{
	auto *pairs = (std::vector<struct watched_pair> *)arg;
	int64_t bw = 0, sd = 0;
	// Only pairs with a "bw" other than 0 are kept. Those without a positive "sd" get the largest
	// position and so sort last, in the order they were met.
	if (!contacts_attr(contact_id, phone_id, "bw", &bw) || !bw)
		return;
	pairs->push_back({contact_id, phone_id ? phone_id : "",
			  contacts_attr(contact_id, phone_id, "sd", &sd) &&
					  sd > 0 ? sd : INT64_MAX});
}

} // namespace

void keys_build_default(struct keys_build *b)
{
	int64_t slot = 1;
	for (struct le *le = list_head(uag_list()); le; le = le->next) {
		struct ua *ua = (struct ua *)le->data;
		// slot moves on only when a key was added, so the keys stay without gaps across lines,
		// contacts and the park key.
		if (is_key_line(ua) &&
		    !add_line_key(b, slot, ua, line_number(ua), nullptr))
			++slot;
	}
	std::vector<struct watched_pair> pairs;
	contacts_overlay_each(collect_pair, &pairs);
	/* The first PAIRS_MAX by their position. */
	std::stable_sort(pairs.begin(), pairs.end(),
			 [](const struct watched_pair &x,
			    const struct watched_pair &y) {
				 return x.pos < y.pos;
			 });
	// Cut only after sorting, so the pairs dropped are those with the highest positions.
	if (pairs.size() > PAIRS_MAX)
		pairs.resize(PAIRS_MAX);
	// An empty phone makes key_target_of choose the contact's primary phone or, failing that, its
	// first.
	for (const auto &w : pairs)
		if (!add_contact_key(b, slot, "blf", nullptr, w.contact.c_str(),
				     w.phone.c_str(), nullptr))
			++slot;
	if (b->account)
		(void)add_park_key(b, slot, "default", nullptr);
}

