// The contacts store: contacts (local first), the service's books,
// overlays and placements, and the queue of changes not yet taken by the
// service, all kept in "contacts.json".
#include "cmd.h"
#include "corefeatures.h"
#include "events.h"
#include "log.h"
#include "numberkey.h"
#include "services/client.h"
#include "services/contacts/contacts_int.h"
#include "services/objects.h"
#include "services/prov/prov.h"
#include "store.h"
#include "svassert.h"

#include <cstring>
#include <unordered_map>

struct contacts_store contacts_st;

namespace {

const char state_file[] = "contacts.json";

enum {
	STATE_VERSION = 2,
	DIGITS_MAX = 39, /* digits read of a number before its key is taken */
	/* Buckets of each object read from the file: a contact has a dozen
	 * members, and the book thousands of contacts that are kept as
	 * read. */
	STATE_BUCKETS = 4,
	/* The same for a record read back from its text, and how deep its
	 * members nest at most (as in any state file). */
	RECORD_BUCKETS = 4,
	RECORD_DEPTH = 16,
};

struct {
	std::unordered_map<std::string, size_t> by_id;
	/* Position in contacts_st.overlays of each overlay's key. */
	std::unordered_map<std::string, size_t> overlay_at;
	/* Number keys of every phone: whether a contact with it is a
	 * favourite. Rebuilt at the first look-up after a change. */
	std::unordered_map<std::string, bool> numbers;
	bool numbers_stale;
	struct svc_client client;
} st;

std::string key_of(const char *id)
{
	return std::string(id ? id : "").substr(0, CONTACT_ID_MAX);
}

/* The entry at removed went out of the list that index points into:
 * those after it moved up by one. */
void reindex(std::unordered_map<std::string, size_t> &index, size_t removed)
{
	for (auto &at : index)
		if (at.second > removed)
			at.second--;
}

/* The index key of an overlay into key: scope, contact id and phone id
 * (none: empty), apart by a byte that no text holds, so that a "|" in
 * one of them can't make two overlays one. */
void overlay_key(std::string &key, const char *scope, const char *contact_id,
		 const char *phone_id)
{
	key.assign(scope ? scope : "");
	key += '\0';
	key += contact_id ? contact_id : "";
	key += '\0';
	key += phone_id ? phone_id : "";
}

void entry_free(struct contacts_entry &e)
{
	e.json = (char *)mem_deref(e.json);
	e.name = (char *)mem_deref(e.name);
}

/* The entry of a contact: its text, its name, its numbers' keys. */
int entry_make(struct contacts_entry &e, const struct odict *c)
{
	char name[256];
	contacts_display_name(name, sizeof(name), c);
	e.favorite = false;
	(void)odict_get_bool(c, "favorite", &e.favorite);
	e.number_keys.clear();
	const struct odict *phones = odict_get_arr(c, "phones");
	for (struct le *le = phones ? list_head(&phones->lst) : nullptr; le;
	     le = le->next) {
		const struct odict *p = odict_entry_container(odict_entry_of(le));
		std::string key = number_key(p ? odict_get_str(p, "number") : nullptr,
					     DIGITS_MAX);
		if (!key.empty())
			e.number_keys.push_back(std::move(key));
	}
	e.json = e.name = nullptr;
	int err = json_print(&e.json, c);
	if (!err)
		err = str_dup(&e.name, name);
	if (err)
		entry_free(e);
	return err;
}

/* A contact's record with its display name last: its text without the
 * closing brace, then the name. */
int named_print(struct re_printf *pf, const struct contacts_entry &e)
{
	const size_t len = strlen(e.json);
	if (len < 2 || e.json[len - 1] != '}')
		return EINVAL;
	const bool empty = len == 2;
	return re_hprintf(pf, "%b%s\"name\":%H}", e.json, len - 1,
			  empty ? "" : ",", json_encode_str, e.name);
}

int contacts_array_print(struct re_printf *pf, void *arg)
{
	(void)arg;
	int err = re_hprintf(pf, "[");
	bool first = true;
	for (const struct contacts_entry &e : contacts_st.contacts) {
		if (err)
			break;
		err = re_hprintf(pf, "%s", first ? "" : ",");
		if (!err)
			err = named_print(pf, e);
		first = false;
	}
	return err ? err : re_hprintf(pf, "]");
}

struct odict *own(const struct odict *o)
{
	return (struct odict *)mem_ref((void *)o);
}

int add_queue(struct odict *o)
{
	std::vector<struct odict *> entries;
	int err = 0;
	for (const struct contacts_change &c : contacts_st.queue) {
		struct odict *e = nullptr;
		err = odict_alloc(&e, 2);
		if (!err)
			err = odict_add_obj(e, "change", c.change);
		if (!err && c.local)
			err = odict_add_obj(e, "local", c.local);
		if (err) {
			mem_deref(e);
			break;
		}
		entries.push_back(e);
	}
	if (!err)
		err = svc_add_objects(o, "queue", entries);
	for (struct odict *e : entries)
		mem_deref(e);
	return err;
}

int state_doc(struct odict **out)
{
	std::vector<struct odict *> overlays;
	for (auto &ov : contacts_st.overlays)
		overlays.push_back(ov.second);
	int err = odict_alloc(out, 16);
	if (!err)
		err = odict_add_int(*out, "version", STATE_VERSION);
	if (!err)
		err = odict_add_int(*out, "seq", (int64_t)contacts_st.seq);
	if (!err)
		err = odict_add_bool(*out, "synced", contacts_st.synced);
	if (!err)
		err = contacts_st.books
			? odict_add_arr(*out, "books", contacts_st.books)
			: svc_add_objects(*out, "books", {});
	std::vector<struct odict *> records;
	contacts_each([&records](const struct odict *c) {
		records.push_back((struct odict *)mem_ref((void *)c));
	});
	if (!err && records.size() != contacts_st.contacts.size())
		err = EBADMSG;
	if (!err)
		err = svc_add_objects(*out, "contacts", records);
	for (struct odict *c : records)
		mem_deref(c);
	if (!err)
		err = add_queue(*out);
	if (!err)
		err = svc_add_objects(*out, "overlays", overlays);
	if (!err && contacts_st.placements)
		err = odict_add_arr(*out, "placements", contacts_st.placements);
	if (!err && contacts_st.capabilities)
		err = odict_add_obj(*out, "capabilities",
				    contacts_st.capabilities);
	if (err)
		*out = (struct odict *)mem_deref(*out);
	return err;
}

/* Calls h for each object element of an array member. */
template <typename F>
void each_object(const struct odict *o, const char *key, F h)
{
	const struct odict *arr = o ? odict_get_arr(o, key) : nullptr;
	for (struct le *le = arr ? list_head(&arr->lst) : nullptr; le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) == ODICT_OBJECT)
			h(odict_entry_container(e));
	}
}

