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
#include "svilo_store_words.h"
#include "jsonmembers.h"

#include <cstring>
#include <unordered_map>

struct contacts_store contacts_st;

namespace {

const char state_file[] = "contacts.json";

enum {
	STATE_VERSION = 2,
	DIGITS_MAX = 39, /* digits read of a number before its key is taken */
	/* Buckets of each object read from the file: the small members of
	 * its start and end. */
	STATE_BUCKETS = 4,
	/* The same for a record read back from its text, and how deep its
	 * members nest at most (as in any state file). */
	RECORD_BUCKETS = 4,
	RECORD_DEPTH = 16,
};

struct {
	/* Position in contacts_st.overlays of each overlay's key. */
	std::unordered_map<std::string, size_t> overlay_at;
	/* Number keys of every phone: whether a contact with it is a
	 * favourite. Rebuilt at the first look-up after a change. */
	std::unordered_map<std::string, bool> numbers;
	bool numbers_stale;
	struct svc_client client;
} st;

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
	for (const struct contacts_entry &e : contacts_st.contacts.items) {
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

/* ---- the state file, printed and read without the tree of its contacts */

/* One queued change as the file holds it. */
int change_print(struct re_printf *pf, void *arg)
{
	const struct contacts_change &c = *(const struct contacts_change *)arg;
	int err = re_hprintf(pf, "{\"change\":");
	if (!err)
		err = json_encode_strict(pf, c.change);
	if (!err && c.local) {
		err = re_hprintf(pf, ",\"local\":");
		if (!err)
			err = json_encode_strict(pf, c.local);
	}
	return err ? err : re_hprintf(pf, "}");
}

int contacts_file_print(struct re_printf *pf, void *arg)
{
	(void)arg;
	int err = re_hprintf(pf, "[");
	bool first = true;
	for (const struct contacts_entry &e : contacts_st.contacts.items) {
		if (err)
			break;
		err = re_hprintf(pf, "%s%s", first ? "" : ",", e.json);
		first = false;
	}
	return err ? err : re_hprintf(pf, "]");
}

int queue_print(struct re_printf *pf, void *arg)
{
	(void)arg;
	int err = re_hprintf(pf, "[");
	for (size_t i = 0; !err && i < contacts_st.queue.size(); i++) {
		err = re_hprintf(pf, "%s", i ? "," : "");
		if (!err)
			err = change_print(pf, &contacts_st.queue[i]);
	}
	return err ? err : re_hprintf(pf, "]");
}

int overlays_print(struct re_printf *pf, void *arg)
{
	(void)arg;
	int err = re_hprintf(pf, "[");
	bool first = true;
	for (const auto &ov : contacts_st.overlays) {
		if (err)
			break;
		err = re_hprintf(pf, "%s", first ? "" : ",");
		if (!err)
			err = json_encode_strict(pf, ov.second);
		first = false;
	}
	return err ? err : re_hprintf(pf, "]");
}

int array_print(struct re_printf *pf, void *arr)
{
	return arr ? json_encode_strict_array(pf, (const struct odict *)arr)
		   : re_hprintf(pf, "[]");
}

/* The members after the contacts and the queue: the overlays, and the
 * placements and capabilities when held. */
int tail_print(struct re_printf *pf, void *arg)
{
	(void)arg;
	int err = re_hprintf(pf, ",\"overlays\":%H", overlays_print, nullptr);
	if (!err && contacts_st.placements)
		err = re_hprintf(pf, ",\"placements\":%H", array_print,
				 contacts_st.placements);
	if (!err && contacts_st.capabilities) {
		err = re_hprintf(pf, ",\"capabilities\":");
		if (!err)
			err = json_encode_strict(pf, contacts_st.capabilities);
	}
	return err;
}

/* The whole file: its members in their order, each contact as its
 * text. */
int state_print(struct re_printf *pf, void *arg)
{
	(void)arg;
	return re_hprintf(pf, "{\"version\":%d,\"seq\":%llu,\"synced\":%s,"
			  "\"books\":%H,\"contacts\":%H,\"queue\":%H%H}",
			  STATE_VERSION, (unsigned long long)contacts_st.seq,
			  contacts_st.synced ? "true" : "false",
			  array_print, contacts_st.books,
			  contacts_file_print, nullptr, queue_print, nullptr,
			  tail_print, nullptr);
}

/* The weight of what the file holds besides its contacts and queue: its
 * start, the books, the overlays, placements and capabilities. */
struct contacts_weight rest_weight(void)
{
	char *text = nullptr;
	struct contacts_weight w = {};
	if (re_sdprintf(&text, "{\"version\":%d,\"seq\":%llu,"
			"\"synced\":false,\"books\":%H,\"contacts\":[],"
			"\"queue\":[]%H}", STATE_VERSION,
			(unsigned long long)UINT64_MAX, array_print,
			contacts_st.books, tail_print, nullptr)) {
		/* Unknown: as much as a file may hold, so that nothing more
		 * fits. */
		w.values = w.containers = w.bytes = SIZE_MAX / 4;
		return w;
	}
	w = contacts_weight_of(text, strlen(text));
	mem_deref(text);
	return w;
}

/* The member as an object of its own, strictly decoded; null when it
 * doesn't read. */
struct odict *member_object(const struct json_member *m)
{
	struct odict *o = nullptr;
	char *text = nullptr;
	if (!re_sdprintf(&text, "{%r:%r}", &m->name, &m->value))
		(void)json_decode_within(&o, STATE_BUCKETS, text, strlen(text),
					 RECORD_DEPTH, &json_state_bounds);
	mem_deref(text);
	return o;
}

/* Calls h with each object item of the array text of a member, decoded
 * one at a time. */
template <typename F>
void each_item(const struct json_member *m, F h)
{
	struct json_items_walk w;
	struct pl item;
	if (json_items_begin(&w, m->value.p, m->value.l))
		return;
	while (!json_items_next(&w, &item)) {
		struct odict *o = nullptr;
		if (json_decode_strict(&o, RECORD_BUCKETS, item.p, item.l,
				       RECORD_DEPTH))
			continue;
		h((const struct odict *)o);
		mem_deref(o);
	}
}

/* The members of the file but its three long lists, into one object. */
void head_member(const struct json_member *m, void *arg)
{
	struct odict *head = (struct odict *)arg;
	if (json_member_named(m, "contacts") || json_member_named(m, "queue") ||
	    json_member_named(m, "overlays"))
		return;
	struct odict *one = member_object(m);
	const struct odict_entry *e = one && one->lst.head
		? odict_entry_of(one->lst.head) : nullptr;
	if (e) {
		odict_entry_del(head, e->key);
		(void)odict_copy_entry(head, e->key, e);
	}
	mem_deref(one);
}

void load_v1_contact(const struct odict *c)
{
	const char *id = odict_get_str(c, "id");
	struct odict *n = nullptr;
	if (str_isset(id) && !contacts_normalise(&n, c, id, "personal", nullptr))
		contacts_put(n);
	mem_deref(n);
}

void load_member(const struct json_member *m, void *arg)
{
	const bool v1 = *static_cast<bool *>(arg);
	if (json_member_named(m, "contacts") && v1)
		each_item(m, load_v1_contact);
	else if (json_member_named(m, "contacts"))
		each_item(m, [](const struct odict *c) {
			if (str_isset(odict_get_str(c, "id")))
				contacts_put(own(c));
		});
	else if (json_member_named(m, "queue") && !v1)
		each_item(m, [](const struct odict *q) {
			const struct odict *change = odict_get_obj(q, "change");
			const struct odict *local = odict_get_obj(q, "local");
			if (change)
				(void)contacts_queue_add(
					own(change), local ? own(local) : nullptr);
		});
	else if (json_member_named(m, "overlays") && !v1)
		each_item(m, contacts_overlay_apply);
}

/* Reads the file a contact at a time: its tree is never built whole. */
void load(void)
{
	struct mbuf *text = nullptr;
	if (store_read_text(state_file, &text))
		return;
	const char *p = (const char *)text->buf;
	struct odict *head = nullptr;
	if (odict_alloc(&head, 8) ||
	    json_members(p, text->end, head_member, head)) {
		mem_deref(head);
		mem_deref(text);
		return;
	}
	int64_t version = 1, seq = 0;
	(void)odict_get_i64(head, "version", &version);
	bool v1 = version <= 1;
	bool synced = false;
	if (v1 && odict_get_bool(head, "synced", &synced) && synced) {
		/* The service sends them again. */
		contacts_st.synced = true;
		contacts_st.seq = 0;
	}
	else if (!v1) {
		(void)odict_get_i64(head, "seq", &seq);
		contacts_st.seq = seq > 0 ? (uint64_t)seq : 0;
		(void)odict_get_bool(head, "synced", &contacts_st.synced);
		const struct odict *books = odict_get_arr(head, "books");
		contacts_st.books = books ? own(books) : nullptr;
		const struct odict *placements = odict_get_arr(head,
							       "placements");
		contacts_st.placements = placements ? own(placements) : nullptr;
		const struct odict *caps = odict_get_obj(head, "capabilities");
		contacts_st.capabilities = caps ? own(caps) : nullptr;
	}
	if (!v1 || !synced)
		(void)json_members(p, text->end, load_member, &v1);
	mem_deref(head);
	mem_deref(text);
	if (v1)
		(void)contacts_save();
}

} // namespace

void contacts_weight_add(struct contacts_weight &to,
			 const struct contacts_weight &w)
{
	to.values += w.values;
	to.containers += w.containers;
	to.bytes += w.bytes;
	if (w.items > to.items)
		to.items = w.items;
}

void contacts_weight_sub(struct contacts_weight &from,
			 const struct contacts_weight &w)
{
	/* The most items in one container stays as it was: it bounds. */
	from.values -= w.values < from.values ? w.values : from.values;
	from.containers -= w.containers < from.containers ? w.containers
							  : from.containers;
	from.bytes -= w.bytes < from.bytes ? w.bytes : from.bytes;
}

struct contacts_weight contacts_weight_of(const char *text, size_t len)
{
	/* Counted whole, whatever it holds: their sum is what is judged. */
	static const struct json_bounds unbounded = {SIZE_MAX, SIZE_MAX,
						     SIZE_MAX};
	struct json_tally t = {};
	(void)json_judge_within(text, len, JSON_JUDGE_DEPTH_MAX, &unbounded,
				&t);
	return {t.values, t.containers, t.items, len};
}

std::string contacts_key(const char *id)
{
	return std::string(id ? id : "").substr(0, CONTACT_ID_MAX);
}

void contacts_entry_free(struct contacts_entry &e)
{
	e.json = (char *)mem_deref(e.json);
	e.name = (char *)mem_deref(e.name);
}

/* The entry of a contact: its text, its name, its numbers' keys. */
int contacts_entry_make(struct contacts_entry &e, const struct odict *c)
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
	if (!err)
		e.weight = contacts_weight_of(e.json, strlen(e.json));
	if (err)
		contacts_entry_free(e);
	return err;
}

