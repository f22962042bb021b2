// The contacts client's parts as its files share them: the store of
// contacts, books, overlays and queued changes, the synchronisation with
// the service, and the normalisation of edited contacts. Core thread only.
#pragma once

#include "cmd.h"
#include "compat.h"
#include "corefeatures.h"
#include "store.h"

#include <chrono>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

enum {
	CONTACT_ID_MAX = 39,
	CONTACT_LIST_MAX = 16,
	CONTACTS_UPLOAD_MAX = 500,
};

/* A turn of the loop's share of long work (a page taken in, a list
 * printed): its first piece, then more while the turn has lasted less
 * than this, so that a core thread that others keep waiting does less
 * in each. */
constexpr std::chrono::microseconds CONTACTS_TURN_TIME(2000);
typedef std::chrono::steady_clock::time_point contacts_turn;
inline contacts_turn contacts_turn_begin(void)
{
	return std::chrono::steady_clock::now();
}
inline bool contacts_turn_over(contacts_turn began)
{
	return std::chrono::steady_clock::now() - began >= CONTACTS_TURN_TIME;
}

/* Bytes of one page of the service's contacts: above the request layer's
 * usual cap, since a page that a service does not split (100,000 contacts
 * make 11 MB) must still come down whole. */
constexpr size_t CONTACTS_REPLY_MAX = 32u << 20;

/* What a part of the state file holds, counted as a state file's bounds
 * count it (compat.h): values, objects and arrays, the most items in one
 * of them, and bytes. */
struct contacts_weight {
	size_t values;
	size_t containers;
	size_t items;
	size_t bytes;
};
void contacts_weight_add(struct contacts_weight &to,
			 const struct contacts_weight &w);
void contacts_weight_sub(struct contacts_weight &from,
			 const struct contacts_weight &w);
/* The weight of a JSON text as it is written. */
struct contacts_weight contacts_weight_of(const char *text, size_t len);

/* One queued change and, for a create or patch, the contact as saved;
 * with its entry in the file as printed (text) and the weight of it. */
struct contacts_change {
	struct odict *change;
	struct odict *local;
	char *text;
	struct contacts_weight weight;
};

/* A stored contact: its record as compact JSON text, read back when a
 * command needs it (a year's thousands of records weigh several times
 * their text as dictionaries), and what the lists and look-ups read of
 * it without reading it back. */
struct contacts_entry {
	char *json;                                  /* owned (a reference) */
	char *name;                                  /* its display name, owned */
	std::string first_number;                    /* of its first phone */
	bool favorite;
	std::vector<std::string> number_keys;        /* of its phones */
	struct contacts_weight weight = {};          /* of json */
};

/* The contacts in insertion order, with their index by id and their
 * weight in all. */
struct contacts_list {
	std::vector<struct contacts_entry> items;
	std::unordered_map<std::string, size_t> by_id;
	struct contacts_weight weight = {};
};

struct contacts_store {
	struct contacts_list contacts;
	struct odict *books;                         /* array, or null */
	/* Index order; each with its key (scope, contact and phone id);
	 * null in the place of one taken out. */
	std::vector<std::pair<std::string, struct odict *>> overlays;
	struct odict *placements;
	struct odict *capabilities;
	/* Uploads drop their changes from the front. */
	std::deque<struct contacts_change> queue;
	struct contacts_weight queue_weight;
	uint64_t queue_sent;                         /* dropped so, ever */
	uint64_t seq;
	bool synced;
	unsigned drops;                              /* of all its contents */
	unsigned edits;                              /* of its contacts */
};

extern struct contacts_store contacts_st;

/* Store (store.cpp); contacts_find is the core's (corefeatures.h). */
bool contacts_exists(const char *id);
/* The record of a stored contact, read back as contacts_find does. */
struct odict *contacts_record(const struct contacts_entry &e);
/* Calls h with the record of each stored contact, in order; h leaves the
 * store as it is, and takes a ref of what it keeps. */
template <typename F>
void contacts_each(F h)
{
	for (const struct contacts_entry &e : contacts_st.contacts.items) {
		struct odict *c = contacts_record(e);
		if (c)
			h((const struct odict *)c);
		mem_deref(c);
	}
}
/* Calls h with each object of the array member key of o. */
template <typename F>
void contacts_each_object(const struct odict *o, const char *key, F h)
{
	const struct odict *arr = odict_get_arr(o, key);
	for (struct le *le = arr ? list_head(&arr->lst) : nullptr; le;
	     le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (odict_entry_type(e) == ODICT_OBJECT)
			h(odict_entry_container(e));
	}
}
/* The entry of contact (its id, non-empty, is the entry's key). */
int  contacts_entry_make(struct contacts_entry &e, const struct odict *c);
void contacts_entry_free(struct contacts_entry &e);
/* The key of a contact id in an index. */
std::string contacts_key(const char *id);
/* Adds e under key to l, or replaces the one of that key in place (takes
 * e over). */