void load_v1(const struct odict *doc)
{
	bool synced = false;
	if (odict_get_bool(doc, "synced", &synced) && synced) {
		contacts_st.synced = true;
		contacts_st.seq = 0;
		return;
	}
	each_object(doc, "contacts", [](const struct odict *c) {
		const char *id = odict_get_str(c, "id");
		struct odict *n = nullptr;
		if (str_isset(id) &&
		    !contacts_normalise(&n, c, id, "personal", nullptr))
			contacts_put(n);
		mem_deref(n);
	});
}

void load(void)
{
	struct odict *doc = nullptr;
	if (store_read_sized(state_file, &doc, STATE_BUCKETS))
		return;
	int64_t version = 1, seq = 0;
	(void)odict_get_i64(doc, "version", &version);
	if (version <= 1) {
		load_v1(doc);
		mem_deref(doc);
		(void)contacts_save();
		return;
	}
	(void)odict_get_i64(doc, "seq", &seq);
	contacts_st.seq = seq > 0 ? (uint64_t)seq : 0;
	(void)odict_get_bool(doc, "synced", &contacts_st.synced);
	const struct odict *books = odict_get_arr(doc, "books");
	contacts_st.books = books ? own(books) : nullptr;
	each_object(doc, "overlays", contacts_overlay_apply);
	const struct odict *placements = odict_get_arr(doc, "placements");
	contacts_st.placements = placements ? own(placements) : nullptr;
	const struct odict *caps = odict_get_obj(doc, "capabilities");
	contacts_st.capabilities = caps ? own(caps) : nullptr;
	each_object(doc, "contacts", [](const struct odict *c) {
		if (str_isset(odict_get_str(c, "id")))
			contacts_put(own(c));
	});
	each_object(doc, "queue", [](const struct odict *q) {
		const struct odict *change = odict_get_obj(q, "change");
		const struct odict *local = odict_get_obj(q, "local");
		if (change)
			contacts_queue_add(own(change),
					   local ? own(local) : nullptr);
	});
	mem_deref(doc);
}

} // namespace

struct odict *contacts_record(const struct contacts_entry &e)
{
	struct odict *c = nullptr;
	const int err = json_decode_strict(&c, RECORD_BUCKETS, e.json,
					   strlen(e.json), RECORD_DEPTH);
	/* Only this store writes the text, which always reads back. */
	SV_ASSERT(!err);
	return err ? nullptr : c;
}

bool contacts_exists(const char *id)
{
	return st.by_id.count(key_of(id)) != 0;
}