void contacts_list_put(struct contacts_list &l, const std::string &key,
		       struct contacts_entry &&e)
{
	contacts_weight_add(l.weight, e.weight);
	auto it = l.by_id.find(key);
	if (it != l.by_id.end()) {
		struct contacts_entry &old = l.items[it->second];
		contacts_weight_sub(l.weight, old.weight);
		contacts_entry_free(old);
		old = std::move(e);
		return;
	}
	l.by_id[key] = l.items.size();
	l.items.push_back(std::move(e));
}

void contacts_list_remove(struct contacts_list &l, const char *id)
{
	auto it = l.by_id.find(contacts_key(id));
	if (it == l.by_id.end())
		return;
	const size_t at = it->second;
	contacts_weight_sub(l.weight, l.items[at].weight);
	contacts_entry_free(l.items[at]);
	l.items.erase(l.items.begin() + (long)at);
	l.by_id.erase(it);
	reindex(l.by_id, at);
}

void contacts_list_clear(struct contacts_list &l)
{
	for (struct contacts_entry &e : l.items)
		contacts_entry_free(e);
	l.items.clear();
	l.by_id.clear();
	l.weight = {};
}

int contacts_list_copy(struct contacts_list &dst,
		       const struct contacts_list &src)
{
	contacts_list_clear(dst);
	try {
		dst.items.reserve(src.items.size());
		for (const struct contacts_entry &e : src.items) {
			struct contacts_entry c = e;
			c.json = (char *)mem_ref(e.json);
			c.name = (char *)mem_ref(e.name);
			dst.items.push_back(std::move(c));
		}
		dst.by_id = src.by_id;
	}
	catch (...) {
		contacts_list_clear(dst);
		return ENOMEM;
	}
	dst.weight = src.weight;
	return 0;
}

