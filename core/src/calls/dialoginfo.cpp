/*
 * Keeps a table of dialogs up to date from dialog-info documents, answers whether one of them
 * rings, and writes the table out as an array. dialoginfo_apply() cuts the document into "<dialog
 * " elements and hands each one to read_dialog(), which adds, replaces or removes the entry with
 * the same id. Entries sit without gaps in the first n places of the table, and the other
 * functions rely on that.
 */
#include "dialoginfo.h"
#include "textscan.h"

#include <cstring>

namespace {

// The length of "<dialog-info", so a shorter body cannot hold the root element.
const size_t DOC_MIN = 12;

struct dialog_entry *entry_find(struct dialog_table *t, const char *id)
{
	for (size_t i = 0; i < t->n; i++)
		if (!strcmp(t->v[i].id, id))
			return &t->v[i];
	return nullptr;
}

void entry_remove(struct dialog_table *t, struct dialog_entry *e)
{
	// The entries behind the removed one move down and keep their order: with n = 5 and i = 1,
	// three entries move and n becomes 4.
	const size_t i = (size_t)(e - t->v);
	memmove(&t->v[i], &t->v[i + 1], (t->n - i - 1) * sizeof(*e));
	--t->n;
}

/* One "<dialog " element, up to its "</dialog>" or the end. */
void read_dialog(struct dialog_table *t, const struct pl *elem)
{
	struct dialog_entry d = {};
	struct pl v;
	if (!scan_attr(elem, "id", &v) || !v.l)
		return;
	scan_copy(d.id, sizeof(d.id), &v);
	if (scan_attr(elem, "call-id", &v))
		scan_copy(d.call_id, sizeof(d.call_id), &v);
	if (scan_attr(elem, "direction", &v))
		scan_copy(d.direction, sizeof(d.direction), &v);
	scan_text(elem, "<state", &v);
	scan_copy(d.state, sizeof(d.state), &v);

	struct pl remote;
	if (scan_from(elem, "<remote>", &remote)) {
		scan_until(&remote, "</remote>");
		struct pl identity;
		scan_text(&remote, "<identity", &v);
		scan_copy(d.remote, sizeof(d.remote), &v);
		if (scan_from(&remote, "<identity", &identity) &&
		    scan_attr(&identity, "display", &v))
			scan_copy(d.remote_name, sizeof(d.remote_name), &v);
	}

	// An entry is replaced as a whole, so an attribute that the new element lacks ends up empty
	// rather than keeping its old value. A terminated dialog that isn't in the table is ignored,
	// and a new one is dropped when all 16 places are taken.
	struct dialog_entry *e = entry_find(t, d.id);
	if (!str_casecmp(d.state, "terminated")) {
		if (e)
			entry_remove(t, e);
	}
	else if (e)
		*e = d;
	else if (t->n < DIALOG_ENTRIES_MAX)
		t->v[t->n++] = d;
}

} // namespace

bool dialoginfo_apply(struct dialog_table *t, const struct pl *body)
{
	struct pl doc;
	if (!body || body->l < DOC_MIN || !scan_from(body, "<dialog-info", &doc))
		return false;

	struct pl state;
	// A full document replaces the table; with another state, or none, the elements are merged
	// into the entries already there.
	if (scan_attr(&doc, "state", &state) && !pl_strcasecmp(&state, "full"))
		t->n = 0;

	pl_advance(&doc, (ssize_t)strlen("<dialog-info"));
	struct pl elem;
	while (scan_from(&doc, "<dialog ", &elem)) {
		struct pl end = elem;
		pl_advance(&end, (ssize_t)strlen("<dialog "));
		const char *close = scan_find(&end, "</dialog>");
		// Without a closing tag the element reaches to the end of the document, which also ends
		// the loop after it.
		elem.l = close ? (size_t)(close - elem.p) : elem.l;
		read_dialog(t, &elem);
		const size_t used = (size_t)(elem.p + elem.l - doc.p);
		pl_advance(&doc, (ssize_t)used);
	}
	return true;
}

bool dialog_table_ringing(const struct dialog_table *t)
{
	for (size_t i = 0; i < t->n; i++) {
		const struct dialog_entry *e = &t->v[i];
		// An entry with an empty direction counts as ringing too, since only "initiator" rules it
		// out.
		if ((!strcmp(e->state, "early") ||
		     !strcmp(e->state, "proceeding") ||
		     !strcmp(e->state, "trying")) &&
		    strcmp(e->direction, "initiator"))
			return true;
	}
	return false;
}

int dialog_table_encode(struct odict *o, const char *key,
			const struct dialog_table *t, dialog_skip_h *skip)
{
	struct odict *arr;
	int err = odict_alloc(&arr, DIALOG_ENTRIES_MAX);
	size_t shown = 0;
	for (size_t i = 0; i < t->n && !err; i++) {
		const struct dialog_entry *e = &t->v[i];
		if (skip && skip(e))
			continue;
		struct odict *c;
		err = odict_alloc(&c, 8);
		if (err)
			break;
		err = odict_add_str(c, "id", e->id);
		const struct {
			const char *key, *val;
		} opt[] = {{"call_id", e->call_id}, {"state", e->state},
			   {"direction", e->direction}, {"remote", e->remote},
			   {"remote_name", e->remote_name}};
		// Empty values are left out, except the state, which is present in each encoded entry.
		for (const auto &f : opt)
			if (f.val[0] || !strcmp(f.key, "state"))
				err |= odict_add_str(c, f.key, f.val);
		// The key counts the entries shown, not the table places, so skipped entries leave no gap:
		// "0", "1", "2".
		char index[12];
		(void)re_snprintf(index, sizeof(index), "%zu", shown++);
		if (!err)
			err = odict_add_obj(arr, index, c);
		mem_deref(c);
	}
	if (!err)
		err = odict_add_arr(o, key, arr);
	mem_deref(arr);
	return err;
}
