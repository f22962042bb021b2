// Whether an edit is kept: a change that the contacts' file could not
// hold, or that could not be written, is undone whole, so that the list
// is always what the file keeps (and what the next start reads).
#include "services/contacts/contacts_int.h"
#include "store.h"

namespace {

/* Until the first sync, the room that the changes it will queue take for
 * n contacts of that weight: a change for every contact, which holds the
 * contact twice (as the change and as its local copy). */
struct contacts_weight first_sync_room(const struct contacts_weight &contacts,
				       size_t n)
{
	if (contacts_st.synced)
		return {};
	/* {"change":{"op":"create","edited_at":N,"contact":C,
	 * "import":true},"local":C} besides the contact's own text. */
	enum { VALUES = 5, CONTAINERS = 2, BYTES = 96 };
	struct contacts_weight w = contacts;
	w.values += n * VALUES;
	w.containers += n * CONTAINERS;
	w.bytes += n * BYTES;
	return w;
}

void undo(struct contacts_undo &u)
{
	contacts_cut(u.added);
	if (u.replaced)
		contacts_put((struct odict *)mem_ref(u.replaced));
	if (u.removed)
		contacts_put_at(u.removed_at,
				(struct odict *)mem_ref(u.removed));
	if (u.overlaid)
		contacts_overlay_put(u.ov_scope.c_str(), u.ov_contact.c_str(),
				     u.ov_phone.c_str(), u.ov_was);
	/* The changes queued before the edit that went up meanwhile left
	 * from the front: what is cut from the back is the edit's own. */
	const uint64_t sent = contacts_st.queue_sent - u.sent;
	contacts_queue_cut(sent < u.queued ? u.queued - (size_t)sent : 0);
}

} // namespace

contacts_undo::~contacts_undo()
{
	mem_deref(replaced);
	mem_deref(removed);
	mem_deref(ov_was);
}

int contacts_room_to_add(const struct contacts_weight &contacts, size_t n,
			 const struct contacts_weight &changes, size_t n_changes)
{
	struct contacts_weight all = contacts_st.contacts.weight;
	contacts_weight_add(all, contacts);
	const size_t n_all = contacts_st.contacts.items.size() + n;
	struct contacts_weight more = first_sync_room(all, n_all);
	contacts_weight_add(more, contacts);
	contacts_weight_add(more, changes);
	const size_t first_sync = contacts_st.synced ? 0 : n_all;
	return contacts_room_for(more, n, n_changes + first_sync);
}

int contacts_keep_room(struct contacts_undo &u, const char **error)
{
	if (!contacts_room_to_add({}, 0, {}, 0))
		return 0;
	undo(u);
	*error = "too_large";
	return EFBIG;
}

void contacts_kept(struct contacts_undo &u, int err)
{
	if (u.drops != contacts_st.drops)
		return;
	if (!err) {
		contacts_tell();
		return;
	}
	/* The store keeps trying with what it is given last: the file as
	 * it was. */
	undo(u);
	(void)contacts_save();
}

int contacts_keep_or_undo(struct contacts_undo &u, const char **error)
{
	int err = contacts_keep_room(u, error);
	if (err)
		return err;
	err = contacts_save();
	contacts_kept(u, err);
	return err;
}
