// One shape for every contact this system writes: names split, numbers
// normalised, a stable id for each phone, e-mail and address, primaries
// chosen; a contact without a name or number is refused.
#include "services/clock.h"
#include "services/contacts/contacts_int.h"
#include "store.h"

#include <cctype>
#include <cstring>
#include <set>
#include <string>

namespace {

// A normalised number holds at most NUMBER_MAX characters, so its buffers have one more for the
// terminator. The ID lengths count what follows the letter and underscore; ENTRY_ID_NEW must stay
// between the two bounds, or ids made here would be refused by entry_id_ok when they come back.
enum {
	NUMBER_MAX = 259,
	ENTRY_ID_NEW = 8,
	ENTRY_ID_MIN = 4,
	ENTRY_ID_MAX = 16,
};

/* One list of a contact: its member, id letter, primary member, fields
 * (the first is "type") and the field that keys its entries. */
struct list_kind {
	const char *member;
	char letter;
	// Null for a list without a primary: assemble then adds no such member.
	const char *primary;
	const char *const *fields;
	// Must equal the length of fields, as write_entry and kept index up to it.
	size_t n_fields;
	const char *key;
};

const char *const phone_fields[] = {"type", "number", "ext", "label"};
const char *const email_fields[] = {"type", "address"};
const char *const address_fields[] = {"type", "street", "city", "region",
				      "postal_code", "country"};

const struct list_kind kinds[] = {
	{"phones", 'p', "primary_phone", phone_fields, 4, "number"},
	{"emails", 'e', "primary_email", email_fields, 2, "address"},
	{"addresses", 'a', nullptr, address_fields, 6, "street"},
};

// A null object, a missing member and one that isn't text all give def. The text still belongs to
// o, so it must not be used after o is freed.
const char *text_or(const struct odict *o, const char *key, const char *def)
{
	const char *v = o ? odict_get_str(o, key) : nullptr;
	return v ? v : def;
}

bool id_chars_ok(const char *s, size_t min, size_t max)
{
	const size_t n = strlen(s);
	if (n < min || n > max)
		return false;
	for (; *s; s++)
		if (!((*s >= 'a' && *s <= 'z') || (*s >= '0' && *s <= '9')))
			return false;
	return true;
}

// The tests run left to right, so an empty or one-letter id fails before anything past its end is
// read. For 'p', "p_ab12" passes, while "p_abc" (three characters after the prefix) and "e_ab12"
// don't.
bool entry_id_ok(const char *id, char letter)
{
	return id && id[0] == letter && id[1] == '_' &&
	       id_chars_ok(id + 2, ENTRY_ID_MIN, ENTRY_ID_MAX);
}

/* The entry's key field as it is compared (phones normalised). */
std::string key_value(const struct list_kind &k, const struct odict *e)
{
	const char *v = text_or(e, k.key, "");
	if (k.letter != 'p')
		return v;
	char n[NUMBER_MAX + 1];
	contacts_phone_normalise(n, sizeof(n), v);
	return n;
}

/* Calls h(entry, position) for each object of an array. */
template <typename F>
void each_entry(const struct odict *arr, F h)
{
	// Counts the skipped items too, so that a position means the same place in the sent list and
	// in the stored one.
	size_t pos = 0;
	for (struct le *le = arr ? list_head(&arr->lst) : nullptr; le;
	     le = le->next, pos++) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) == ODICT_OBJECT)
			h(odict_entry_container(e), pos);
	}
}

/* The id of a stored entry to reuse for an entry sent without one. */
std::string stored_id(const struct list_kind &k, const struct odict *stored,
		      const struct odict *entry, size_t pos,
		      const std::set<std::string> &taken)
{
	const struct odict *old = stored ? odict_get_arr(stored, k.member)
					 : nullptr;
	// The first stored entry with the same key wins, which keeps ids right when a list is
	// reordered. The one at the same position is the fallback, so a phone whose number was edited
	// keeps its id. Ids in taken are passed over for both.
	std::string by_key, by_pos;
	const std::string want = key_value(k, entry);
	each_entry(old, [&](const struct odict *o, size_t i) {
		const char *id = odict_get_str(o, "id");
		if (!id || taken.count(id))
			return;
		if (by_key.empty() && key_value(k, o) == want)
			by_key = id;
		if (i == pos)
			by_pos = id;
	});
	return by_key.empty() ? by_pos : by_key;
}