struct odict *contacts_find(const char *id)
{
	auto it = st.by_id.find(key_of(id));
	return it == st.by_id.end()
		? nullptr
		: contacts_record(contacts_st.contacts[it->second]);
}

void contacts_put(struct odict *contact)
{
	struct contacts_entry e;
	const int err = entry_make(e, contact);
	const std::string key = key_of(odict_get_str(contact, "id"));
	mem_deref(contact);
	if (err) {
		_warning("contacts: a contact not kept (%m)\n", err);
		return;
	}
	st.numbers_stale = true;
	auto it = st.by_id.find(key);
	if (it != st.by_id.end()) {
		entry_free(contacts_st.contacts[it->second]);
		contacts_st.contacts[it->second] = std::move(e);
		return;
	}
	st.by_id[key] = contacts_st.contacts.size();
	contacts_st.contacts.push_back(std::move(e));
}

void contacts_remove(const char *id)
{
	auto it = st.by_id.find(key_of(id));
	if (it == st.by_id.end())
		return;
	st.numbers_stale = true;
	const size_t at = it->second;
	entry_free(contacts_st.contacts[at]);
	contacts_st.contacts.erase(contacts_st.contacts.begin() + (long)at);
	st.by_id.erase(it);
	reindex(st.by_id, at);
}

void contacts_queue_add(struct odict *change, struct odict *local)
{
	contacts_st.queue.push_back({change, local});
}

void contacts_overlay_apply(const struct odict *ov)
{
	const char *scope = odict_get_str(ov, "scope");
	const char *cid = odict_get_str(ov, "contact_id");
	const char *pid = odict_get_str(ov, "phone_id");
	if (!str_isset(scope) || !str_isset(cid))
		return;
	std::string key;
	overlay_key(key, scope, cid, pid);
	auto &index = contacts_st.overlays;
	const auto at = st.overlay_at.find(key);
	const struct odict *old = at != st.overlay_at.end()
		? index[at->second].second : nullptr;
	const struct odict_entry *seq = odict_lookup(ov, "seq");
	struct odict *entry = nullptr;
	if (seq) {
		bool deleted = false;
		(void)odict_get_bool(ov, "deleted", &deleted);
		entry = deleted ? nullptr : own(ov);
	}
	else if (!odict_alloc(&entry, 8)) {
		struct odict *attrs = nullptr;
		int err = odict_alloc(&attrs, 4);
		const struct odict *old_attrs = old ? odict_get_obj(old, "attrs")
						    : nullptr;
		const struct odict *new_attrs = odict_get_obj(ov, "attrs");
		for (struct le *le = old_attrs ? list_head(&old_attrs->lst)
					       : nullptr; !err && le;
		     le = le->next) {
			const struct odict_entry *a = odict_entry_of(le);
			if (!new_attrs || !odict_lookup(new_attrs,
							odict_entry_key(a)))
				err = odict_copy_entry(attrs, odict_entry_key(a), a);
		}
		for (struct le *le = new_attrs ? list_head(&new_attrs->lst)
					       : nullptr; !err && le;
		     le = le->next) {
			const struct odict_entry *a = odict_entry_of(le);
			if (odict_entry_type(a) == ODICT_INT)
				err = odict_copy_entry(attrs, odict_entry_key(a), a);
		}
		int64_t old_seq = 0;
		if (old)
			(void)odict_get_i64(old, "seq", &old_seq);
		if (!err)
			err = odict_add_str(entry, "scope", scope);
		if (!err)
			err = odict_add_str(entry, "contact_id", cid);
		if (!err && str_isset(pid))
			err = odict_add_str(entry, "phone_id", pid);
		if (!err && old)
			err = odict_add_int(entry, "seq", old_seq);
		if (!err)
			err = odict_add_obj(entry, "attrs", attrs);
		mem_deref(attrs);
		if (err)
			entry = (struct odict *)mem_deref(entry);
	}
	if (at != st.overlay_at.end()) {
		const size_t pos = at->second;
		mem_deref(index[pos].second);
		if (entry) {
			index[pos].second = entry;
			return;
		}
		index.erase(index.begin() + (long)pos);
		st.overlay_at.erase(at);
		reindex(st.overlay_at, pos);
	}
	else if (entry) {
		st.overlay_at[key] = index.size();
		index.emplace_back(key, entry);
	}
}

const struct odict *contacts_overlay_find(const char *scope,
					  const char *contact_id,
					  const char *phone_id)
{
	/* The line keys look a thousand up per rebuild: one buffer. */
	static std::string key;
	overlay_key(key, scope, contact_id, phone_id);
	const auto at = st.overlay_at.find(key);
	return at == st.overlay_at.end()
		? nullptr : contacts_st.overlays[at->second].second;
}