void contacts_adopt(struct contacts_list &&l)
{
	contacts_list_clear(contacts_st.contacts);
	contacts_st.contacts = std::move(l);
	l = {};
	st.numbers_stale = true;
}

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
	return contacts_st.contacts.by_id.count(contacts_key(id)) != 0;
}

struct odict *contacts_find(const char *id)
{
	const struct contacts_list &l = contacts_st.contacts;
	auto it = l.by_id.find(contacts_key(id));
	return it == l.by_id.end() ? nullptr
				   : contacts_record(l.items[it->second]);
}

void contacts_put(struct odict *contact)
{
	struct contacts_entry e;
	const int err = contacts_entry_make(e, contact);
	const std::string key = contacts_key(odict_get_str(contact, "id"));
	mem_deref(contact);
	if (err) {
		_warning("contacts: a contact not kept (%m)\n", err);
		return;
	}
	st.numbers_stale = true;
	contacts_list_put(contacts_st.contacts, key, std::move(e));
}

void contacts_remove(const char *id)
{
	st.numbers_stale = true;
	contacts_list_remove(contacts_st.contacts, id);
}

int contacts_change_weight(struct contacts_weight *w,
			   const struct odict *change, const struct odict *local)
{
	struct contacts_change c = {(struct odict *)change,
				    (struct odict *)local, {}};
	char *text = nullptr;
	const int err = re_sdprintf(&text, "%H", change_print, &c);
	if (!err)
		*w = contacts_weight_of(text, strlen(text));
	mem_deref(text);
	return err;
}

