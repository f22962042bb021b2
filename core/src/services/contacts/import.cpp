// The user's import of contacts. A file may hold tens of thousands of
// them, and the core thread that takes them in also answers commands and
// calls: each is normalised, weighed and looked up among the stored ones
// (by its likeness, in a table) a slice at a time across turns of the
// loop, as a page of the service's contacts is; then they are added, a
// slice at a time, and their file written by the store's writer thread;
// the import is answered once it landed, or undone whole when it could
// not be written. Until then the store is as it was; while they are
// added and the file is written, the edits that come wait for it, as the
// sync's next request does, so that what an import undoes is only its
// own. A request of the sync already in flight is not waited for: the
// service's answer to it only changes what the import did not. The room
// the file has is judged as the contacts are read: an import it could
// not hold is refused before any is added, and what it read is let go a
// slice at a time, its memory given back to the system.
#include "cmd.h"
#include "heaptrim.h"
#include "log.h"
#include "services/clock.h"
#include "services/contacts/contacts_int.h"
#include "store.h"

#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

enum {
	CONTACT_ID_NEW = 16,
	SYNC_WAIT_MS = 20,   /* between looks at the first sync's changes */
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
	/* Its next item; those before it are let go once read. */
	struct le *next;
	size_t read;
	std::vector<struct staged> staged;
	std::unordered_set<std::string> likes; /* of those staged */
	/* What the staged contacts and their changes weigh. */
	struct contacts_weight weight;
	size_t changes;
	/* Refused: what it holds is let go before the next import. */
	bool releasing;
	unsigned turns;
	/* What its contacts changed while they are added and their file
	 * is written; the next staged one to add, and how many were. */
	std::unique_ptr<struct contacts_undo> writing;
	size_t at;
	int64_t added;
	std::deque<struct odict *> waiting;  /* imports that come after */
	/* Edits that came while the file was written, with their
	 * handlers, in order. */
	std::deque<std::pair<struct odict *, svi_cmd_h *>> held;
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
	im.weight = {};
	im.changes = 0;
}

void end_import(void)
{
	tmr_cancel(&im.tmr);
	drop_staged();
	if (im.writing)
		contacts_save_then_stop();
	im.writing.reset();
	im.cmd = (struct odict *)mem_deref(im.cmd);
	im.next = nullptr;
	im.releasing = false;
	heap_trim();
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
	const struct contacts_weight entry_weight = s.entry.weight;
	const struct contacts_weight change_weight = s.change.weight;
	const bool changed = s.change.change != nullptr;
	try {
		im.staged.push_back(std::move(s));
	}
	catch (...) {
		contacts_entry_free(s.entry);
		contacts_change_free(s.change);
		return;
	}
	contacts_weight_add(im.weight, entry_weight);
	if (changed) {
		contacts_weight_add(im.weight, change_weight);
		im.changes++;
	}
}

/* The next item, taken out of the import's list: what it held is let go
 * as it is read. */
const struct odict_entry *take_next(void)
{
	struct le *le = im.next;
	im.next = le->next;
	return odict_entry_of(le);
}

/* Reads items until the turn's share of time is spent (0; EAGAIN while
 * items are left), or until the contacts' file could not hold the
 * contacts read with those stored (EFBIG). */
int read_slice(void)
{
	const contacts_turn turn = contacts_turn_begin();
	bool first = true;
	while (im.next && (first || !contacts_turn_over(turn))) {
		const struct odict_entry *item = take_next();
		read_item(item);
		mem_deref((void *)item);
		im.read++;
		first = false;
	}
	if (contacts_room_to_add(im.weight, im.staged.size(), {}, im.changes))
		return EFBIG;
	return im.next ? EAGAIN : 0;
}

/* Lets go of what the refused import holds until the turn's share of
 * time is spent; true once all is. The memory is given back once, as the
 * import ends: a trim walks every free block of the heap, so that one
 * after each slice cost each turn as much as the last. */