void contacts_list_put(struct contacts_list &l, const std::string &key,
		       struct contacts_entry &&e);
void contacts_list_remove(struct contacts_list &l, const char *id);
/* Takes the entry of id out of l but leaves its place empty, until
 * contacts_list_compact closes every empty place at once. */
void contacts_list_drop(struct contacts_list &l, const char *id);
void contacts_list_compact(struct contacts_list &l);
void contacts_list_clear(struct contacts_list &l);
/* A copy of src whose entries share their texts. */
int  contacts_list_copy(struct contacts_list &dst,
			const struct contacts_list &src);
/* l becomes the stored contacts (the old ones are freed). */
void contacts_adopt(struct contacts_list &&l);
/* Adds contact, or replaces the one of its id in place (takes a ref). */
void contacts_put(struct odict *contact);
/* contacts_put of a contact's entry made before (takes e over). */
void contacts_put_entry(const std::string &key, struct contacts_entry &&e);
void contacts_remove(const char *id);
/* The place of a contact in the list (its size when there is none). */
size_t contacts_place(const char *id);
/* Puts contact back at that place (takes a ref). */
void contacts_put_at(size_t at, struct odict *contact);
/* Drops the contacts added last, whose ids are given in the order they
 * were added. */
void contacts_cut(const std::vector<std::string> &added);
/* What tells two contacts apart on an import: the display name (case
 * folded as ASCII) and the first phone's number. */
std::string contacts_likeness(const char *name, const std::string &number);
/* Whether a stored contact is like one of that likeness. */
bool contacts_has_like(const std::string &likeness);
/* The weight of a change with its local copy in the file. */
int  contacts_change_weight(struct contacts_weight *w,
			    const struct odict *change,
			    const struct odict *local);
/* Queues a change (takes both refs); 0, or the error that kept it out
 * (its refs dropped). */
int  contacts_queue_add(struct odict *change, struct odict *local);
/* A change with its local copy (refs taken) made ready to queue: its
 * entry printed and weighed. */
int  contacts_change_make(struct contacts_change *c, struct odict *change,
			  struct odict *local);
void contacts_change_free(struct contacts_change &c);
/* Queues a change made ready (takes it over). */
void contacts_queue_put(struct contacts_change &&c);
/* Drops the first n queued changes. */
void contacts_queue_drop(size_t n);
/* Drops the changes queued after the first n. */
void contacts_queue_cut(size_t n);
/* Whether the state file could hold contacts (n of them, with their
 * weight) and a queue of n_queue changes of that weight, with the rest
 * the store holds (more: what else is to come in): 0, or EFBIG. */
int  contacts_room(const struct contacts_weight &contacts, size_t n,
		   const struct contacts_weight &queue, size_t n_queue,
		   const struct contacts_weight &more);
/* contacts_room with the stored contacts and queue, and more besides. */
int  contacts_room_for(const struct contacts_weight &more, size_t n_more,
		       size_t n_queue_more);
/* Merges one overlay into the index (see the rules in store.cpp). */
void contacts_overlay_apply(const struct odict *overlay);
/* Puts entry (a ref taken; null: none) in the index as the overlay of
 * scope, contact and phone id, as it was before an edit. */
void contacts_overlay_put(const char *scope, const char *contact_id,
			  const char *phone_id, struct odict *entry);
/* The indexed overlay of scope, contact and phone id (none or empty: the
 * whole contact's), or null; valid until the index changes. */
const struct odict *contacts_overlay_find(const char *scope,
					  const char *contact_id,
					  const char *phone_id);
void contacts_drop_all(void);
/* Drops every contact and overlay (a full list follows). */
void contacts_clear(void);
/* Writes the state file: 0 or the store's error (the store keeps
 * trying). */
int  contacts_save(void);
/* Writes the state file as it is now without holding the core thread
 * (printed across turns, written by the store's writer thread): 0 once
 * under way, then h is called once with the write's result, in a turn
 * of its own (ECANCELED when every contact was dropped meanwhile: then
 * nothing is written); else the error (h is not called). Nothing else
 * may write the file meanwhile: the edits and the sync wait for it. One
 * at a time: a start or stop drops the one under way (h is not called). */
