// The contacts commands: list, save, delete, import, sync and watch. Every
// accepted edit changes the store at once and, once the store has synced
// with the service, is queued as a change for upload.
#include "cmd.h"
#include "services/contacts/contacts_int.h"
#include "services/prov/prov.h"
#include "store.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Answers the contacts commands against the shared store contacts_st. An edit works out its change
// for upload (create, patch, delete or overlay) and notes in a contacts_undo what it is about to
// alter; it then queues the change, alters the store and lets contacts_keep_or_undo write the file
// or take everything back. The undo must be built before the queue or the store is touched, since
// it records the queue's length at that moment. Creates, patches and deletes are queued only once
// the store has synced, overlays at once.
enum {
	CONTACT_ID_NEW = 16,
};

const char *const set_texts[] = {"first_name", "last_name", "company",
				 "title", "department", "note"};
// Items of these lists are matched by their id in list_diff; tags are plain strings and go through
// tags_diff instead.
const char *const list_members[] = {"phones", "emails", "addresses"};

/* Adds text, or null for "" / none. */
int add_text_or_null(struct odict *o, const char *key, const char *text)
{
	return str_isset(text) ? odict_add_str(o, key, text)
			       : odict_add_null(o, key);
}

// Compares the values by their printed JSON, both under the key "v", so that an item which only
// moved from place 0 to 1 is still the same. A failed allocation or print counts as different: a
// value is then sent needlessly rather than a change missed.
bool same_entry(const struct odict_entry *a, const struct odict_entry *b)
{
	char *ta = nullptr, *tb = nullptr;
	struct odict *wa = nullptr, *wb = nullptr;
	bool same = false;
	if (!odict_alloc(&wa, 1) && !odict_alloc(&wb, 1) &&
	    !odict_copy_entry(wa, "v", a) && !odict_copy_entry(wb, "v", b) &&
	    !json_print(&ta, wa) && !json_print(&tb, wb))
		same = !strcmp(ta, tb);
	mem_deref(ta);
	mem_deref(tb);
	mem_deref(wa);
	mem_deref(wb);
	return same;
}

/* The entry of that id in a list, or null. */
const struct odict_entry *entry_by_id(const struct odict *list, const char *id)
{
	for (struct le *le = list ? list_head(&list->lst) : nullptr; le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		const char *eid = odict_get_str(odict_entry_container(e), "id");
		if (eid && id && !strcmp(eid, id))
			return e;
	}
	return nullptr;
}

int push(struct odict *arr, const struct odict_entry *e)
{
	// Array items are keyed by their place, which is the count so far: "0", then "1". The buffer
	// holds seven digits and the end.
	char key[8];
	(void)re_snprintf(key, sizeof(key), "%u",
			  (unsigned)odict_count(arr, false));
	return odict_copy_entry(arr, key, e);
}

int push_str(struct odict *arr, const char *s)
{
	char key[8];
	(void)re_snprintf(key, sizeof(key), "%u",
			  (unsigned)odict_count(arr, false));
	return odict_add_str(arr, key, s);
}

/* {"add", "update", "remove"} of one list, each only when not empty. */
int list_diff(struct odict **out, const struct odict *old,
	      const struct odict *now)
{
	struct odict *add = nullptr, *upd = nullptr, *rem = nullptr;
	int err = odict_alloc(out, 3);
	if (!err)
		err = odict_alloc(&add, 4);
	if (!err)
		err = odict_alloc(&upd, 4);
	if (!err)
		err = odict_alloc(&rem, 4);
	// An item with no id, or one that old does not have, counts as added. If old has a and b, and
	// now has a with another number and c, then add gets c, update gets the whole of a, and remove
	// gets only the id of b.
	for (struct le *le = now ? list_head(&now->lst) : nullptr; !err && le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		const struct odict_entry *o = entry_by_id(
			old, odict_get_str(odict_entry_container(e), "id"));
		if (!o)
			err = push(add, e);
		else if (!same_entry(o, e))
			err = push(upd, e);
	}
	for (struct le *le = old ? list_head(&old->lst) : nullptr; !err && le;
	     le = le->next) {
		const char *id = odict_get_str(
			odict_entry_container(odict_entry_of(le)), "id");
		if (id && !entry_by_id(now, id))
			err = push_str(rem, id);
	}
	if (!err && odict_count(add, false))
		err = odict_add_arr(*out, "add", add);
	if (!err && odict_count(upd, false))
		err = odict_add_arr(*out, "update", upd);
	if (!err && odict_count(rem, false))
		err = odict_add_arr(*out, "remove", rem);
	mem_deref(add);
	mem_deref(upd);
	mem_deref(rem);
	return err;
}