// Judges the entry as written, not as sent: a number of only "()-" normalises to nothing and is
// dropped. An address needs any one field besides its type, which doesn't count because
// write_entry fills it in.
bool kept(const struct list_kind &k, const struct odict *written)
{
	if (k.letter != 'a')
		return str_isset(odict_get_str(written, k.key));
	for (size_t i = 1; i < k.n_fields; i++)
		if (str_isset(odict_get_str(written, k.fields[i])))
			return true;
	return false;
}

// Missing fields are written as empty text, so stored entries of a kind have the same members.
// After an error *out may be half built; the caller frees it either way.
int write_entry(struct odict **out, const struct list_kind &k,
		const struct odict *e, const std::string &id)
{
	int err = odict_alloc(out, 8);
	if (!err)
		err = odict_add_str(*out, "id", id.c_str());
	const char *type = text_or(e, "type", "");
	if (!err)
		err = odict_add_str(*out, "type", type[0] ? type : "work");
	for (size_t i = 1; !err && i < k.n_fields; i++) {
		const char *v = text_or(e, k.fields[i], "");
		char n[NUMBER_MAX + 1];
		if (k.letter == 'p' && !strcmp(k.fields[i], "number")) {
			contacts_phone_normalise(n, sizeof(n), v);
			v = n;
		}
		err = odict_add_str(*out, k.fields[i], v);
	}
	return err;
}

/* The normalised list of a kind, and its ids. */
int make_list(struct odict **out, std::set<std::string> &ids,
	      const struct list_kind &k, const struct odict *given,
	      const struct odict *stored)
{
	// Collected from the whole list first: an entry without an id must not be given a stored id
	// that a later entry brings itself.
	std::set<std::string> in_given;
	each_entry(given, [&](const struct odict *e, size_t) {
		const char *id = odict_get_str(e, "id");
		if (id)
			in_given.insert(id);
	});
	int err = odict_alloc(out, 16);
	size_t n = 0;
	each_entry(given, [&](const struct odict *e, size_t pos) {
		// Entries beyond the limit are left out without an error; those that kept refuses don't
		// count towards it.
		if (err || n >= CONTACT_LIST_MAX)
			return;
		const char *own_id = odict_get_str(e, "id");
		std::string id;
		// A valid id not used yet in this list stays. Only an entry with no "id" member at all may
		// take over a stored one; a malformed or repeated id falls through to a fresh one.
		if (entry_id_ok(own_id, k.letter) && !ids.count(own_id))
			id = own_id;
		else if (!odict_lookup(e, "id") && stored) {
			std::set<std::string> taken = ids;
			taken.insert(in_given.begin(), in_given.end());
			id = stored_id(k, stored, e, pos, taken);
		}
		if (id.empty()) {
			char fresh[ENTRY_ID_NEW + 3];
			const char prefix[3] = {k.letter, '_', '\0'};
			contacts_new_id(fresh, sizeof(fresh), prefix,
					ENTRY_ID_NEW);
			id = fresh;
		}
		struct odict *w = nullptr;
		err = write_entry(&w, k, e, id);
		if (!err && kept(k, w)) {
			// The counter moves only for entries that are written, so the keys run 0, 1, 2 without
			// gaps whatever was dropped.
			char key[8];
			(void)re_snprintf(key, sizeof(key), "%zu", n++);
			err = odict_entry_add(*out, key, ODICT_OBJECT, w);
			// Only written entries get here, so add_primary can't choose one that was dropped.
			ids.insert(id);
		}
		// The list holds its own reference by now; this gives up the local one, also for a refused
		// or failed entry.
		mem_deref(w);
	});
	return err;
}

