// The user's import of contacts. A file may hold tens of thousands of
// them, and the core thread that takes them in also answers commands and
// calls: each is normalised, weighed and looked up among the stored ones
// (by its likeness, in a table) a slice at a time across turns of the
// loop, as a page of the service's contacts is; only then, in one turn,
// are they added, and kept when their file takes them. Until then the
// store is as it was.
#include "cmd.h"
#include "log.h"
#include "services/clock.h"
#include "services/contacts/contacts_int.h"
#include "store.h"

#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

enum {
	CONTACT_ID_NEW = 16,
};

/* One contact of the import, read: its entry and, once the store has
 * synced, its change. */
struct staged {
	std::string key;
	struct contacts_entry entry;
	struct contacts_change change;
};

struct {
	struct odict *cmd;                   /* the import under way, or null */
	struct le *next;                     /* its next item */
	std::vector<struct staged> staged;
	std::unordered_set<std::string> likes; /* of those staged */
	unsigned turns;
	std::deque<struct odict *> waiting;  /* imports that come after */
	struct tmr tmr;
} im;

void step(void *arg);

void drop_staged(void)
{
	for (struct staged &s : im.staged) {
		contacts_entry_free(s.entry);
		contacts_change_free(s.change);
	}
	im.staged.clear();
	im.staged.shrink_to_fit();
	im.likes.clear();
}

void end_import(void)
{
	tmr_cancel(&im.tmr);
	drop_staged();
	im.cmd = (struct odict *)mem_deref(im.cmd);
	im.next = nullptr;
}

/* One item read: staged, unless it isn't a contact or is like one
 * stored or staged. */
void read_item(const struct odict_entry *item)
{
	if (odict_entry_type(item) != ODICT_OBJECT)
		return;
	char id[CONTACT_ID_NEW + 3];
	contacts_new_id(id, sizeof(id), "c_", CONTACT_ID_NEW);
	struct odict *c = nullptr;
	if (contacts_normalise(&c, odict_entry_container(item), id, "personal",
			       nullptr))
		return;
	struct staged s = {contacts_key(id), {}, {}};
	int err = contacts_entry_make(s.entry, c);
	const std::string like = err ? std::string()
		: contacts_likeness(s.entry.name, s.entry.first_number);
	if (!err && (contacts_has_like(like) || !im.likes.insert(like).second))
		err = EEXIST;
	struct odict *change = nullptr;
	if (!err && contacts_st.synced &&
	    !contacts_create_change(&change, c, true))
		err = contacts_change_make(&s.change, change,
					   (struct odict *)mem_ref(c));
	mem_deref(c);
	if (err) {
		contacts_entry_free(s.entry);
		return;
	}
	try {
		im.staged.push_back(std::move(s));
	}
	catch (...) {
		contacts_entry_free(s.entry);
		contacts_change_free(s.change);
	}
}

/* Reads items until the turn's share of time is spent; true once all
 * are read. */
bool read_slice(void)
{
	const contacts_turn turn = contacts_turn_begin();
	bool first = true;
	while (im.next && (first || !contacts_turn_over(turn))) {
		read_item(odict_entry_of(im.next));
		im.next = im.next->next;
		first = false;
	}
	return !im.next;
}

/* A staged contact whose change the store's state now asks for, or no
 * longer does (a first sync or a forget came meanwhile). */
void settle_change(struct staged &s)
{
	if (!contacts_st.synced) {
		contacts_change_free(s.change);
		return;
	}
	if (s.change.change)
		return;
	struct odict *c = contacts_record(s.entry), *change = nullptr;
	if (c && !contacts_create_change(&change, c, true))
		(void)contacts_change_make(&s.change, change,
					   (struct odict *)mem_ref(c));
	mem_deref(c);
}

/* The staged contacts are added (but those the store took something like
 * meanwhile) and kept, or undone whole; the answer's error, *added and
 * *error as a command's. */
int add_staged(int64_t *added, const char **error)
{
	struct contacts_undo u;
	*added = 0;
	try {
		u.added.reserve(im.staged.size());
	}
	catch (...) {
		return ENOMEM;
	}
	for (struct staged &s : im.staged) {
		if (contacts_has_like(contacts_likeness(s.entry.name,
							s.entry.first_number)))
			continue;
		settle_change(s);
		u.added.push_back(s.key);
		contacts_put_entry(s.key, std::move(s.entry));
		s.entry = {};
		if (s.change.change)
			contacts_queue_put(std::move(s.change));
		(*added)++;
	}
	drop_staged();
	if (!*added)
		return 0;
	const int kept = contacts_keep_or_undo(u, error);
	if (kept)
		*added = 0;
	return kept == EFBIG ? kept : store_kept(kept, error);
}

/* The answer of the import once its contacts are read. */
int finish(struct odict **data, const char **error)
{
	int64_t added = 0;
	int err = add_staged(&added, error);
	_debug("contacts: %lld imported over %u turns\n", (long long)added,
	       im.turns);
	if (!err)
		err = odict_alloc(data, 1);
	if (!err)
		err = odict_add_int(*data, "imported", added);
	return err;
}

/* Starts the import of cmd (a ref is taken): EINVAL for one without a
 * list. */
int begin(const struct odict *cmd, const char **error)
{
	const struct odict *list = odict_get_arr(cmd, "contacts");
	if (!list) {
		*error = "invalid";
		return EINVAL;
	}
	im.cmd = (struct odict *)mem_ref((void *)cmd);
	im.next = list_head(&list->lst);
	im.turns = 0;
	return 0;
}

/* The next slice in the next turn: a timer due at once would run again
 * before the loop looks at its sockets and commands. */
void next_turn(void)
{
	svc_tmr_start(&im.tmr, "contacts.import", 1, step, nullptr);
}

/* The imports that wait, each begun and answered in its turn. */
void next_import(void)
{
	while (!im.cmd && !im.waiting.empty()) {
		struct odict *cmd = im.waiting.front();
		im.waiting.pop_front();
		const char *error = nullptr;
		const int err = begin(cmd, &error);
		if (err)
			core_result(svi_cmd_id(cmd), err, error, nullptr);
		mem_deref(cmd);
	}
	if (im.cmd)
		next_turn();
}

void step(void *arg)
{
	(void)arg;
	im.turns++;
	if (!read_slice()) {
		next_turn();
		return;
	}
	struct odict *data = nullptr;
	const char *error = nullptr;
	const int err = finish(&data, &error);
	core_result(svi_cmd_id(im.cmd), err, error, err ? nullptr : data);
	mem_deref(data);
	end_import();
	next_import();
}

} // namespace

int contacts_import(const struct odict *args, struct odict **data,
		    const char **error)
{
	if (im.cmd) {
		try {
			im.waiting.push_back((struct odict *)mem_ref(
				(void *)args));
		}
		catch (...) {
			mem_deref((void *)args);
			return ENOMEM;
		}
		return EINPROGRESS;
	}
	int err = begin(args, error);
	if (err)
		return err;
	im.turns = 1;
	if (!read_slice()) {
		next_turn();
		return EINPROGRESS;
	}
	err = finish(data, error);
	end_import();
	return err;
}

void contacts_import_stop(void)
{
	end_import();
	for (struct odict *cmd : im.waiting)
		mem_deref(cmd);
	im.waiting.clear();
}