bool has_text(const struct odict *arr, const char *t)
{
	for (struct le *le = arr ? list_head(&arr->lst) : nullptr; le;
	     le = le->next) {
		const char *s = odict_entry_str(odict_entry_of(le));
		if (s && !strcmp(s, t))
			return true;
	}
	return false;
}

// Tags compare as whole strings, case included, so there is no update: old "vip" and now "VIP"
// give add "VIP" and remove "vip". A new order alone gives nothing.
int tags_diff(struct odict **out, const struct odict *old,
	      const struct odict *now)
{
	struct odict *add = nullptr, *rem = nullptr;
	int err = odict_alloc(out, 2);
	if (!err)
		err = odict_alloc(&add, 4);
	if (!err)
		err = odict_alloc(&rem, 4);
	for (struct le *le = now ? list_head(&now->lst) : nullptr; !err && le;
	     le = le->next) {
		const char *t = odict_entry_str(odict_entry_of(le));
		if (t && !has_text(old, t))
			err = push_str(add, t);
	}
	for (struct le *le = old ? list_head(&old->lst) : nullptr; !err && le;
	     le = le->next) {
		const char *t = odict_entry_str(odict_entry_of(le));
		if (t && !has_text(now, t))
			err = push_str(rem, t);
	}
	if (!err && odict_count(add, false))
		err = odict_add_arr(*out, "add", add);
	if (!err && odict_count(rem, false))
		err = odict_add_arr(*out, "remove", rem);
	mem_deref(add);
	mem_deref(rem);
	return err;
}

bool differs(const struct odict *a, const struct odict *b, const char *key)
{
	const struct odict_entry *ea = odict_lookup(a, key);
	const struct odict_entry *eb = odict_lookup(b, key);
	// A member that only one side has is a change; one missing from both is not, as both pointers
	// are then null.
	if (!ea || !eb)
		return ea != eb;
	return !same_entry(ea, eb);
}

int make_set(struct odict **out, const struct odict *old,
	     const struct odict *now)
{
	int err = odict_alloc(out, 16);
	for (const char *k : set_texts)
		if (!err && differs(old, now, k))
			err = odict_add_str(*out, k, odict_get_str(now, k));
	// An emptied display name or primary goes out as null, so that the patch tells it was cleared.
	if (!err && differs(old, now, "display_name"))
		err = add_text_or_null(*out, "display_name",
				       odict_get_str(now, "display_name"));
	// A missing favorite reads as false, so a record without one does not differ from a record
	// that says false.
	bool was = false, is = false;
	(void)odict_get_bool(old, "favorite", &was);
	(void)odict_get_bool(now, "favorite", &is);
	if (!err && was != is)
		err = odict_add_bool(*out, "favorite", is);
	static const char *const primaries[] = {"primary_phone",
						"primary_email"};
	for (const char *k : primaries)
		if (!err && differs(old, now, k))
			err = add_text_or_null(*out, k, odict_get_str(now, k));
	return err;
}

/* The patch change from old to now; an empty patch gives *out null. */
int make_patch(struct odict **out, const struct odict *old,
	       const struct odict *now)
{
	struct odict *p = nullptr;
	int err = odict_alloc(&p, 16);
	// The op, id and times are added below in any case, so this flag, not the count of p, tells
	// whether something changed.
	bool any = false;
	for (const char *k : list_members) {
		struct odict *d = nullptr;
		if (!err)
			err = list_diff(&d, odict_get_arr(old, k),
					odict_get_arr(now, k));
		if (!err && odict_count(d, false)) {
			err = odict_add_obj(p, k, d);
			any = true;
		}
		mem_deref(d);
	}
	struct odict *tags = nullptr, *set = nullptr;
	if (!err)
		err = tags_diff(&tags, odict_get_arr(old, "tags"),
				odict_get_arr(now, "tags"));
	if (!err && odict_count(tags, false)) {
		err = odict_add_obj(p, "tags", tags);
		any = true;
	}
	if (!err)
		err = make_set(&set, old, now);
	if (!err && odict_count(set, false)) {
		err = odict_add_obj(p, "set", set);
		any = true;
	}
	mem_deref(tags);
	mem_deref(set);
	int64_t base = 0;
	(void)odict_get_i64(old, "seq", &base);
	if (!err)
		err = odict_add_str(p, "op", "patch");
	if (!err)
		err = odict_add_str(p, "id", odict_get_str(now, "id"));
	if (!err)
		err = odict_add_str(p, "book", odict_get_str(now, "book"));
	if (!err)
		err = odict_add_int(p, "base_seq", base);
	if (!err)
		err = odict_add_int(p, "edited_at", contacts_now_ms());
	// No difference is not an error: *out is null and err 0, and save_update then stores nothing.
	// Switching only favorite on leaves "set" with {"favorite": true} beside the op, id, book,
	// base_seq and edited_at.
	if (err || !any)
		p = (struct odict *)mem_deref(p);
	*out = p;
	return err;
}