int add_primary(struct odict *c, const struct list_kind &k,
		const struct odict *given, const struct odict *stored,
		const std::set<std::string> &ids, const struct odict *list)
{
	// The sent primary counts if its entry was written, then the stored one if that entry is still
	// there, then the first entry. So removing the primary phone moves the choice to the first one
	// left, and an empty list gives null.
	const char *want = text_or(given, k.primary, nullptr);
	const char *old = text_or(stored, k.primary, nullptr);
	const char *first = nullptr;
	if (list_head(&list->lst))
		first = odict_get_str(odict_entry_container(
			odict_entry_of(list_head(&list->lst))), "id");
	const char *id = want && ids.count(want) ? want
		: old && ids.count(old) ? old : first;
	return id ? odict_add_str(c, k.primary, id)
		  : odict_add_null(c, k.primary);
}

int make_tags(struct odict **out, const struct odict *given)
{
	const struct odict *tags = given ? odict_get_arr(given, "tags")
					 : nullptr;
	// Its size is also the next key and the count against the limit: "a", "", "a", "b" become 0:
	// "a" and 1: "b".
	std::set<std::string> seen;
	int err = odict_alloc(out, 16);
	for (struct le *le = tags ? list_head(&tags->lst) : nullptr;
	     !err && le && seen.size() < CONTACT_LIST_MAX; le = le->next) {
		const char *t = odict_entry_str(odict_entry_of(le));
		if (!str_isset(t) || seen.count(t))
			continue;
		char key[8];
		(void)re_snprintf(key, sizeof(key), "%zu", seen.size());
		seen.insert(t);
		err = odict_entry_add(*out, key, ODICT_STRING, t);
	}
	return err;
}

/* The given object completed from its simple shape (a new object). */
int complete_simple(struct odict **out, const struct odict *given)
{
	// The changes below go into this copy; given stays as the caller passed it.
	int err = odict_dup(out, given);
	if (err)
		return err;
	const bool simple = odict_lookup(given, "name") ||
			    odict_lookup(given, "numbers") ||
			    odict_lookup(given, "number") ||
			    odict_lookup(given, "email");
	if (!simple)
		return 0;
	const char *name = odict_get_str(given, "name");
	if (!odict_lookup(given, "first_name") &&
	    !odict_lookup(given, "last_name") && name) {
		// Split at the last blank: "Anna Maria Berg" gives "Anna Maria" and "Berg", and "Anna"
		// gives "Anna" and an empty last name. A sent first_name or last_name, even an empty one,
		// prevents the split.
		const char *blank = strrchr(name, ' ');
		const std::string first = blank ? std::string(name, blank)
						: std::string(name);
		err = odict_add_str(*out, "first_name", first.c_str());
		if (!err)
			err = odict_add_str(*out, "last_name",
					    blank ? blank + 1 : "");
	}
	// A "phones" array wins over the simple members, and "numbers" over "number", even when it is
	// an empty array.
	if (!err && !odict_get_arr(given, "phones")) {
		const struct odict *numbers = odict_get_arr(given, "numbers");
		const char *number = odict_get_str(given, "number");
		struct odict *phones = nullptr, *one = nullptr;
		err = odict_alloc(&phones, 4);
		if (!err && numbers)
			each_entry(numbers, [&](const struct odict *e,
						size_t pos) {
				char key[8];
				(void)re_snprintf(key, sizeof(key), "%zu", pos);
				if (!err)
					err = odict_entry_add(phones, key,
							      ODICT_OBJECT, e);
			});
		else if (!err && str_isset(number)) {
			err = odict_alloc(&one, 2);
			if (!err)
				err = odict_add_str(one, "type", "work");
			if (!err)
				err = odict_add_str(one, "number", number);
			if (!err)
				err = odict_entry_add(phones, "0", ODICT_OBJECT,
						      one);
		}
		// A "phones" that isn't an array may have come along in the copy; it goes first, so that
		// only one member has that name.
		odict_entry_del(*out, "phones");
		if (!err)
			err = odict_add_arr(*out, "phones", phones);
		mem_deref(one);
		mem_deref(phones);
	}
	const char *email = odict_get_str(given, "email");
	if (!err && !odict_get_arr(given, "emails") && str_isset(email)) {
		struct odict *emails = nullptr, *one = nullptr;
		err = odict_alloc(&emails, 1);
		if (!err)
			err = odict_alloc(&one, 2);
		if (!err)
			err = odict_add_str(one, "type", "work");
		if (!err)
			err = odict_add_str(one, "address", email);
		if (!err)
			err = odict_entry_add(emails, "0", ODICT_OBJECT, one);
		odict_entry_del(*out, "emails");
		if (!err)
			err = odict_add_arr(*out, "emails", emails);
		mem_deref(one);
		mem_deref(emails);
	}
	// Leaves null behind, so that the caller can release its pointer without a check.
	if (err)
		*out = (struct odict *)mem_deref(*out);
	return err;
}

