// The first sync's changes: every local contact goes up once, as an
// import. A year's store holds tens of thousands of them, each read back
// and printed as a change, so they are made a slice at a time across
// turns of the loop, beside the queue; only then, in one turn, are they
// queued. A contact that changes meanwhile makes them again from the
// start, so that each change holds the contact as it is.
#include "log.h"
#include "services/clock.h"
#include "services/contacts/contacts_int.h"

#include <cstring>
#include <vector>

namespace {

struct {
	contacts_first_sync_h *h;            /* while they are made */
	std::vector<struct contacts_change> made;
	struct contacts_weight weight;
	size_t next;                         /* the next contact's place */
	unsigned edits;                      /* the store's, when begun */
	unsigned turns;
	struct tmr tmr;
} fs;

void drop_made(void)
{
	for (struct contacts_change &c : fs.made)
		contacts_change_free(c);
	fs.made.clear();
	fs.made.shrink_to_fit();
	fs.weight = {};
}

void begin(void)
{
	drop_made();
	fs.next = 0;
	fs.edits = contacts_st.edits;
}

/* The change of the contact at the next place, when its book is the
 * user's own. */
void make_next(void)
{
	struct odict *c = contacts_record(
		contacts_st.contacts.items[fs.next++]);
	const char *book = c ? odict_get_str(c, "book") : nullptr;
	struct odict *change = nullptr;
	struct contacts_change made = {};
	if (c && (!book || !strcmp(book, "personal") ||
		  !strcmp(book, "device")) &&
	    !contacts_create_change(&change, c, true) &&
	    !contacts_change_make(&made, change, (struct odict *)mem_ref(c))) {
		try {
			fs.made.push_back(made);
			contacts_weight_add(fs.weight, made.weight);
		}
		catch (...) {
			contacts_change_free(made);
		}
	}
	mem_deref(c);
}

/* Every change made queued, when the file can hold them: true. */
bool queue_made(void)
{
	if (contacts_room_for(fs.weight, 0, fs.made.size()))
		return false;
	for (struct contacts_change &c : fs.made)
		contacts_queue_put(std::move(c));
	fs.made.clear();
	fs.weight = {};
	return true;
}

void step(void *arg)
{
	(void)arg;
	fs.turns++;
	if (contacts_st.edits != fs.edits)
		begin();
	const contacts_turn turn = contacts_turn_begin();
	const size_t n = contacts_st.contacts.items.size();
	bool first = true;
	while (fs.next < n && (first || !contacts_turn_over(turn))) {
		make_next();
		first = false;
	}
	if (fs.next < n) {
		svc_tmr_start(&fs.tmr, "contacts.first", 1, step, nullptr);
		return;
	}
	contacts_first_sync_h *h = fs.h;
	fs.h = nullptr;
	const size_t made = fs.made.size();
	const bool queued = queue_made();
	_debug("contacts: %zu changes of the first sync %s over %u turns\n",
	       made, queued ? "queued" : "not queued", fs.turns);
	drop_made();
	h(queued);
}

} // namespace

void contacts_first_sync_start(contacts_first_sync_h *h)
{
	contacts_first_sync_stop();
	fs.h = h;
	fs.turns = 0;
	begin();
	svc_tmr_start(&fs.tmr, "contacts.first", 1, step, nullptr);
}

bool contacts_first_sync_busy(void)
{
	return fs.h != nullptr;
}

void contacts_first_sync_stop(void)
{
	tmr_cancel(&fs.tmr);
	fs.h = nullptr;
	drop_made();
}