int make_delete(struct odict **out, const struct odict *old)
{
	const char *book = odict_get_str(old, "book");
	int64_t base = 0;
	(void)odict_get_i64(old, "seq", &base);
	int err = odict_alloc(out, 8);
	if (!err)
		err = odict_add_str(*out, "op", "delete");
	if (!err)
		err = odict_add_str(*out, "id", odict_get_str(old, "id"));
	if (!err)
		err = odict_add_str(*out, "book", str_isset(book) ? book
								  : "personal");
	if (!err)
		err = odict_add_int(*out, "base_seq", base);
	if (!err)
		err = odict_add_int(*out, "edited_at", contacts_now_ms());
	return err;
}

/* Queues a change when the store has synced; always takes its refs. */
void queue_if_synced(struct odict *change, struct odict *local)
{
	// Before the first sync no change is kept, as that sync makes one for every contact of the
	// user's own books. change is used up either way, while local gets a further reference, so the
	// caller still holds the one it hands to contacts_put.
	if (contacts_st.synced) {
		(void)contacts_queue_add(change,
					 local ? (struct odict *)mem_ref(local)
					       : nullptr);
		return;
	}
	mem_deref(change);
}

int cmd_list(const struct odict *args, struct re_printf *pf,
	     const char **error)
{
	return contacts_list_print(pf, true);
}

int reply_id(struct odict **data, const char *id)
{
	int err = odict_alloc(data, 1);
	if (!err)
		err = odict_add_str(*data, "id", id);
	return err;
}

int save_update(const struct odict *given, struct odict *old,
		struct odict **data, const char **error)
{
	// The check for a writable book goes by the stored record, not by a book named in the edit.
	const char *book = odict_get_str(old, "book");
	if (!str_isset(book))
		book = "personal";
	if (!contacts_book_writable(book)) {
		*error = "read_only";
		return EPERM;
	}
	const std::string id = odict_get_str(old, "id");
	struct odict *now = nullptr, *patch = nullptr;
	int err = contacts_normalise(&now, given, id.c_str(), book, old);
	if (err == EINVAL)
		*error = "invalid";
	if (!err)
		err = make_patch(&patch, old, now);
	int kept = 0;
	// Without a patch nothing is put, queued or written, yet the id is answered as for any other
	// save.
	if (!err && patch) {
		struct contacts_undo u;
		u.replaced = (struct odict *)mem_ref(old);
		// The queue takes its own reference to now first; contacts_put then takes this function's,
		// and now is cleared so that the mem_deref below does not drop it again.
		queue_if_synced(patch, now);
		contacts_put(now);
		now = nullptr;
		kept = contacts_keep_or_undo(u, error);
		// The edit was undone, so no id is answered.
		if (kept == EFBIG)
			return kept;
	}
	mem_deref(now);
	if (!err)
		err = reply_id(data, id.c_str());
	return err ? err : store_kept(kept, error);
}