int assemble(struct odict *c, const struct odict *g, const char *id,
	     const char *book, const struct odict *stored)
{
	// The stored contact's seq is carried over, whatever the sent one says; a new contact starts
	// at 0.
	int64_t seq = 0;
	if (stored)
		(void)odict_get_i64(stored, "seq", &seq);
	// From here on the first error makes the later steps do nothing, and c is left for the caller
	// to free.
	int err = odict_add_str(c, "id", id);
	if (!err)
		err = odict_add_str(c, "book", book);
	if (!err)
		err = odict_add_int(c, "seq", seq);
	static const char *const names[] = {"first_name", "last_name"};
	for (const char *k : names)
		if (!err)
			err = odict_add_str(c, k, text_or(g, k, ""));
	const char *display = text_or(g, "display_name", "");
	if (!err)
		err = display[0] ? odict_add_str(c, "display_name", display)
				 : odict_add_null(c, "display_name");
	static const char *const texts[] = {"company", "title", "department",
					    "note"};
	for (const char *k : texts)
		if (!err)
			err = odict_add_str(c, k, text_or(g, k, ""));
	// The ids that make_list collects are what add_primary checks against, so the list has to be
	// made first.
	for (const struct list_kind &k : kinds) {
		struct odict *list = nullptr;
		std::set<std::string> ids;
		if (!err)
			err = make_list(&list, ids, k, odict_get_arr(g, k.member),
					stored);
		if (!err)
			err = odict_add_arr(c, k.member, list);
		if (!err && k.primary)
			err = add_primary(c, k, g, stored, ids, list);
		mem_deref(list);
	}
	struct odict *tags = nullptr;
	if (!err)
		err = make_tags(&tags, g);
	if (!err)
		err = odict_add_arr(c, "tags", tags);
	mem_deref(tags);
	bool fav = false;
	(void)odict_get_bool(g, "favorite", &fav);
	if (!err)
		err = odict_add_bool(c, "favorite", fav);
	return err;
}

} // namespace

// Punctuation goes, and a ten-digit North American number, with or without a leading 1, gets "+1":
// "(212) 555-0123" and "1-212-555-0123" both become "+12125550123". That result has twelve
// characters and so comes out unchanged the next time. SIP addresses keep their text, and other
// numbers only lose the punctuation. The number must not be null.
int contacts_phone_normalise(char *out, size_t size, const char *number)
{
	std::string n;
	if (!strncasecmp(number, "sip:", 4) || !strncasecmp(number, "sips:", 5))
		n = number;
	else {
		for (const char *p = number; *p; p++)
			if (!strchr(" \t()-.", *p))
				n += *p;
		const std::string rest = n.size() == 11 && n[0] == '1'
			? n.substr(1) : n;
		// The length is tested first, so the indexes are in range; the loop below then rules out
		// anything but digits.
		bool nanp = rest.size() == 10 && rest[0] >= '2' &&
			    rest[3] >= '2' && rest[3] <= '9';
		for (const char ch : rest)
			nanp = nanp && isdigit((unsigned char)ch);
		if (nanp)
			n = "+1" + rest;
	}
	if (n.size() > NUMBER_MAX)
		n.resize(NUMBER_MAX);
	str_ncpy(out, n.c_str(), size);
	return 0;
}

