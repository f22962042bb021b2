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

#include <algorithm>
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
	/* Position in contacts_st.overlays of each overlay's key; an
	 * overlay taken out leaves an empty place (null), until there are
	 * more of them than overlays, and all are closed at once. */
	std::unordered_map<std::string, size_t> overlay_at;
	size_t overlay_holes;
	/* Number keys of every phone: whether a contact with it is a
	 * favourite. Rebuilt at the first look-up after a change. */
	std::unordered_map<std::string, bool> numbers;
	bool numbers_stale;
	/* How many stored contacts have each likeness (an import skips a
	 * contact like one stored). Kept along with each change; rebuilt at
	 * the first look-up after the list was replaced whole. */
	std::unordered_map<std::string, unsigned> likes;
	bool likes_stale;
	struct svc_client client;
	/* The list told to the interface, and the file, while they print. */
	struct contacts_printing event, file;
	/* The file printed for an edit that waits for its write: who
	 * waits, the drops of the store when it began, and an error to
	 * tell in a turn of its own. */
	struct contacts_printing then;
	store_written_h *then_h;
	void *then_arg;
	unsigned then_drops;
	int then_err;
	struct tmr then_tmr;
} st;

/* The overlays' index without its empty places (those of overlays
 * taken out), their positions moved up with them. */
void overlays_compact(void)
{
	auto &index = contacts_st.overlays;
	size_t to = 0;
	for (size_t from = 0; from < index.size(); from++) {
		if (!index[from].second)
			continue;
		if (to != from) {
			index[to] = std::move(index[from]);
			st.overlay_at[index[to].first] = to;
		}
		to++;
	}
	index.resize(to);
	st.overlay_holes = 0;
}

/* entry (taken over; null: none) becomes the overlay of key, in the
 * place of the one before, or last. */