int cmd_save(const struct odict *args, struct odict **data,
	     const char **error)
{
	const struct odict *given = odict_get_obj(args, "contact");
	if (!given) {
		*error = "invalid";
		return EINVAL;
	}
	// An id means an edit of a stored contact, and an unknown one is refused rather than created.
	const char *id = odict_get_str(given, "id");
	if (str_isset(id)) {
		struct odict *old = contacts_find(id);
		if (!old) {
			*error = "not_found";
			return ENOENT;
		}
		const int err = save_update(given, old, data, error);
		mem_deref(old);
		return err;
	}
	const char *book = odict_get_str(given, "book");
	if (!str_isset(book))
		book = "personal";
	if (!contacts_book_writable(book)) {
		*error = "read_only";
		return EPERM;
	}
	// Two characters of prefix, 16 of id and the end make 19 bytes.
	char new_id[CONTACT_ID_NEW + 3];
	contacts_new_id(new_id, sizeof(new_id), "c_", CONTACT_ID_NEW);
	struct odict *now = nullptr, *change = nullptr;
	int err = contacts_normalise(&now, given, new_id, book, nullptr);
	if (err) {
		*error = "invalid";
		return err;
	}
	struct contacts_undo u;
	u.added.push_back(new_id);
	if (contacts_st.synced && !contacts_create_change(&change, now, false))
		queue_if_synced(change, now);
	contacts_put(now);
	const int kept = contacts_keep_or_undo(u, error);
	if (kept == EFBIG)
		return kept;
	err = reply_id(data, new_id);
	return err ? err : store_kept(kept, error);
}

int cmd_delete(const struct odict *args, struct odict **data,
	       const char **error)
{
	struct odict *old = contacts_find(odict_get_str(args, "contact_id"));
	if (!old) {
		*error = "not_found";
		return ENOENT;
	}
	if (!contacts_book_writable(odict_get_str(old, "book"))) {
		mem_deref(old);
		*error = "read_only";
		return EPERM;
	}
	/* A delete's change may weigh more than the contact it takes
	 * away: its room is judged first. */
	struct odict *change = nullptr;
	struct contacts_weight w = {};
	// Asks room for one more change and no more contacts, with the old contact still counted among
	// the stored ones. Before the first sync there is no change, and so nothing to judge.
	if (contacts_st.synced && !make_delete(&change, old) &&
	    (contacts_change_weight(&w, change, nullptr) ||
	     contacts_room_for(w, 0, 1))) {
		mem_deref(change);
		mem_deref(old);
		*error = "too_large";
		return EFBIG;
	}
	struct contacts_undo u;
	// The undo takes over the reference to old, which is why it is not dropped on the way out. The
	// place must be read before contacts_remove, when the contact still has one.
	u.removed = old;
	u.removed_at = contacts_place(odict_get_str(old, "id"));
	if (change)
		queue_if_synced(change, nullptr);
	contacts_remove(odict_get_str(old, "id"));
	const int kept = contacts_keep_or_undo(u, error);
	return kept == EFBIG ? kept : store_kept(kept, error);
}

int cmd_sync(const struct odict *args, struct odict **data,
	     const char **error)
{
	if (!contacts_enabled()) {
		*error = "not_synced";
		return ENOTSUP;
	}
	// Returning 0 means only that a sync was asked for; a failure of it shows later in the list's
	// "error".
	contacts_sync_asked();
	return 0;
}

/* The overlay of a watch merged into the index and its change queued
 * (taken over), kept or undone whole as any edit. */
int watch_kept(const struct odict *ov, struct odict *change,
	       const char **error)
{
	struct contacts_undo u;
	const char *phone = odict_get_str(ov, "phone_id");
	u.overlaid = true;
	u.ov_scope = odict_get_str(ov, "scope");
	u.ov_contact = odict_get_str(ov, "contact_id");
	// No phone means the overlay of the whole contact, which the look-up also accepts as an empty
	// id; a std::string must not be built from null.
	u.ov_phone = phone ? phone : "";
	// Held by a reference of its own, because the pointer found is valid only until
	// contacts_overlay_apply changes the index.
	u.ov_was = (struct odict *)mem_ref((void *)contacts_overlay_find(
		u.ov_scope.c_str(), u.ov_contact.c_str(), phone));
	// Queued before the index is touched, so that a refused change leaves no overlay to undo.
	// change is used up even then.
	const int err = contacts_queue_add(change, nullptr);
	if (err)
		return err;
	contacts_overlay_apply(ov);
	const int kept = contacts_keep_or_undo(u, error);
	return kept == EFBIG ? kept : store_kept(kept, error);
}