void contacts_clear(void)
{
	for (struct contacts_entry &e : contacts_st.contacts)
		entry_free(e);
	contacts_st.contacts.clear();
	st.by_id.clear();
	st.numbers.clear();
	st.numbers_stale = false;
	for (auto &ov : contacts_st.overlays)
		mem_deref(ov.second);
	contacts_st.overlays.clear();
	st.overlay_at.clear();
}

void contacts_drop_all(void)
{
	contacts_clear();
	for (struct contacts_change &c : contacts_st.queue) {
		mem_deref(c.change);
		mem_deref(c.local);
	}
	contacts_st.queue.clear();
	contacts_st.books = (struct odict *)mem_deref(contacts_st.books);
	contacts_st.placements = (struct odict *)mem_deref(
		contacts_st.placements);
	contacts_st.capabilities = (struct odict *)mem_deref(
		contacts_st.capabilities);
	contacts_st.seq = 0;
	contacts_st.synced = false;
}

int contacts_save(void)
{
	struct odict *doc = nullptr;
	int err = state_doc(&doc);
	if (err)
		_warning("contacts: %s not written (%m)\n", state_file, err);
	else
		err = store_write(state_file, doc);
	mem_deref(doc);
	return err;
}

namespace {

/* What a list holds besides its contacts, as an object. */
int list_rest(struct odict **out, bool with_seq)
{
	int err = odict_alloc(out, 8);
	if (!err)
		err = contacts_st.books
			? odict_add_arr(*out, "books", contacts_st.books)
			: svc_add_objects(*out, "books", {});
	if (!err)
		err = odict_add_int(*out, "pending",
				    (int64_t)contacts_st.queue.size());
	if (!err)
		err = odict_add_bool(*out, "synced",
				     contacts_st.synced && contacts_enabled());
	if (!err)
		err = contacts_fault_add(*out, "error");
	if (!err && with_seq)
		err = odict_add_int(*out, "seq", (int64_t)contacts_st.seq);
	if (err)
		*out = (struct odict *)mem_deref(*out);
	return err;
}

/* "contacts":[...] then the members of the list's rest. */
int list_members_print(struct re_printf *pf, bool with_seq)
{
	struct odict *rest = nullptr;
	char *text = nullptr;
	int err = list_rest(&rest, with_seq);
	if (!err)
		err = json_print(&text, rest);
	/* The rest is an object with members: its text without braces. */
	const size_t len = text ? strlen(text) : 0;
	if (!err && (len < 3 || text[0] != '{' || text[len - 1] != '}'))
		err = EBADMSG;
	if (!err)
		err = re_hprintf(pf, "\"contacts\":%H,%b", contacts_array_print,
				 nullptr, text + 1, len - 2);
	mem_deref(text);
	mem_deref(rest);
	return err;
}

int event_members_print(struct re_printf *pf, void *arg)
{
	(void)arg;
	int err = re_hprintf(pf, ",");
	return err ? err : list_members_print(pf, false);
}

} // namespace

int contacts_list_print(struct re_printf *pf, bool with_seq)
{
	int err = re_hprintf(pf, "{");
	if (!err)
		err = list_members_print(pf, with_seq);
	return err ? err : re_hprintf(pf, "}");
}

void contacts_emit_changed(void)
{
	const int err = core_event_print("contacts.changed", event_members_print,
					 nullptr);
	if (err)
		_warning("contacts: the changed list not sent (%m)\n", err);
	keys_changed();
}

int contacts_changed(void)
{
	const int err = contacts_save();
	contacts_emit_changed();
	if (contacts_enabled())
		contacts_sync_soon(200);
	return err;
}

namespace {

void index_numbers(void)
{
	st.numbers.clear();
	for (const struct contacts_entry &e : contacts_st.contacts)
		for (const std::string &key : e.number_keys)
			st.numbers[key] = st.numbers[key] || e.favorite;
	st.numbers_stale = false;
}

} // namespace

bool contacts_has_number(const char *number, bool *favorite)
{
	if (favorite)
		*favorite = false;
	const std::string want = number_key(number, DIGITS_MAX);
	if (want.empty())
		return false;
	if (st.numbers_stale)
		index_numbers();
	auto it = st.numbers.find(want);
	if (it == st.numbers.end())
		return false;
	if (favorite)
		*favorite = it->second;
	return true;
}

int contacts_init(void)
{
	load();
	svc_client_start(&st.client, contacts_cmds, contacts_cmds_count,
			 contacts_sync_config, contacts_sync_forget);
	return 0;
}

void contacts_close(void)
{
	if (!svc_client_stop(&st.client))
		return;
	contacts_sync_close();
	contacts_drop_all();
}
