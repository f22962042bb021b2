// The agents list as data: reading a presence document, applying presence
// statuses to the list, and a status change made here.
#include "services/agent/agent_int.h"

#include "store.h"

#include <cstring>
#include <strings.h>

namespace {

// Reads an agent's presence status from a notification body and folds such statuses into the
// agents list, leaving the list it is given untouched. A reading is either exact, named by one of
// the words below, or derived from a vaguer hint, and apply_one gives a derived one less weight.
// Both list builders walk the old array, replace an agent that differs by a copy from agent_copy
// and append the others as they are, so a caller gets a finished array or null with an error. The
// pending flag links them: agent_list_set raises it, and an agreeing status in agent_list_apply
// clears it.
const char *const exact_words[] = {
	"Available", "Available (On Demand)", "On Break", "Logged Out",
};

struct inferred_word {
	const char *word;
	const char *status;
};

const inferred_word inferred_words[] = {
	{"Active", "Available"},
	{"Idle", "Logged Out"},
};

// A pl carries a length and no terminator, hence the length test first. Blanks around the word
// make it no match; case is ignored.
bool pl_is(const struct pl *pl, const char *word)
{
	return pl->l == strlen(word) && !strncasecmp(pl->p, word, pl->l);
}

void presence_set(struct agent_presence *p, const char *status, bool derived)
{
	str_ncpy(p->status, status, sizeof(p->status));
	p->derived = derived;
}

bool is_name_char(char c)
{
	return c && c != '>' && c != '/' && c != ' ' && c != '\t' &&
	       c != '\r' && c != '\n';
}

/* The text after the first start tag named note (with or without a
 * namespace prefix, without attributes), up to the next '<'. */
bool find_note(const struct pl *body, struct pl *note)
{
	const char *end = body->p + body->l;
	// For "<rpid:note>" q stops at '>' with len 9 and the last five characters are ":note". A tag
	// with attributes stops at the blank and "</note>" at the slash, so neither is taken.
	for (const char *p = body->p; p < end; p++) {
		if (*p != '<')
			continue;
		const char *name = p + 1, *q = name;
		while (q < end && is_name_char(*q))
			q++;
		if (q >= end || *q != '>')
			continue;
		const size_t len = (size_t)(q - name);
		const bool plain = len == 4 && !memcmp(name, "note", 4);
		const bool prefixed = len > 5 &&
			!memcmp(q - 5, ":note", 5);
		if (!plain && !prefixed)
			continue;
		const char *text = q + 1, *stop = text;
		while (stop < end && *stop != '<')
			stop++;
		note->p = text;
		note->l = (size_t)(stop - text);
		return true;
	}
	return false;
}

bool body_has(const struct pl *body, const char *text)
{
	const size_t n = strlen(text);
	// Adding n to i, instead of subtracting it from body->l, avoids unsigned wrap-around when the
	// body is shorter than text.
	for (size_t i = 0; i + n <= body->l; i++)
		if (!memcmp(body->p + i, text, n))
			return true;
	return false;
}

/* The agent object of a list element, null for anything else. */
const struct odict *agent_of(const struct le *le)
{
	const struct odict_entry *e = odict_entry_of(le);
	return odict_entry_type(e) == ODICT_OBJECT
		? odict_entry_container(e) : nullptr;
}

bool is_available(const char *status)
{
	return !str_cmp(status, "Available") ||
	       !str_cmp(status, "Available (On Demand)");
}

/* A copy of agent with status (null: unchanged) and "pending" as given. */
int agent_copy(struct odict **out, const struct odict *agent,
	       const char *status, bool pending)
{
	int err = odict_alloc(out, 16);
	bool status_done = false;
	// "pending" is left out here and added at the end if wanted, so it can't occur twice. The
	// status is replaced in its place, or appended when the agent had none.
	for (struct le *le = agent->lst.head; le && !err; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		const char *key = odict_entry_key(e);
		if (!strcmp(key, "pending"))
			continue;
		if (status && !strcmp(key, "status")) {
			err = odict_add_str(*out, key, status);
			status_done = true;
			continue;
		}
		err = odict_copy_entry(*out, key, e);
	}
	if (!err && status && !status_done)
		err = odict_add_str(*out, "status", status);
	if (!err && pending)
		err = odict_add_bool(*out, "pending", true);
	if (err)
		*out = (struct odict *)mem_deref(*out);
	return err;
}

bool agent_pending(const struct odict *agent)
{
	bool pending = false;
	return odict_get_bool(agent, "pending", &pending) && pending;
}

/* Applies one seen status to an agent's (status, pending); whether the
 * agent changed. */
bool apply_one(char *status, size_t size, bool *pending,
	       const struct agent_presence *p, bool from_presence)
{
	// A derived status only tells available from not available. "On Break" against a derived
	// "Logged Out" gives a = b = false and stays, while "On Break" against "Available" is
	// overwritten.
	if (p->derived) {
		if (!from_presence)
			return false;
		const bool a = is_available(status);
		const bool b = !strcmp(p->status, "Available");
		if (a != b) {
			// While a change made here is pending, a contradicting status must not undo it; an
			// agreeing one falls through and clears the flag.
			if (*pending)
				return false;
			str_ncpy(status, p->status, size);
		}
		else if (!*pending) {
			return false;
		}
	}
	else {
		const bool same = !strcmp(status, p->status);
		if (same && !*pending)
			return false;
		// With pending set, an exact status counts only as confirmation: a pending "On Break"
		// ignores "Available" and is settled by "On Break".
		if (*pending && !same)
			return false;
		str_ncpy(status, p->status, size);
	}
	*pending = false;
	return true;
}

} // namespace

