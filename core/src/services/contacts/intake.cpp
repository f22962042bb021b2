// A page of the service's contacts taken in a piece at a time. A page may
// hold tens of thousands of contacts (megabytes of text), and the core
// thread that takes it in also receives the calls' audio: the page is
// judged, read and staged across turns of the loop, each turn a bounded
// part of its text, never its tree whole (a full list is read into the
// list that will replace the stored one); only then, in one turn, does it
// replace what the store holds, when the state file can hold the result.
// Until then the store is as it was.
#include "log.h"
#include "jsonmembers.h"
#include "services/clock.h"
#include "services/contacts/contacts_int.h"
#include "services/net/http.h"
#include "services/net/jsonfault.h"
#include "store.h"

#include <algorithm>
#include <cstring>

namespace {

enum {
	/* Bytes of the page judged or split into members in one turn, and
	 * of its contacts read (decoded and staged, several times the work
	 * of judging) in one turn at most: each a millisecond or two of the
	 * core thread. */
	JUDGE_SLICE = 1 << 20,
	READ_SLICE = 32 << 10,
	/* Bytes of a contact as the service's mostly take (an id, a name,
	 * a phone with its id and number, a date): a page's contacts'
	 * text over this errs on the side of too many. */
	LIKELY_BYTES = 160,
	RECORD_BUCKETS = 4,
	MEMBER_BUCKETS = 8,
};

enum phase { IDLE, JUDGING, SPLITTING, READING, COMMITTING, TAKEN };

/* One contact of the page, staged: put (its entry) or removed. */
struct staged {
	std::string key;
	bool removed;
	struct contacts_entry entry;
};

struct {
	enum phase phase;
	struct mbuf *body;               /* the page's text, until read */
	struct json_judging judging;
	struct json_members_walk members;
	struct pl contacts;              /* the text of its "contacts" */
	struct json_items_walk walk;
	struct odict *rest;              /* its other members */
	bool full;                       /* its contacts are all there are */
	struct contacts_list next;       /* those of a full page, as read */
	std::vector<struct staged> staged; /* those of another, as read */
	unsigned turns;
	size_t bytes;
	contacts_page_h *h;
	struct tmr tmr;
} in;

void step(void *arg);

void drop_staged(void)
{
	for (struct staged &s : in.staged)
		contacts_entry_free(s.entry);
	in.staged.clear();
	in.staged.shrink_to_fit();
}

void reset(void)
{
	tmr_cancel(&in.tmr);
	in.body = (struct mbuf *)mem_deref(in.body);
	in.rest = (struct odict *)mem_deref(in.rest);
	drop_staged();
	contacts_list_clear(in.next);
	in.next = {};
	in.full = false;
	in.phase = IDLE;
}

/* The page is taken in (fault null) or refused: the store keeps what it
 * had. */
void finish(const char *fault, const char *why)
{
	_debug("contacts: a page of %zu bytes %s over %u turns\n", in.bytes,
	       fault ? "refused" : "taken in", in.turns);
	struct contacts_page p = {fault, why, false};
	if (!fault)
		(void)odict_get_bool(in.rest, "more", &p.more);
	contacts_page_h *h = in.h;
	reset();
	h(&p);
}

/* The next slice in the next turn of the loop: a timer due at once would
 * run again before the loop looks at its sockets and commands. */
void next_turn(void)
{
	svc_tmr_start(&in.tmr, "contacts.intake", 1, step, nullptr);
}

/* Every member but the contacts is small: decoded as it is split off. */
void split_member(const struct json_member *m)
{
	if (json_member_named(m, "contacts")) {
		in.contacts = m->value;
		return;
	}
	char *text = nullptr;
	struct odict *one = nullptr;
	if (!re_sdprintf(&text, "{%r:%r}", &m->name, &m->value) &&
	    !json_decode_strict(&one, MEMBER_BUCKETS, text, strlen(text),
				NET_JSON_DEPTH) &&
	    one->lst.head) {
		const struct odict_entry *e = odict_entry_of(one->lst.head);
		odict_entry_del(in.rest, e->key);
		(void)odict_copy_entry(in.rest, e->key, e);
	}
	mem_deref(one);
	mem_deref(text);
}

/* Splits members off until a slice of the text is passed: EAGAIN for
 * more, ENOENT once all are, else the error of a text that is no
 * object. */
int split_slice(void)
{
	size_t budget = JUDGE_SLICE;
	for (;;) {
		const char *from = in.members.p;
		struct json_member m;
		const int err = json_members_next(&in.members, &m, budget);
		if (err)
			return err;
		split_member(&m);
		const size_t went = (size_t)(in.members.p - from);
		if (went >= budget)
			return EAGAIN;
		budget -= went;
	}
}

/* Why the page's members can't be taken, or null. */
const char *members_fault(void)
{
	static const struct {
		const char *key;
		enum odict_type type;
	} members[] = {
		{"full", ODICT_BOOL}, {"more", ODICT_BOOL}, {"seq", ODICT_INT},
		{"overlays", ODICT_ARRAY}, {"placements", ODICT_ARRAY},
		{"capabilities", ODICT_OBJECT}, {"books", ODICT_ARRAY},
	};
	for (const auto &m : members) {
		const struct odict_entry *e = odict_lookup(in.rest, m.key);
		if (e && odict_entry_type(e) != m.type)
			return "bad_member";
	}
	if (in.contacts.p &&
	    json_items_begin(&in.walk, in.contacts.p, in.contacts.l))
		return "bad_member";
	(void)odict_get_bool(in.rest, "full", &in.full);
	return nullptr;
}

/* Room for the contacts the page likely holds, made at once: a list
 * that grows as it is read would move and rehash them all in one turn,
 * and again. */
bool make_room(void)
{
	const size_t likely = std::min(in.contacts.l / LIKELY_BYTES,
				       (size_t)json_state_bounds.items);
	try {
		if (in.full) {
			in.next.items.reserve(likely);
			in.next.by_id.reserve(likely);
		}
		else
			in.staged.reserve(likely);
	}
	catch (...) {
		return false;
	}
	return true;
}

/* A contact read: into the list a full page makes, else staged. */
void take(struct staged &&s)
{
	if (!in.full)
		in.staged.push_back(std::move(s));
	else if (s.removed)
		contacts_list_drop(in.next, s.key.c_str());
	else
		contacts_list_put(in.next, s.key, std::move(s.entry));
}

/* Reads contacts of the page until a slice of its text is read; false
 * when one can't be taken (the page is refused). */
bool read_slice(bool *done)
{
	const char *from = in.walk.p;
	const contacts_turn turn = contacts_turn_begin();
	struct pl item;
	*done = false;
	while ((size_t)(in.walk.p - from) < READ_SLICE &&
	       (in.walk.p == from || !contacts_turn_over(turn))) {
		const int err = json_items_next(&in.walk, &item);
		if (err == ENOENT) {
			*done = true;
			return true;
		}
		struct odict *c = nullptr;
		if (err || json_decode_strict(&c, RECORD_BUCKETS, item.p, item.l,
					      NET_JSON_DEPTH))
			return false;
		const char *id = odict_get_str(c, "id");
		bool deleted = false;
		(void)odict_get_bool(c, "deleted", &deleted);
		struct staged s = {contacts_key(id), deleted, {}};
		int e = str_isset(id) ? 0 : EBADMSG;
		if (!e && !deleted)
			e = contacts_entry_make(s.entry, c);
		mem_deref(c);
		if (e)
			return false;
		take(std::move(s));
	}
	return true;
}

/* The list that the page makes (of the stored one, unless full), with
 * the changes that wait for the service laid over it. */
int make_list(struct contacts_list &next)
{
	int err = 0;
	if (in.full) {
		next = std::move(in.next);
		in.next = {};
	}
	else
		err = contacts_list_copy(next, contacts_st.contacts);
	for (struct staged &s : in.staged) {
		if (err)
			break;
		if (s.removed)
			contacts_list_drop(next, s.key.c_str());
		else
			contacts_list_put(next, s.key, std::move(s.entry));
		s.entry = {};
	}
	for (const struct contacts_change &q : contacts_st.queue) {
		if (err)
			break;
		const char *op = odict_get_str(q.change, "op");
		if (op && !strcmp(op, "overlay"))
			continue;
		if (!q.local) {
			contacts_list_drop(next, odict_get_str(q.change, "id"));
			continue;
		}
		struct contacts_entry e;
		err = contacts_entry_make(e, q.local);
		if (!err)
			contacts_list_put(next, contacts_key(odict_get_str(
						  q.local, "id")), std::move(e));
	}
	/* Those removed leave their places at once. */
	contacts_list_compact(next);
	return err;
}

/* The weight of the page's other members (overlays, books, placements,
 * capabilities), which the file takes besides what it holds now. */
struct contacts_weight rest_weight(void)
{
	char *text = nullptr;
	struct contacts_weight w = {};
	if (json_print(&text, in.rest))
		w.values = w.containers = w.bytes = SIZE_MAX / 4;
	else
		w = contacts_weight_of(text, strlen(text));
	mem_deref(text);
	return w;
}

void replace(struct odict **held, const struct odict *with)
{
	if (!with)
		return;
	mem_deref(*held);
	*held = (struct odict *)mem_ref((void *)with);
}

/* The page replaces what the store holds, in one turn: false when the
 * state file could not hold the result (nothing changed then). */
bool commit(bool *too_large)
{
	const struct odict *page = in.rest;
	const bool full = in.full;
	struct contacts_list next;
	*too_large = false;
	int err = make_list(next);
	drop_staged();
	if (!err && contacts_room(next.weight, next.items.size(),
				  contacts_st.queue_weight,
				  contacts_st.queue.size(), rest_weight())) {
		*too_large = true;
		err = EFBIG;
	}
	if (err) {
		contacts_list_clear(next);
		return false;
	}
	if (full)
		contacts_clear();
	contacts_each_object(page, "overlays", contacts_overlay_apply);
	replace(&contacts_st.placements, odict_get_arr(page, "placements"));
	replace(&contacts_st.capabilities, odict_get_obj(page, "capabilities"));
	replace(&contacts_st.books, odict_get_arr(page, "books"));
	for (const struct contacts_change &q : contacts_st.queue) {
		const char *op = odict_get_str(q.change, "op");
		const struct odict *ov = odict_get_obj(q.change, "overlay");
		if (op && !strcmp(op, "overlay") && ov)
			contacts_overlay_apply(ov);
	}
	contacts_adopt(std::move(next));
	int64_t seq = 0;
	(void)odict_get_i64(page, "seq", &seq);
	contacts_st.seq = seq > 0 ? (uint64_t)seq : 0;
	return true;
}

void step(void *arg)
{
	(void)arg;
	in.turns++;
	bool done = false, too_large = false;
	switch (in.phase) {
	case JUDGING:
		if (!json_judging_step(&in.judging, JUDGE_SLICE))
			break;
		if (net_json_verdict_bound(in.judging.verdict)) {
			finish("too_large",
			       net_json_verdict_words(in.judging.verdict));
			return;
		}
		if (in.judging.verdict != JSON_VALID) {
			finish("bad_reply", "not_json");
			return;
		}
		if (json_members_begin(&in.members, (const char *)in.body->buf,
				       in.body->end)) {
			finish("bad_reply", "not_json");
			return;
		}
		in.phase = SPLITTING;
		break;
	case SPLITTING:
		switch (split_slice()) {
		case EAGAIN:
			next_turn();
			return;
		case ENOENT:
			break;
		default:
			finish("bad_reply", "not_json");
			return;
		}
		if (const char *fault = members_fault()) {
			finish("bad_reply", fault);
			return;
		}
		if (!make_room()) {
			finish("bad_reply", "no memory");
			return;
		}
		in.phase = in.contacts.p ? READING : COMMITTING;
		break;
	case READING:
		if (!read_slice(&done)) {
			finish("bad_reply", "bad_contact");
			return;
		}
		if (done) {
			/* Read whole: its text is no longer needed. */
			in.body = (struct mbuf *)mem_deref(in.body);
			in.contacts = {};
			in.phase = COMMITTING;
		}
		break;
	case COMMITTING:
		if (!commit(&too_large)) {
			finish(too_large ? "too_large" : "bad_reply",
			       too_large ? "the contacts would be more than "
			       "their file may hold" : "no memory");
			return;
		}
		/* Told in a turn of its own. */
		in.phase = TAKEN;
		break;
	case TAKEN:
		finish(nullptr, nullptr);
		return;
	case IDLE:
		return;
	}
	next_turn();
}

} // namespace

int contacts_intake_start(struct mbuf *body, contacts_page_h *h)
{
	if (!body || !h)
		return EINVAL;
	reset();
	in.body = (struct mbuf *)mem_ref(body);
	in.bytes = body->end;
	in.turns = 0;
	in.h = h;
	in.contacts = {};
	int err = odict_alloc(&in.rest, MEMBER_BUCKETS);
	if (err) {
		reset();
		return err;
	}
	json_judging_init(&in.judging, (const char *)body->buf, body->end,
			  NET_JSON_DEPTH, &json_text_bounds);
	in.phase = JUDGING;
	next_turn();
	return 0;
}

void contacts_intake_stop(void)
{
	reset();
}