int  contacts_save_then(store_written_h *h, void *arg);
void contacts_save_then_stop(void);
/* Writes the state file as it is now without holding the core thread
 * (printed across turns, written by the store's writer thread); a save
 * or close before then writes it at once. */
void contacts_save_later(void);
/* Writes at once what contacts_save_later still prints. */
void contacts_save_flush(void);
/* {"contacts", "books", "pending", "synced", "error"} as JSON text, with
 * "seq" when with_seq. */
int  contacts_list_print(struct re_printf *pf, bool with_seq);
/* Tells the interface ("contacts.changed", printed across turns when the
 * list is long: the list as it is now) and the line keys. */
void contacts_emit_changed(void);
/* Prints a contact's record with its display name, and a queued change
 * as the file holds it (local: null, or its local copy). */
int  contacts_named_print(struct re_printf *pf, const char *json,
			  const char *name);
int  contacts_change_print(struct re_printf *pf, const struct odict *change,
			   const struct odict *local);

/* A JSON text printed from pieces (printing.cpp): the texts and objects
 * it is made of, each a reference taken when the piece is added. */
struct contacts_piece {
	enum kind {
		TEXT,       /* a: text, printed as it is */
		RECORD,     /* a: a contact's record */
		NAMED,      /* a: a contact's record, b: its display name */
		CHANGE,     /* a: a queued change, b: its local copy or null */
		OBJECT,     /* a: an object or array */
	} kind;
	bool comma;         /* after the piece before it */
	void *a, *b;
};
/* The text once printed (null when err), or the error that stopped it. */
typedef void (contacts_printed_h)(struct mbuf *text, int err, void *arg);
struct contacts_printing {
	std::vector<struct contacts_piece> pieces;
	size_t at;
	struct mbuf *mb;                             /* while it prints */
	struct tmr tmr;
	const char *name;                            /* of its timer */
	contacts_printed_h *h;
	void *arg;
};
int  contacts_printing_add(struct contacts_printing &p,
			   enum contacts_piece::kind kind, bool comma,
			   const void *a, const void *b);
/* Room for n pieces in all. */
int  contacts_printing_reserve(struct contacts_printing &p, size_t n);
/* Adds a TEXT piece printed from fmt. */
int  contacts_printing_text(struct contacts_printing &p, const char *fmt, ...);
/* A re_printf handler that appends to the mbuf arg. */
int  contacts_mbuf_print(const char *p, size_t size, void *arg);
/* Prints every piece of a contacts_printing to pf at once. */
int  contacts_printing_print(struct re_printf *pf, void *printing);
/* Prints the pieces into a buffer of size_hint bytes at first, a slice
 * in this turn of the loop and the next in the turns after, then calls h
 * (at once when the text is short) and lets the pieces go. */
void contacts_printing_start(struct contacts_printing &p, size_t size_hint,
			     contacts_printed_h *h, void *arg);
bool contacts_printing_busy(const struct contacts_printing &p);
/* Drops the pieces, and what was printed of them; h is not called. */
void contacts_printing_stop(struct contacts_printing &p);
/* The event and a sync soon, after an edit that was written. */
void contacts_tell(void);

/* What an edit changed (keep.cpp), so that it can be undone whole. */
struct contacts_undo {
	size_t queued = contacts_st.queue.size();
	/* Those of them that went up meanwhile are no longer there. */
	uint64_t sent = contacts_st.queue_sent;
	unsigned drops = contacts_st.drops;  /* none undone after a drop */
	std::vector<std::string> added;      /* ids of new contacts */
	struct odict *replaced = nullptr;    /* the record an edit replaced */
	struct odict *removed = nullptr;     /* the record a delete removed, */
	size_t removed_at = 0;               /* from that place */
	/* The overlay an edit merged into (its scope, contact and phone
	 * id), and the one it replaced (a ref, or null: none). */
	bool overlaid = false;
	std::string ov_scope, ov_contact, ov_phone;
	struct odict *ov_was = nullptr;

	~contacts_undo();
};
/* After an edit: kept (the file written, the interface told: 0), or
 * undone whole when the state file could not hold it (EFBIG, *error
 * "too_large") or could not be written (the store's error). */