// Only the first phone and the first e-mail are looked at. With none of these texts out is empty,
// which contacts_normalise takes as a contact to refuse.
void contacts_display_name(char *out, size_t size, const struct odict *c)
{
	const char *display = text_or(c, "display_name", "");
	const char *first = text_or(c, "first_name", "");
	const char *last = text_or(c, "last_name", "");
	const char *company = text_or(c, "company", "");
	auto first_of = [&](const char *list, const char *key) {
		const struct odict *l = odict_get_arr(c, list);
		const struct le *le = l ? list_head(&l->lst) : nullptr;
		const struct odict *e = le ? odict_entry_container(
			odict_entry_of(le)) : nullptr;
		return text_or(e, key, "");
	};
	if (display[0])
		str_ncpy(out, display, size);
	else if (first[0] || last[0])
		(void)re_snprintf(out, size, "%s%s%s", first,
				  first[0] && last[0] ? " " : "", last);
	else if (company[0])
		str_ncpy(out, company, size);
	else if (first_of("phones", "number")[0])
		str_ncpy(out, first_of("phones", "number"), size);
	else
		str_ncpy(out, first_of("emails", "address"), size);
}

// The id and book come from the caller, not from given. *out is set only on success and is then
// the caller's to release; on an error it is left untouched.
int contacts_normalise(struct odict **out, const struct odict *given,
		       const char *id, const char *book,
		       const struct odict *stored)
{
	struct odict *g = nullptr, *c = nullptr;
	int err = complete_simple(&g, given);
	if (!err)
		err = odict_alloc(&c, 32);
	if (!err)
		err = assemble(c, g, id, book, stored);
	char name[256] = "";
	if (!err)
		contacts_display_name(name, sizeof(name), c);
	// An address, note or tag alone doesn't make a contact.
	if (!err && !name[0])
		err = EINVAL;
	mem_deref(g);
	if (err)
		mem_deref(c);
	else
		*out = c;
	return err;
}

// No book, "personal" and "device" need no entry in the service's list. Another book must be
// listed there with writable true, so without a list it is refused.
bool contacts_book_writable(const char *book)
{
	if (!str_isset(book) || !strcmp(book, "personal") ||
	    !strcmp(book, "device"))
		return true;
	bool writable = false;
	each_entry(contacts_st.books, [&](const struct odict *b, size_t) {
		bool w = false;
		const char *id = odict_get_str(b, "id");
		if (id && !strcmp(id, book) &&
		    odict_get_bool(b, "writable", &w) && w)
			writable = true;
	});
	return writable;
}

void contacts_new_id(char *out, size_t size, const char *prefix, size_t n)
{
	static const char chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
	const size_t plen = strlen(prefix);
	// Shortens the random part to what fits: with size 6 and prefix "p_", 3 characters remain of
	// 8. out must have room for the prefix and the terminator.
	if (size < plen + n + 1)
		n = size > plen + 1 ? size - plen - 1 : 0;
	str_ncpy(out, prefix, size);
	// The terminator of chars is left out of the range, which leaves 36 characters, the ones
	// id_chars_ok accepts.
	for (size_t i = 0; i < n; i++)
		out[plen + i] = chars[rand_u32() % (sizeof(chars) - 1)];
	out[plen + n] = '\0';
}

int64_t contacts_now_ms(void)
{
	return svc_now_s() * 1000;
}