int contacts_queue_add(struct odict *change, struct odict *local)
{
	struct contacts_change c = {change, local, {}};
	const int err = contacts_change_weight(&c.weight, change, local);
	if (err) {
		_warning("contacts: a change not queued (%m)\n", err);
		mem_deref(change);
		mem_deref(local);
		return err;
	}
	contacts_weight_add(contacts_st.queue_weight, c.weight);
	contacts_st.queue.push_back(c);
	return 0;
}

void contacts_queue_drop(size_t n)
{
	auto &q = contacts_st.queue;
	n = n < q.size() ? n : q.size();
	for (size_t i = 0; i < n; i++) {
		contacts_weight_sub(contacts_st.queue_weight, q[i].weight);
		mem_deref(q[i].change);
		mem_deref(q[i].local);
	}
	q.erase(q.begin(), q.begin() + (long)n);
}

void contacts_queue_cut(size_t n)
{
	auto &q = contacts_st.queue;
	while (q.size() > n) {
		contacts_weight_sub(contacts_st.queue_weight, q.back().weight);
		mem_deref(q.back().change);
		mem_deref(q.back().local);
		q.pop_back();
	}
}

int contacts_room(const struct contacts_weight &contacts, size_t n,
		  const struct contacts_weight &queue, size_t n_queue,
		  const struct contacts_weight &more)
{
	struct contacts_weight w = rest_weight();
	contacts_weight_add(w, contacts);
	contacts_weight_add(w, queue);
	contacts_weight_add(w, more);
	/* A comma between two items. */
	w.bytes += n + n_queue;
	const struct json_bounds &b = json_state_bounds;
	const bool fits = w.values <= b.values &&
			  w.containers <= b.containers &&
			  w.items <= b.items && n <= b.items &&
			  n_queue <= b.items &&
			  w.bytes <= (size_t)SVILO_STATE_FILE_MAX;
	return fits ? 0 : EFBIG;
}

int contacts_room_for(const struct contacts_weight &more, size_t n_more,
		      size_t n_queue_more)
{
	return contacts_room(contacts_st.contacts.weight,
			     contacts_st.contacts.items.size() + n_more,
			     contacts_st.queue_weight,
			     contacts_st.queue.size() + n_queue_more, more);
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
	contacts_list_clear(contacts_st.contacts);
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
	contacts_queue_cut(0);
	contacts_st.queue_weight = {};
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
	char *text = nullptr;
	int err = re_sdprintf(&text, "%H", state_print, nullptr);
	if (err)
		_warning("contacts: %s not written (%m)\n", state_file, err);
	else
		err = store_write_text(state_file, text, strlen(text));
	mem_deref(text);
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
	for (const struct contacts_entry &e : contacts_st.contacts.items)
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