int  contacts_keep_or_undo(struct contacts_undo &u, const char **error);
/* contacts_keep_or_undo in two steps, for an edit whose file is written
 * off the core thread: whether the file could hold it (0, or EFBIG with
 * *error "too_large", the edit undone); then, once its write came out as
 * err, kept and told, or undone with the file as it was written again
 * (nothing of that when every contact was dropped meanwhile). */
int  contacts_keep_room(struct contacts_undo &u, const char **error);
/* Whether the file could hold the contacts as they are with n contacts
 * more of that weight and n_changes changes queued of theirs, and the
 * first sync's changes when it is still to come (0), or not (EFBIG). */
int  contacts_room_to_add(const struct contacts_weight &contacts, size_t n,
			 const struct contacts_weight &changes, size_t n_changes);
void contacts_kept(struct contacts_undo &u, int err);

/* The user's import (import.cpp): the contacts are normalised a slice at
 * a time across turns of the loop, then added once the first sync's
 * changes are queued (a request of the sync in flight is not waited
 * for), and their file written off the core thread; answered
 * once it landed (EINPROGRESS). One import at a time: those that come
 * meanwhile wait their turn. */
int  contacts_import(const struct odict *args, struct odict **data,
		     const char **error);
/* Whether an import's file is being written: the store stays as the
 * import left it until then. */
bool contacts_import_writing(void);
/* An edit (args, handled by h) that comes while an import's file is
 * written waits for it, then is handled and answered (EINPROGRESS, a
 * ref of args taken; ENOMEM); 0: it is handled now. */
int  contacts_import_hold(const struct odict *args, svi_cmd_h *h);
/* Drops the import under way and those waiting, and the edits held,
 * unanswered. */
void contacts_import_stop(void);

/* A page of the service's contacts taken in (intake.cpp): fault null,
 * or its code word ("too_large": it holds more than a reply, or the
 * contacts' file, may; "bad_reply") with why in words; more: another page
 * follows. */
struct contacts_page {
	const char *fault;
	const char *why;
	bool more;
};
typedef void (contacts_page_h)(const struct contacts_page *page);
/* Takes the page's text in, a slice of it at a time across turns of the
 * loop (holds a reference to body meanwhile); h is called once it
 * replaced what the store holds (h tells the interface), or was refused
 * (the store then as it was). One page at a time: a new one, or stop, drops the one before
 * without calling its handler. */
int  contacts_intake_start(struct mbuf *body, contacts_page_h *h);
void contacts_intake_stop(void);

/* The first sync's changes (firstsync.cpp): one for every contact of
 * the user's own books, made a slice at a time across turns of the loop,
 * then queued in one turn; h is called once they are (true), or would be
 * more than the file may hold (false: none queued). One at a time: a
 * start or stop drops the one under way without calling its handler. */
typedef void (contacts_first_sync_h)(bool queued);
void contacts_first_sync_start(contacts_first_sync_h *h);
/* Whether the first sync's changes are being made. */
bool contacts_first_sync_busy(void);
void contacts_first_sync_stop(void);

/* Synchronisation (sync.cpp). */
bool contacts_enabled(void);
/* Why the last sync failed, until one goes through, as {"op" ("upload" or
 * "fetch"), "code" ("too_large", "unreachable", "refused", "bad_reply",
 * "stalled"), "status" (the HTTP status, when there was one)} into o under
 * key; nothing while no failure stands. */
int contacts_fault_add(struct odict *o, const char *key);
void contacts_sync_soon(uint64_t ms);
/* The user asked for a sync: also a fetch that was refused as too large
 * is asked for again. */
void contacts_sync_asked(void);
void contacts_sync_config(const struct odict *cfg);
void contacts_sync_forget(void);
void contacts_sync_close(void);

/* Normalisation (normalise.cpp). */
int  contacts_phone_normalise(char *out, size_t size, const char *number);
void contacts_display_name(char *out, size_t size, const struct odict *c);
int  contacts_normalise(struct odict **out, const struct odict *given,
			const char *id, const char *book,
			const struct odict *stored);
bool contacts_book_writable(const char *book);
/* A new id: prefix and n characters from a to z and 0 to 9. */
void contacts_new_id(char *out, size_t size, const char *prefix, size_t n);
int64_t contacts_now_ms(void);

/* Changes (edit.cpp). */
int contacts_create_change(struct odict **out, const struct odict *contact,
			   bool import);

/* Commands (edit.cpp). */
extern const struct svi_cmd contacts_cmds[];
extern const size_t contacts_cmds_count;