bool release_slice(void)
{
	const contacts_turn turn = contacts_turn_begin();
	bool first = true;
	while ((!im.staged.empty() || im.next) &&
	       (first || !contacts_turn_over(turn))) {
		first = false;
		if (im.next) {
			mem_deref((void *)take_next());
			continue;
		}
		contacts_entry_free(im.staged.back().entry);
		contacts_change_free(im.staged.back().change);
		im.staged.pop_back();
	}
	return im.staged.empty() && !im.next;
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

/* Adds staged contacts until the turn's share of time is spent (but
 * those the store took something like meanwhile), what they change kept
 * in the undo; true once all are added. */
bool add_slice(void)
{
	struct contacts_undo &u = *im.writing;
	const contacts_turn turn = contacts_turn_begin();
	bool first = true;
	while (im.at < im.staged.size() && (first || !contacts_turn_over(turn))) {
		struct staged &s = im.staged[im.at++];
		first = false;
		if (contacts_has_like(contacts_likeness(s.entry.name,
							s.entry.first_number)))
			continue;
		settle_change(s);
		u.added.push_back(s.key);
		contacts_put_entry(s.key, std::move(s.entry));
		s.entry = {};
		if (s.change.change)
			contacts_queue_put(std::move(s.change));
		im.added++;
	}
	return im.at == im.staged.size();
}

/* Answers the import under way: err with error, or what it added. */
void answer(int err, const char *error)
{
	_debug("contacts: %lld imported over %u turns\n",
	       (long long)(err ? 0 : im.added), im.turns);
	struct odict *data = nullptr;
	if (!err)
		err = odict_alloc(&data, 1);
	if (!err)
		err = odict_add_int(data, "imported", im.added);
	core_result(svi_cmd_id(im.cmd), err, error, err ? nullptr : data);
	mem_deref(data);
}

void next_import(void);

/* The edits that waited for the file, each answered in its turn. */
void run_held(void)
{
	while (!im.held.empty()) {
		const auto h = im.held.front();
		im.held.pop_front();
		struct odict *data = nullptr;
		const char *error = nullptr;
		const int err = h.second(h.first, &data, &error);
		core_result(svi_cmd_id(h.first), err, error,
			    err ? nullptr : data);
		mem_deref(data);
		mem_deref(h.first);
	}
}

/* The import's file came out as err: its contacts kept, or undone. */
void written(int err, void *arg)
{
	(void)arg;
	if (!im.writing)
		return;
	contacts_kept(*im.writing, err);
	const char *error = nullptr;
	err = store_kept(err, &error);
	answer(err, error);
	end_import();
	run_held();
	next_import();
}

/* The import answered now, with err (and error) or what it added; the
 * next one begun. */
void answer_now(int err, const char *error)
{
	if (err)
		im.added = 0;
	answer(err, error);
	end_import();
	next_import();
}

/* The contacts added, their file is written off the core thread: the
 * import is answered once it landed. */
void write_added(void)
{
	drop_staged();
	const char *error = nullptr;
	int err = im.added ? contacts_keep_room(*im.writing, &error) : 0;
	if (err || !im.added) {
		answer_now(err, error);
		return;
	}
	_debug("contacts: %lld imported, their file being written\n",
	       (long long)im.added);
	err = contacts_save_then(written, nullptr);
	if (!err)
		return;
	contacts_kept(*im.writing, err);
	err = store_kept(err, &error);
	answer_now(err, error);
}

/* The staged contacts' adding begun (edits and syncs now wait for the
 * import): false when there is no room for what it keeps. */
bool begin_adding(void)
{
	try {
		im.writing = std::make_unique<struct contacts_undo>();
		im.writing->added.reserve(im.staged.size());
	}
	catch (...) {
		im.writing.reset();
		return false;
	}
	im.at = 0;
	im.added = 0;
	return true;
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
	im.read = 0;
	im.turns = 0;
	im.releasing = false;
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
	if (im.releasing) {
		if (!release_slice()) {
			next_turn();
			return;
		}
		end_import();
		next_import();
		return;
	}
	if (!im.writing) {
		const int err = read_slice();
		if (err == EFBIG) {
			/* Refused before any is added; what it read is let go
			 * in the turns that follow, before the next import. */
			_debug("contacts: an import refused after %zu of its "
			       "contacts were read: their file could not hold "
			       "them\n", im.read);
			im.added = 0;
			answer(err, "too_large");
			im.releasing = true;
			next_turn();
			return;
		}
		if (err) {
			next_turn();
			return;
		}
	}
	/* The first sync makes a change of every contact it finds: the
	 * import's come after, as changes of their own. */
	if (!im.writing && contacts_first_sync_busy()) {
		svc_tmr_start(&im.tmr, "contacts.import", SYNC_WAIT_MS, step,
			      nullptr);
		return;
	}
	if (!im.writing && !begin_adding()) {
		answer_now(ENOMEM, nullptr);
		return;
	}
	/* A store dropped meanwhile (the account gone) takes none. */
	if (im.writing->drops != contacts_st.drops) {
		const char *error = nullptr;
		const int err = store_kept(ECANCELED, &error);
		answer_now(err, error);
		return;
	}
	if (add_slice())
		write_added();
	else
		next_turn();
}

} // namespace

int contacts_import(const struct odict *args, struct odict **data,
		    const char **error)
{
	(void)data;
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
	const int err = begin(args, error);
	if (err)
		return err;
	next_turn();
	return EINPROGRESS;
}

bool contacts_import_writing(void)
{
	return im.writing != nullptr;
}

int contacts_import_hold(const struct odict *args, svi_cmd_h *h)
{
	if (!im.writing)
		return 0;
	try {
		im.held.emplace_back((struct odict *)mem_ref((void *)args), h);
	}
	catch (...) {
		mem_deref((void *)args);
		return ENOMEM;
	}
	return EINPROGRESS;
}

void contacts_import_stop(void)
{
	end_import();
	for (struct odict *cmd : im.waiting)
		mem_deref(cmd);
	im.waiting.clear();
	for (const auto &h : im.held)
		mem_deref(h.first);
	im.held.clear();
}