int cmd_watch(const struct odict *args, struct odict **data,
	      const char **error)
{
	struct odict *c = contacts_find(odict_get_str(args, "contact_id"));
	const struct odict_entry *pe = odict_lookup(args, "phone_id");
	const char *phone = odict_get_str(args, "phone_id");
	// A phone_id left out stands for the whole contact, but one that is there without text is
	// refused rather than read that way.
	if (!c || (pe && !str_isset(phone))) {
		mem_deref(c);
		*error = "not_found";
		return ENOENT;
	}
	bool watch = true;
	(void)odict_get_bool(args, "watch", &watch);
	// The book is only copied into the overlay. Unlike a save or delete, a watch does not ask for
	// a writable book, as it leaves the contact's record alone.
	const char *book = odict_get_str(c, "book");
	struct odict *change = nullptr, *ov = nullptr, *attrs = nullptr;
	int err = odict_alloc(&change, 4);
	if (!err)
		err = odict_alloc(&ov, 8);
	if (!err)
		err = odict_alloc(&attrs, 1);
	if (!err)
		err = watch ? odict_add_int(attrs, "bw", 1)
			    : odict_add_null(attrs, "bw");
	if (!err)
		err = odict_add_str(ov, "scope", "user");
	if (!err)
		err = odict_add_str(ov, "book", str_isset(book) ? book
								: "personal");
	if (!err)
		err = odict_add_str(ov, "contact_id", odict_get_str(c, "id"));
	if (!err)
		err = add_text_or_null(ov, "phone_id", phone);
	if (!err)
		err = odict_add_obj(ov, "attrs", attrs);
	if (!err)
		err = odict_add_str(change, "op", "overlay");
	if (!err)
		err = odict_add_int(change, "edited_at", contacts_now_ms());
	if (!err)
		err = odict_add_obj(change, "overlay", ov);
	/* Its room is judged first: the overlay it merges into is kept
	 * apart from the queue. */
	struct contacts_weight w = {}, merged = {};
	if (!err)
		err = contacts_change_weight(&w, change, nullptr);
	if (!err)
		err = contacts_change_weight(&merged, ov, nullptr);
	if (!err) {
		// The overlay counts twice, inside the change and on its own: a change of 200 bytes around
		// an overlay of 120 asks room for 320.
		contacts_weight_add(w, merged);
		if (contacts_room_for(w, 0, 1)) {
			*error = "too_large";
			err = EFBIG;
		}
	}
	if (!err)
		err = watch_kept(ov, change, error);
	change = nullptr;
	mem_deref(change);
	mem_deref(ov);
	mem_deref(attrs);
	mem_deref(c);
	return err;
}

} // namespace

int contacts_create_change(struct odict **out, const struct odict *contact,
			   bool import)
{
	int err = odict_alloc(out, 4);
	if (!err)
		err = odict_add_str(*out, "op", "create");
	if (!err)
		err = odict_add_int(*out, "edited_at", contacts_now_ms());
	if (!err)
		err = odict_add_obj(*out, "contact", contact);
	if (!err && import)
		err = odict_add_bool(*out, "import", true);
	// A half-made change is never handed out: on an error *out is null.
	if (err)
		*out = (struct odict *)mem_deref(*out);
	return err;
}

namespace {

/* An edit, handled once the file of an import being written landed. */
template <svi_cmd_h *h>
int after_import(const struct odict *args, struct odict **data,
		 const char **error)
{
	// What is held is h itself, so a waiting edit later runs without passing here again. A
	// non-zero result (EINPROGRESS or ENOMEM) means h is not called now. h is a template argument
	// because the table takes plain function pointers, with no place for a further argument.
	const int held = contacts_import_hold(args, h);
	return held ? held : h(args, data, error);
}

} // namespace

// Save, delete and watch are wrapped to wait while an import's file is written, so that the store
// stays as the import left it. Imports wait for each other on their own, and the list only reads.
// contacts.list uses the third slot, whose handler prints its answer instead of filling a
// dictionary.
const struct svi_cmd contacts_cmds[] = {
	{"contacts.list", nullptr, cmd_list},
	{"contacts.save", after_import<cmd_save>},
	{"contacts.delete", after_import<cmd_delete>},
	{"contacts.import", contacts_import},
	{"contacts.sync", cmd_sync},
	{"contacts.watch", after_import<cmd_watch>},
};
// The header declares the table without a size, so its users need this count.
const size_t contacts_cmds_count = ARRAY_SIZE(contacts_cmds);
