// The contacts client's parts as its files share them: the store of
// contacts, books, overlays and queued changes, the synchronisation with
// the service, and the normalisation of edited contacts. Core thread only.
#pragma once

#include "cmd.h"
#include "compat.h"
#include "corefeatures.h"

#include <string>
#include <vector>

enum {
	CONTACT_ID_MAX = 39,
	CONTACT_LIST_MAX = 16,
	CONTACTS_UPLOAD_MAX = 500,
};

/* Bytes of one page of the service's contacts: above the request layer's
 * usual cap, since a page that a service does not split (100,000 contacts
 * make 11 MB) must still come down whole. */
constexpr size_t CONTACTS_REPLY_MAX = 32u << 20;

/* One queued change and, for a create or patch, the contact as saved. */
struct contacts_change {
	struct odict *change;
	struct odict *local;
};

/* A stored contact: its record as compact JSON text, read back when a
 * command needs it (a year's thousands of records weigh several times
 * their text as dictionaries), and what the lists and look-ups read of
 * it without reading it back. */
struct contacts_entry {
	char *json;                                  /* owned */
	char *name;                                  /* its display name, owned */
	bool favorite;
	std::vector<std::string> number_keys;        /* of its phones */
};

struct contacts_store {
	std::vector<struct contacts_entry> contacts; /* insertion order */
	struct odict *books;                         /* array, or null */
	/* Index order; each with its key (scope, contact and phone id). */
	std::vector<std::pair<std::string, struct odict *>> overlays;
	struct odict *placements;
	struct odict *capabilities;
	std::vector<struct contacts_change> queue;
	uint64_t seq;
	bool synced;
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
	for (const struct contacts_entry &e : contacts_st.contacts) {
		struct odict *c = contacts_record(e);
		if (c)
			h((const struct odict *)c);
		mem_deref(c);
	}
}
/* Adds contact, or replaces the one of its id in place (takes a ref). */
void contacts_put(struct odict *contact);
void contacts_remove(const char *id);
void contacts_queue_add(struct odict *change, struct odict *local);
/* Merges one overlay into the index (see the rules in store.cpp). */
void contacts_overlay_apply(const struct odict *overlay);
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
/* {"contacts", "books", "pending", "synced", "error"} as JSON text, with
 * "seq" when with_seq. */
int  contacts_list_print(struct re_printf *pf, bool with_seq);
/* Tells the interface ("contacts.changed") and the line keys. */
void contacts_emit_changed(void);
/* After an edit: file, event, and a sync soon; the file's result as
 * contacts_save. */
int  contacts_changed(void);

/* Synchronisation (sync.cpp). */
bool contacts_enabled(void);
/* Why the last sync failed, until one goes through, as {"op" ("upload" or
 * "fetch"), "code" ("too_large", "unreachable", "refused", "bad_reply",
 * "stalled"), "status" (the HTTP status, when there was one)} into o under
 * key; nothing while no failure stands. */
int contacts_fault_add(struct odict *o, const char *key);
void contacts_sync_soon(uint64_t ms);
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