bool agent_status_is_word(const char *status)
{
	for (const char *w : exact_words)
		if (!str_cmp(status, w))
			return true;
	return false;
}

bool agent_presence_read(const struct pl *body, struct agent_presence *p)
{
	struct pl note;
	// The note comes first because it can tell a break from a logout. The table's spelling is
	// stored, not the sender's, since later comparisons are case-sensitive. An unknown note falls
	// through to the basic element.
	if (find_note(body, &note)) {
		for (const char *w : exact_words)
			if (pl_is(&note, w)) {
				presence_set(p, w, false);
				return true;
			}
		for (const inferred_word &w : inferred_words)
			if (pl_is(&note, w.word)) {
				presence_set(p, w.status, true);
				return true;
			}
	}
	if (body_has(body, "<basic>open</basic>")) {
		presence_set(p, "Available", true);
		return true;
	}
	if (body_has(body, "<basic>closed</basic>")) {
		presence_set(p, "Logged Out", true);
		return true;
	}
	return false;
}

int agent_list_apply(struct odict **out, const struct odict *agents,
		     const struct agent_seen *seen, size_t seenc,
		     bool from_presence, bool *changed)
{
	*changed = false;
	int err = odict_alloc(out, 16);
	for (struct le *le = agents->lst.head; le && !err; le = le->next) {
		const struct odict *agent = agent_of(le);
		if (!agent)
			continue;
		const char *ext = odict_get_str(agent, "extension");
		const char *now = odict_get_str(agent, "status");
		char status[AGENT_STATUS_MAX + 1];
		str_ncpy(status, now ? now : "", sizeof(status));
		bool pending = agent_pending(agent);
		bool touched = false;
		// Several watches may have seen the same extension, so their statuses run in turn over the
		// same local status and pending, each working on the result of the one before.
		for (size_t i = 0; ext && i < seenc; i++)
			if (!strcmp(seen[i].extension, ext) &&
			    seen[i].p->status[0])
				touched |= apply_one(status, sizeof(status),
						     &pending, seen[i].p,
						     from_presence);
		if (!touched) {
			err = odict_array_append(*out, agent);
			continue;
		}
		struct odict *copy = nullptr;
		err = agent_copy(&copy, agent, status, pending);
		if (!err)
			err = odict_array_append(*out, copy);
		// The local reference goes whether or not the append worked; copy is null here when it
		// couldn't be allocated.
		mem_deref(copy);
		*changed = true;
	}
	if (err)
		*out = (struct odict *)mem_deref(*out);
	return err;
}

int agent_list_set(struct odict **out, const struct odict *agents,
		   const char *id, const char *status)
{
	bool found = false;
	int err = odict_alloc(out, 16);
	for (struct le *le = agents->lst.head; le && !err; le = le->next) {
		const struct odict *agent = agent_of(le);
		if (!agent)
			continue;
		// Only the first agent with the id is changed; a later duplicate is appended as it is.
		if (found || str_cmp(odict_get_str(agent, "id"), id)) {
			err = odict_array_append(*out, agent);
			continue;
		}
		found = true;
		struct odict *copy = nullptr;
		err = agent_copy(&copy, agent, status, true);
		if (!err)
			err = odict_array_append(*out, copy);
		mem_deref(copy);
	}
	// An unknown id is an error, not an unchanged list, so the array built so far is released.
	if (!err && !found)
		err = ENOENT;
	if (err)
		*out = (struct odict *)mem_deref(*out);
	return err;
}

bool agent_list_has_extension(const struct odict *agents, const char *ext)
{
	// A null list has no extensions, which makes agent_watch_prune drop the watches.
	for (struct le *le = agents ? agents->lst.head : nullptr; le;
	     le = le->next) {
		const struct odict *agent = agent_of(le);
		if (agent && !str_cmp(odict_get_str(agent, "extension"), ext))
			return true;
	}
	return false;
}