void overlay_place(const std::string &key, struct odict *entry)
{
	auto &index = contacts_st.overlays;
	const auto at = st.overlay_at.find(key);
	if (at == st.overlay_at.end()) {
		if (entry) {
			st.overlay_at[key] = index.size();
			index.emplace_back(key, entry);
		}
		return;
	}
	mem_deref(index[at->second].second);
	index[at->second].second = entry;
	if (entry)
		return;
	st.overlay_at.erase(at);
	if (++st.overlay_holes * 2 > index.size())
		overlays_compact();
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

struct odict *own(const struct odict *o)
{
	return (struct odict *)mem_ref((void *)o);
}

/* ---- the state file, printed and read without the tree of its contacts */

int array_print(struct re_printf *pf, void *arr)
{
	return arr ? json_encode_strict_array(pf, (const struct odict *)arr)
		   : re_hprintf(pf, "[]");
}

/* The pieces of the whole file: its members in their order, each contact
 * as its text; without the contacts and the queue when not whole (what
 * the file holds besides them). */
int file_pieces(struct contacts_printing &p, bool whole)
{
	const size_t lists = whole ? contacts_st.contacts.items.size() +
				     contacts_st.queue.size() : 0;
	int err = contacts_printing_reserve(
		p, lists + contacts_st.overlays.size() + 8);
	if (!err)
		err = contacts_printing_text(
			p, "{\"version\":%d,\"seq\":%llu,\"synced\":%s,"
			"\"books\":%H,\"contacts\":[", STATE_VERSION,
			(unsigned long long)(whole ? contacts_st.seq
						   : UINT64_MAX),
			contacts_st.synced && whole ? "true" : "false",
			array_print, contacts_st.books);
	bool comma = false;
	for (size_t i = 0; whole && !err && i < contacts_st.contacts.items.size();
	     i++, comma = true)
		err = contacts_printing_add(p, contacts_piece::RECORD, comma,
					    contacts_st.contacts.items[i].json,
					    nullptr);
	if (!err)
		err = contacts_printing_text(p, "],\"queue\":[");
	comma = false;
	for (size_t i = 0; whole && !err && i < contacts_st.queue.size();
	     i++, comma = true)
		err = contacts_printing_add(p, contacts_piece::RECORD, comma,
					    contacts_st.queue[i].text, nullptr);
	if (!err)
		err = contacts_printing_text(p, "],\"overlays\":[");
	comma = false;
	for (size_t i = 0; !err && i < contacts_st.overlays.size(); i++) {
		if (!contacts_st.overlays[i].second)
			continue;
		err = contacts_printing_add(p, contacts_piece::OBJECT, comma,
					    contacts_st.overlays[i].second,
					    nullptr);
		comma = true;
	}
	if (!err)
		err = contacts_printing_text(p, "]");
	if (!err && contacts_st.placements)
		err = contacts_printing_text(p, ",\"placements\":%H",
					     array_print, contacts_st.placements);
	if (!err && contacts_st.capabilities)
		err = contacts_printing_text(p, ",\"capabilities\":%H",
					     json_encode_strict,
					     contacts_st.capabilities);
	return err ? err : contacts_printing_text(p, "}");
}

/* The weight of what the file holds besides its contacts and queue: its
 * start, the books, the overlays, placements and capabilities. */
struct contacts_weight rest_weight(void)
{
	struct contacts_printing p = {};
	char *text = nullptr;
	struct contacts_weight w = {};
	int err = file_pieces(p, false);
	if (!err)
		err = re_sdprintf(&text, "%H", contacts_printing_print, &p);
	contacts_printing_stop(p);
	if (err) {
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
	e.first_number.clear();
	const struct odict *phones = odict_get_arr(c, "phones");
	for (struct le *le = phones ? list_head(&phones->lst) : nullptr; le;
	     le = le->next) {
		const struct odict *p = odict_entry_container(odict_entry_of(le));
		const char *number = p ? odict_get_str(p, "number") : nullptr;
		if (le == list_head(&phones->lst) && number)
			e.first_number = number;
		std::string key = number_key(number, DIGITS_MAX);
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

void contacts_list_drop(struct contacts_list &l, const char *id)
{
	auto it = l.by_id.find(contacts_key(id));
	if (it == l.by_id.end())
		return;
	struct contacts_entry &e = l.items[it->second];
	contacts_weight_sub(l.weight, e.weight);
	contacts_entry_free(e);
	e.weight = {};
	l.by_id.erase(it);
}

void contacts_list_compact(struct contacts_list &l)
{
	std::vector<size_t> moved(l.items.size());
	size_t kept = 0;
	for (size_t i = 0; i < l.items.size(); i++) {
		moved[i] = kept;
		if (!l.items[i].json)
			continue;
		if (kept != i)
			l.items[kept] = std::move(l.items[i]);
		kept++;
	}
	if (kept == l.items.size())
		return;
	l.items.resize(kept);
	for (auto &k : l.by_id)
		k.second = moved[k.second];
}

void contacts_list_remove(struct contacts_list &l, const char *id)
{
	contacts_list_drop(l, id);
	contacts_list_compact(l);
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
	contacts_st.edits++;
	contacts_list_clear(contacts_st.contacts);
	contacts_st.contacts = std::move(l);
	l = {};
	st.numbers_stale = true;
	st.likes_stale = true;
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

std::string contacts_likeness(const char *name, const std::string &number)
{
	std::string like(name ? name : "");
	for (char &ch : like)
		if (ch >= 'A' && ch <= 'Z')
			ch = (char)(ch - 'A' + 'a');
	like += '\0';
	like += number;
	return like;
}

namespace {

std::string likeness_of(const struct contacts_entry &e)
{
	return contacts_likeness(e.name, e.first_number);
}

/* The entry of that key leaves the store (when it is there). */
void unlike(const std::string &key)
{
	const struct contacts_list &l = contacts_st.contacts;
	const auto at = l.by_id.find(key);
	if (st.likes_stale || at == l.by_id.end())
		return;
	const auto like = st.likes.find(likeness_of(l.items[at->second]));
	if (like != st.likes.end() && !--like->second)
		st.likes.erase(like);
}

} // namespace

bool contacts_has_like(const std::string &likeness)
{
	if (st.likes_stale) {
		st.likes.clear();
		for (const struct contacts_entry &e : contacts_st.contacts.items)
			st.likes[likeness_of(e)]++;
		st.likes_stale = false;
	}
	return st.likes.count(likeness) != 0;
}

void contacts_put_entry(const std::string &key, struct contacts_entry &&e)
{
	contacts_st.edits++;
	st.numbers_stale = true;
	unlike(key);
	if (!st.likes_stale)
		st.likes[likeness_of(e)]++;
	contacts_list_put(contacts_st.contacts, key, std::move(e));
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
	contacts_put_entry(key, std::move(e));
}

void contacts_remove(const char *id)
{
	contacts_st.edits++;
	st.numbers_stale = true;
	unlike(contacts_key(id));
	contacts_list_remove(contacts_st.contacts, id);
}

size_t contacts_place(const char *id)
{
	const struct contacts_list &l = contacts_st.contacts;
	const auto at = l.by_id.find(contacts_key(id));
	return at == l.by_id.end() ? l.items.size() : at->second;
}

void contacts_put_at(size_t at, struct odict *contact)
{
	struct contacts_list &l = contacts_st.contacts;
	const std::string key = contacts_key(odict_get_str(contact, "id"));
	contacts_put(contact);
	const auto it = l.by_id.find(key);
	if (it == l.by_id.end() || it->second <= at)
		return;
	/* Added last: moved to its place, those from there on down by one. */
	const size_t from = it->second;
	std::rotate(l.items.begin() + (long)at, l.items.begin() + (long)from,
		    l.items.begin() + (long)from + 1);
	for (auto &i : l.by_id)
		if (i.second >= at && i.second < from)
			i.second++;
	it->second = at;
}

void contacts_cut(const std::vector<std::string> &added)
{
	contacts_st.edits++;
	struct contacts_list &l = contacts_st.contacts;
	for (auto id = added.rbegin(); id != added.rend(); ++id) {
		const auto at = l.by_id.find(*id);
		if (at == l.by_id.end())
			continue;
		if (at->second + 1 != l.items.size()) {
			/* Not the last one after all: moves the rest up. */
			contacts_remove(id->c_str());
			continue;
		}
		st.numbers_stale = true;
		unlike(*id);
		contacts_weight_sub(l.weight, l.items.back().weight);
		contacts_entry_free(l.items.back());
		l.items.pop_back();
		l.by_id.erase(at);
	}
}

int contacts_change_weight(struct contacts_weight *w,
			   const struct odict *change, const struct odict *local)
{
	struct contacts_change c;
	const int err = contacts_change_make(&c, own(change),
					     local ? own(local) : nullptr);
	if (!err)
		*w = c.weight;
	contacts_change_free(c);
	return err;
}

int contacts_change_make(struct contacts_change *c, struct odict *change,
			 struct odict *local)
{
	*c = {change, local, nullptr, {}};
	struct contacts_printing p = {};
	int err = contacts_printing_add(p, contacts_piece::CHANGE, false, change,
					local);
	if (!err)
		err = re_sdprintf(&c->text, "%H", contacts_printing_print, &p);
	contacts_printing_stop(p);
	if (!err)
		c->weight = contacts_weight_of(c->text, strlen(c->text));
	else
		contacts_change_free(*c);
	return err;
}

void contacts_change_free(struct contacts_change &c)
{
	c.change = (struct odict *)mem_deref(c.change);
	c.local = (struct odict *)mem_deref(c.local);
	c.text = (char *)mem_deref(c.text);
}

void contacts_queue_put(struct contacts_change &&c)
{
	contacts_weight_add(contacts_st.queue_weight, c.weight);
	contacts_st.queue.push_back(c);
	c = {};
}

int contacts_queue_add(struct odict *change, struct odict *local)
{
	struct contacts_change c;
	const int err = contacts_change_make(&c, change, local);
	if (err) {
		_warning("contacts: a change not queued (%m)\n", err);
		return err;
	}
	contacts_queue_put(std::move(c));
	return 0;
}

void contacts_queue_drop(size_t n)
{
	auto &q = contacts_st.queue;
	n = n < q.size() ? n : q.size();
	for (size_t i = 0; i < n; i++) {
		contacts_weight_sub(contacts_st.queue_weight, q[i].weight);
		contacts_change_free(q[i]);
	}
	q.erase(q.begin(), q.begin() + (long)n);
	contacts_st.queue_sent += n;
}

void contacts_queue_cut(size_t n)
{
	auto &q = contacts_st.queue;
	while (q.size() > n) {
		contacts_weight_sub(contacts_st.queue_weight, q.back().weight);
		contacts_change_free(q.back());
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
	overlay_place(key, entry);
}

void contacts_overlay_put(const char *scope, const char *contact_id,
			  const char *phone_id, struct odict *entry)
{
	std::string key;
	overlay_key(key, scope, contact_id, phone_id);
	overlay_place(key, (struct odict *)mem_ref(entry));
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
	contacts_st.edits++;
	contacts_list_clear(contacts_st.contacts);
	st.numbers.clear();
	st.numbers_stale = false;
	st.likes.clear();
	st.likes_stale = false;
	for (auto &ov : contacts_st.overlays)
		mem_deref(ov.second);
	contacts_st.overlays.clear();
	st.overlay_at.clear();
	st.overlay_holes = 0;
}

void contacts_drop_all(void)
{
	/* Nothing of them is written after. */
	contacts_printing_stop(st.file);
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
	contacts_st.drops++;
}

namespace {

/* Bytes of a file or list that are printed and written at once. */
constexpr size_t AT_ONCE = 256u << 10;

size_t file_size_hint(void)
{
	return contacts_st.contacts.weight.bytes +
	       contacts_st.queue_weight.bytes +
	       contacts_st.contacts.items.size() +
	       contacts_st.queue.size() + 4096;
}

void file_printed(struct mbuf *text, int err, void *arg)
{
	(void)arg;
	if (!err)
		err = text->end < AT_ONCE
			? store_write_text(state_file, (const char *)text->buf,
					   text->end)
			: store_write_later(state_file, text, nullptr, nullptr);
	if (err)
		_warning("contacts: %s not written (%m)\n", state_file, err);
}

} // namespace

namespace {

/* The file as it is now, printed at once into *text; what was printed
 * for later is older, and dropped. */
int print_file(struct mbuf **text)
{
	contacts_printing_stop(st.file);
	/* Printed into room made at once: a year's file is megabytes. */
	*text = mbuf_alloc(file_size_hint());
	struct re_printf pf = {contacts_mbuf_print, *text};
	int err = *text ? file_pieces(st.file, true) : ENOMEM;
	if (!err)
		err = contacts_printing_print(&pf, &st.file);
	contacts_printing_stop(st.file);
	if (err)
		_warning("contacts: %s not written (%m)\n", state_file, err);
	return err;
}

} // namespace

int contacts_save(void)
{
	struct mbuf *text = nullptr;
	int err = print_file(&text);
	if (!err)
		err = store_write_text(state_file, (const char *)text->buf,
				       text->end);
	mem_deref(text);
	return err;
}

namespace {

void then_failed(void *arg)
{
	(void)arg;
	store_written_h *h = st.then_h;
	st.then_h = nullptr;
	if (h)
		h(st.then_err, st.then_arg);
}

void then_printed(struct mbuf *text, int err, void *arg)
{
	(void)arg;
	/* Nothing of a store dropped meanwhile is written. */
	if (!err && st.then_drops != contacts_st.drops)
		err = ECANCELED;
	if (!err)
		err = store_write_later(state_file, text, st.then_h,
					st.then_arg);
	if (!err) {
		st.then_h = nullptr;
		return;
	}
	_warning("contacts: %s not written (%m)\n", state_file, err);
	st.then_err = err;
	tmr_start(&st.then_tmr, 0, then_failed, nullptr);
}

} // namespace

int contacts_save_then(store_written_h *h, void *arg)
{
	contacts_save_then_stop();
	/* What is printed for later is older than this. */
	contacts_printing_stop(st.file);
	st.then.name = "contacts.kept";
	const int err = file_pieces(st.then, true);
	if (err) {
		contacts_printing_stop(st.then);
		_warning("contacts: %s not written (%m)\n", state_file, err);
		return err;
	}
	st.then_h = h;
	st.then_arg = arg;
	st.then_drops = contacts_st.drops;
	contacts_printing_start(st.then, file_size_hint(), then_printed,
				nullptr);
	return 0;
}

void contacts_save_then_stop(void)
{
	contacts_printing_stop(st.then);
	tmr_cancel(&st.then_tmr);
	st.then_h = nullptr;
}

void contacts_save_later(void)
{
	contacts_printing_stop(st.file);
	st.file.name = "contacts.file";
	const int err = file_pieces(st.file, true);
	if (err) {
		contacts_printing_stop(st.file);
		_warning("contacts: %s not written (%m)\n", state_file, err);
		return;
	}
	contacts_printing_start(st.file, file_size_hint(), file_printed,
				nullptr);
}

void contacts_save_flush(void)
{
	if (contacts_printing_busy(st.file))
		(void)contacts_save();
}

int contacts_named_print(struct re_printf *pf, const char *json,
			 const char *name)
{
	/* The record's text without its closing brace, then the name. */
	const size_t len = strlen(json);
	if (len < 2 || json[len - 1] != '}')
		return EINVAL;
	const bool empty = len == 2;
	return re_hprintf(pf, "%b%s\"name\":%H}", json, len - 1,
			  empty ? "" : ",", json_encode_str, name);
}

int contacts_change_print(struct re_printf *pf, const struct odict *change,
			  const struct odict *local)
{
	int err = re_hprintf(pf, "{\"change\":%H", json_encode_strict, change);
	if (!err && local)
		err = re_hprintf(pf, ",\"local\":%H", json_encode_strict, local);
	return err ? err : re_hprintf(pf, "}");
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

/* The pieces of head, "contacts":[...] and the members of the list's
 * rest, then the closing brace. */
int list_pieces(struct contacts_printing &p, const char *head, bool with_seq)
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
		err = contacts_printing_reserve(
			p, contacts_st.contacts.items.size() + 2);
	if (!err)
		err = contacts_printing_text(p, "%s\"contacts\":[", head);
	bool comma = false;
	for (size_t i = 0; !err && i < contacts_st.contacts.items.size();
	     i++, comma = true) {
		const struct contacts_entry &e = contacts_st.contacts.items[i];
		err = contacts_printing_add(p, contacts_piece::NAMED, comma,
					    e.json, e.name);
	}
	if (!err)
		err = contacts_printing_text(p, "],%b}", text + 1, len - 2);
	mem_deref(text);
	mem_deref(rest);
	return err;
}

void event_printed(struct mbuf *text, int err, void *arg)
{
	(void)arg;
	if (!err)
		err = core_event_text(text);
	if (err)
		_warning("contacts: the changed list not sent (%m)\n", err);
}

} // namespace

int contacts_list_print(struct re_printf *pf, bool with_seq)
{
	struct contacts_printing p = {};
	int err = list_pieces(p, "{", with_seq);
	if (!err)
		err = contacts_printing_print(pf, &p);
	contacts_printing_stop(p);
	return err;
}

void contacts_emit_changed(void)
{
	/* What was printed for the list before is older than it is now. */
	contacts_printing_stop(st.event);
	st.event.name = "contacts.event";
	const int err = list_pieces(st.event, "{\"ev\":\"contacts.changed\",",
				    false);
	if (err) {
		contacts_printing_stop(st.event);
		_warning("contacts: the changed list not sent (%m)\n", err);
	}
	else
		contacts_printing_start(st.event,
					contacts_st.contacts.weight.bytes +
					contacts_st.contacts.items.size() * 48 +
					4096, event_printed, nullptr);
	keys_changed();
}

void contacts_tell(void)
{
	contacts_emit_changed();
	if (contacts_enabled())
		contacts_sync_soon(200);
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
	contacts_import_stop();
	contacts_printing_stop(st.event);
	contacts_save_flush();
	contacts_drop_all();
}
