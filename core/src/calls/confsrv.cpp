// The server conference: a call to the service's conference factory whose
// answer names the room (a Contact marked "isfocus"); the user's calls are
// then referred blind into the room, the room's "conference" event lists
// the participants, and a REFER with method BYE removes one. When the
// factory can't be reached, doesn't answer within 8 s or answers without a
// room, the calls are mixed here instead ("conference.fallback").
#include "corefeatures.h"
#include "calls/confdoc.h"
#include "calls/confsrv.h"

#include "account.h"
#include "bevent.h"
#include "call.h"
#include "events.h"
#include "log.h"
#include "ua.h"

#include <cstring>
#include <strings.h>

enum {
	PENDING_MAX = 8,
	CALL_ID_MAX = 63,
	ROOM_ID_MAX = 63,
	FACTORY_URI_MAX = 255,
	FACTORY_TIMEOUT_MS = 8000,
	ROOM_EXPIRES_S = 300,
	EXDEV_CODE = 18,
};

namespace {

// A name kept for a call that was sent into the room. The list stands in the order of the moves.
// entity stays null until name_of ties the entry to a participant; from then on moved_for finds it
// by that entity in every later document.
struct moved_name {
	struct le le;
	char *name;
	char *entity;              /* once matched */
};

struct participant {
	char *id;
	char *name;
	char *status;
	bool self;
};

// One REFER under way. It sits in st.removals so that reset can drop it, and refer_close frees it
// otherwise; either way the destructor unlinks it and lets go of its subscription.
struct removal {
	struct le le;
	struct sipsub *sub;
	char *entity;
};

// The state of the single server conference. Two pointers tell its stage: no focus means none,
// focus without room means the factory is being called, both mean the room is up. focus is a call
// id and not a call pointer, so the leg is looked up again at each use. pending matters until the
// room is known, parts and last_version after that.
struct {
	struct ua *ua;
	char *focus;
	char *room;
	char room_id[ROOM_ID_MAX + 1];
	char pending[PENDING_MAX][CALL_ID_MAX + 1];
	size_t pendingc;
	struct list moved;
	struct participant parts[CONFDOC_USERS_MAX];
	size_t partc;
	uint64_t last_version;
	struct sipsub *sub;
	struct list removals;
	struct tmr tmr;
} st;

void moved_destructor(void *arg)
{
	struct moved_name *m = (struct moved_name *)arg;
	list_unlink(&m->le);
	mem_deref(m->name);
	mem_deref(m->entity);
}

void removal_destructor(void *arg)
{
	struct removal *r = (struct removal *)arg;
	list_unlink(&r->le);
	mem_deref(r->sub);
	mem_deref(r->entity);
}

void parts_clear(void)
{
	for (size_t i = 0; i < st.partc; i++) {
		mem_deref(st.parts[i].id);
		mem_deref(st.parts[i].name);
		mem_deref(st.parts[i].status);
	}
	// The slots must be zero and not just uncounted: participant_set can fail halfway, and
	// take_document then releases whatever pointers the slot holds.
	memset(st.parts, 0, sizeof(st.parts));
	st.partc = 0;
}

// Goes back to "no conference" and frees all that belongs to it, but hangs nothing up. Whoever
// still needs the focus id or the pending ids has to take them out first, as fallback does.
void reset(void)
{
	tmr_cancel(&st.tmr);
	st.sub = (struct sipsub *)mem_deref(st.sub);
	st.room = (char *)mem_deref(st.room);
	st.focus = (char *)mem_deref(st.focus);
	st.room_id[0] = '\0';
	st.ua = nullptr;
	st.pendingc = 0;
	st.last_version = 0;
	parts_clear();
	list_flush(&st.moved);
	list_flush(&st.removals);
}

bool call_up(const struct call *call)
{
	return call && call_state(call) != CALL_STATE_TERMINATED;
}

void emit_fallback(const char *reason)
{
	struct odict *ev;
	if (core_event_alloc(&ev, "conference.fallback"))
		return;
	if (odict_add_str(ev, "reason", reason))
		mem_deref(ev);
	else
		core_event_send(ev);
}

/* The room can't be had: the calls that were to move are mixed here. */
void fallback(const char *reason)
{
	_warning("confsrv: no server conference (%s): mixing here\n", reason);
	// Local copies, so that the list given to conference_join_ids doesn't hang on st while the
	// hang-up and the joins below raise events.
	char ids[PENDING_MAX][CALL_ID_MAX + 1];
	const char *idv[PENDING_MAX];
	const size_t n = st.pendingc;
	for (size_t i = 0; i < n; i++) {
		str_ncpy(ids[i], st.pending[i], sizeof(ids[i]));
		idv[i] = ids[i];
	}

	char *focus = st.focus;
	// Cleared before the hang-up: when that leg's closed event arrives, bus_handler finds no focus
	// and can't run a second fallback. It also makes the state sent during the join say "local"
	// already.
	st.focus = nullptr;
	struct call *fc = uag_call_find(focus);
	if (focus) {
		endtone_local(focus);
		if (call_up(fc))
			ua_hangup(call_get_ua(fc), fc, 0, nullptr);
	}
	mem_deref(focus);

	(void)conference_join_ids(idv, n);
	reset();
	emit_fallback(reason);
	conference_changed();
}

void timeout(void *arg)
{
	// Does nothing once the room is known or the conference is gone, so a late timer can't undo a
	// conference that came up.
	if (st.focus && !st.room)
		fallback("factory_timeout");
}

/* The name shown for a call moved into the room. */
int moved_add(const struct call *call)
{
	struct moved_name *m = (struct moved_name *)mem_zalloc(
		sizeof(*m), moved_destructor);
	if (!m)
		return ENOMEM;
	int err = 0;
	// The peer's name comes first, then the user part of its URI: "sip:204@host" gives "204". With
	// neither, the name stays null but the entry is still appended, because moved_for relies on
	// one entry per moved call.
	const char *peer = call_peeruri(call);
	struct pl s, user;
	if (str_isset(call_peername(call)))
		err = str_dup(&m->name, call_peername(call));
	else if (peer && !re_regex(peer, strlen(peer), "sip[s]*:[^@]+@", &s,
				   &user))
		err = pl_strdup(&m->name, &user);
	if (err) {
		mem_deref(m);
		return err;
	}
	list_append(&st.moved, &m->le, m);
	return 0;
}

int move_call(struct call *call)
{
	if (!st.room || !st.focus || !str_cmp(call_id(call), st.focus))
		return EINVAL;
	// The room belongs to the account that called the factory, so a call on another line is
	// refused before anything is sent.
	if (call_get_ua(call) != st.ua)
		return EXDEV_CODE;

	endtone_local(call_id(call));
	// Done before the transfer, so that a lack of memory here means no transfer is sent at all.
	int err = moved_add(call);
	if (err)
		return err;
	err = call_transfer(call, st.room);
	if (err) {
		_warning("confsrv: transfer of %s: %m\n", call_id(call), err);
		// moved_add put this call's entry at the tail, so releasing the tail takes back the name
		// of the call that didn't move.
		mem_deref(st.moved.tail ? st.moved.tail->data : nullptr);
	}
	return err;
}

int pending_add(const struct call *call)
{
	if (st.pendingc == PENDING_MAX)
		return ENOSPC;
	str_ncpy(st.pending[st.pendingc++], call_id(call), CALL_ID_MAX + 1);
	return 0;
}

bool take_document(const struct pl *body);

void notify_handler(struct sip *sip, const struct sip_msg *msg, void *arg)
{
	(void)sip_treply(nullptr, sip, msg, 200, "OK");
	// The request has been answered by now in any case. Without a subscription the document
	// belongs to no running room and must not fill the participant list.
	if (!st.sub || !msg->mb)
		return;
	struct pl body;
	body.p = (const char *)mbuf_buf(msg->mb);
	body.l = mbuf_get_left(msg->mb);
	(void)take_document(&body);
}

void close_handler(int err, const struct sip_msg *msg,
		   const struct sipevent_substate *substate, void *arg)
{
	_info("confsrv: list subscription closed: %m (%u)\n", err,
	      msg ? msg->scode : 0);
	// Only the subscription ends here. The room and the participants last reported stay until
	// reset.
	st.sub = (struct sipsub *)mem_deref(st.sub);
}

void subscribe_room(void)
{
	struct account *acc = ua_account(st.ua);
	const char *route = ua_outbound(st.ua);
	const int err = sipevent_subscribe(
		&st.sub, uag_sipevent_sock(), st.room, nullptr,
		account_aor(acc), "conference", nullptr, ROOM_EXPIRES_S,
		ua_cuser(st.ua), route ? &route : nullptr, route ? 1 : 0,
		account_auth_h, acc, true, nullptr, notify_handler,
		close_handler, nullptr,
		"Accept: application/conference-info+xml\r\n");
	// Not fatal: the calls have already been referred into the room, and only the participant list
	// stays empty.
	if (err)
		_warning("confsrv: cannot subscribe to the room\n");
}

void room_id_of(const char *room)
{
	struct pl rest;
	// Stays empty when the URI has no such part, and participant_set then marks nobody as this
	// user.
	st.room_id[0] = '\0';
	if (re_regex(room, strlen(room), "adhoc-[^@;>]+", &rest))
		return;
	// The match yields only the text after the prefix, so start steps back over it. For
	// "sip:adhoc-42@host" rest is "42", and the size 2 + 7 = 9 covers the eight characters of
	// "adhoc-42" and the terminator. The smaller of this and the buffer's size is used, so a
	// longer id is cut.
	const char *start = rest.p - strlen("adhoc-");
	str_ncpy(st.room_id, start, sizeof(st.room_id) < rest.l + 7
		 ? sizeof(st.room_id) : rest.l + 7);
}

void focus_established(struct call *call)
{
	// The factory has answered, so the timer must not fire any more, whether the answer names a
	// room or not.
	tmr_cancel(&st.tmr);
	const char *room = call_focus_uri(call);
	if (!str_isset(room)) {
		fallback("no_focus");
		return;
	}
	if (str_dup(&st.room, room)) {
		fallback("no_focus");
		return;
	}
	room_id_of(st.room);
	_info("confsrv: room %s\n", st.room);

	// Slots that bus_handler blanked are passed over, and so are calls that have left the
	// established state. One failed move doesn't keep the others from being tried.
	for (size_t i = 0; i < st.pendingc; i++) {
		struct call *pc = st.pending[i][0]
			? uag_call_find(st.pending[i]) : nullptr;
		if (pc && call_state(pc) == CALL_STATE_ESTABLISHED)
			(void)move_call(pc);
	}
	st.pendingc = 0;
	subscribe_room();
	conference_changed();
}

// What the end of the leg means depends on the stage. With a room the conference is over and the
// state is cleared; without one the factory call has failed, and the waiting calls are mixed here
// under the given reason, or "closed" when there is none.
void focus_closed(const char *reason)
{
	if (st.room) {
		_info("confsrv: room over (%s)\n", reason ? reason : "");
		reset();
		conference_changed();
		return;
	}
	fallback(str_isset(reason) ? reason : "closed");
}

void bus_handler(enum bevent_ev ev, struct bevent *event, void *arg)
{
	struct call *call = bevent_get_call(event);
	if (!st.focus || !call || event->ec != BEVENT_CLASS_CALL)
		return;
	const bool is_focus = !str_cmp(call_id(call), st.focus);
	switch (ev) {
	case BEVENT_CALL_ESTABLISHED:
		// The test for a room keeps a repeated event from setting the conference up twice.
		if (is_focus && !st.room)
			focus_established(call);
		break;
	case BEVENT_CALL_CLOSED:
		if (is_focus) {
			focus_closed(bevent_get_text(event));
			break;
		}
		// A waiting call that ends is blanked and not taken out, so the other slots keep their
		// places; focus_established skips an empty id.
		for (size_t i = 0; i < st.pendingc; i++)
			if (!str_cmp(st.pending[i], call_id(call)))
				st.pending[i][0] = '\0';
		break;
	case BEVENT_TRANSFER_FAILED:
		if (is_focus)
			break;
		mem_deref(st.moved.tail ? st.moved.tail->data : nullptr);
		(void)call_set_hold(call, true);
		conference_changed();
		break;
	default:
		break;
	}
}

// Prefers the entry already tied to this entity, then takes the oldest one not tied yet, so the
// order of the moves decides who is who. With "204" and "205" moved in that order, the first new
// entity gets the entry of "204" and the next that of "205". Null when every entry is tied to
// someone else.
struct moved_name *moved_for(const char *entity)
{
	for (struct le *le = st.moved.head; le; le = le->next) {
		struct moved_name *m = (struct moved_name *)le->data;
		if (!str_cmp(m->entity, entity))
			return m;
	}
	for (struct le *le = st.moved.head; le; le = le->next) {
		struct moved_name *m = (struct moved_name *)le->data;
		if (!m->entity)
			return m;
	}
	return nullptr;
}

/* The name of a participant that is not this user's own leg. */
int name_of(char **name, const char *entity, const char *display)
{
	struct moved_name *m = moved_for(entity);
	// Runs once per entry, when it is first tied to an entity. The room's own text replaces the
	// stored name unless it is empty or "Outbound Call" in any case, which says nothing about the
	// person.
	if (m && !m->entity) {
		if (str_isset(display) && str_casecmp(display, "Outbound Call")) {
			mem_deref(m->name);
			m->name = nullptr;
			int err = str_dup(&m->name, display);
			if (err)
				return err;
		}
		int err = str_dup(&m->entity, entity);
		if (err)
			return err;
	}
	// With neither a stored name nor a display text, *name is left as it was and the result is
	// still 0.
	const char *shown = m && str_isset(m->name) ? m->name : display;
	return shown ? str_dup(name, shown) : 0;
}

/* A copy of the text; none for an empty one. */
int text_dup(char **out, const struct pl *pl)
{
	return pl_isset(pl) ? pl_strdup(out, pl) : 0;
}

int participant_set(struct participant *p, const struct confdoc_user *u)
{
	char *display = nullptr;
	int err = pl_strdup(&p->id, &u->entity);
	err |= text_dup(&display, &u->display);
	err |= text_dup(&p->status, &u->status);
	// The copies already in p are left for take_document to release; only display, which p doesn't
	// own yet, is freed here.
	if (err) {
		mem_deref(display);
		return ENOMEM;
	}
	// The user's own leg is the one whose entity contains the room's id. The first test is needed
	// because strstr finds an empty text in every string.
	p->self = st.room_id[0] && strstr(p->id, st.room_id);
	// For the own leg p->name takes over display. In the other branch name_of makes its own copy,
	// so display has to be released there.
	if (p->self)
		p->name = display;
	else {
		err = name_of(&p->name, p->id, display);
		mem_deref(display);
	}
	return err;
}

int participant_encode(struct odict *arr, const struct participant *p,
		       size_t i)
{
	struct odict *o;
	int err = odict_alloc(&o, 8);
	if (err)
		return err;
	err = odict_add_str(o, "id", p->id);
	// A missing name or status is sent as an empty text, so every participant has the same keys.
	err |= odict_add_str(o, "name", p->name ? p->name : "");
	err |= odict_add_str(o, "status", p->status ? p->status : "");
	err |= odict_add_bool(o, "self", p->self);
	char index[12];
	(void)re_snprintf(index, sizeof(index), "%zu", i);
	if (!err)
		err = odict_add_obj(arr, index, o);
	// The array holds its own reference after a successful add, so this release is right on both
	// paths.
	mem_deref(o);
	return err;
}

/* Reads one conference-info document of the room into the participant
 * list; false when the body is not one or is older than the last. */
bool take_document(const struct pl *body)
{
	struct confdoc doc;
	if (confdoc_parse(&doc, body))
		return false;
	// Version 0 stands for none and is taken without comparison. With 7 stored, 6 is dropped,
	// while 7 or 8 replaces the list.
	if (doc.version && doc.version < st.last_version)
		return false;
	st.last_version = doc.version;

	parts_clear();
	for (size_t i = 0; i < doc.userc; i++) {
		// partc grows only after a complete success, so a slot that failed is wiped and used for
		// the next user. confdoc_parse stops at CONFDOC_USERS_MAX users, which is also the size of
		// parts, so the index stays in range.
		if (participant_set(&st.parts[st.partc], &doc.users[i])) {
			struct participant *p = &st.parts[st.partc];
			mem_deref(p->id);
			mem_deref(p->name);
			mem_deref(p->status);
			memset(p, 0, sizeof(*p));
			continue;
		}
		st.partc++;
	}
	conference_changed();
	return true;
}

void refer_notify(struct sip *sip, const struct sip_msg *msg, void *arg)
{
	struct removal *r = (struct removal *)arg;
	(void)sip_treply(nullptr, sip, msg, 200, "OK");
	struct pl code;
	// The body of this NOTIFY carries a SIP status line: "SIP/2.0 403 Forbidden" gives the code
	// 403. Without such a line there is nothing to report.
	if (!msg->mb || re_regex((const char *)mbuf_buf(msg->mb),
				 mbuf_get_left(msg->mb), "SIP/2.0 [0-9]+",
				 &code))
		return;
	_info("confsrv: removing %s: %r\n", r->entity, &code);
	const uint16_t scode = call_sipfrag_code(&code);
	// Progress and success raise no event; the list itself changes when the room sends its next
	// document.
	if (scode < 300)
		return;
	struct odict *ev;
	if (core_event_alloc(&ev, "conference.remove_failed"))
		return;
	int err = odict_add_str(ev, "participant", r->entity);
	err |= odict_add_int(ev, "code", scode);
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

void refer_close(int err, const struct sip_msg *msg,
		 const struct sipevent_substate *substate, void *arg)
{
	struct removal *r = (struct removal *)arg;
	const uint16_t scode = msg ? msg->scode : 0;
	if (err || scode >= 300)
		_warning("confsrv: remove %s: %m (%u)\n", r->entity, err, scode);
	// The REFER is finished and r is freed here, which also unlinks it from st.removals. Nothing
	// may use r after this.
	mem_deref(r);
}

// This user's own leg doesn't count as removable, nor does an entity that the last document didn't
// list.
bool participant_removable(const char *entity)
{
	for (size_t i = 0; i < st.partc; i++)
		if (!str_cmp(st.parts[i].id, entity) && !st.parts[i].self)
			return true;
	return false;
}

} // namespace

int confsrv_init(void)
{
	reset();
	tmr_init(&st.tmr);
	return bevent_register(bus_handler, nullptr);
}

void confsrv_close(void)
{
	// The handler goes first, so that no call event arrives while the state is being cleared.
	bevent_unregister(bus_handler);
	reset();
}

bool confsrv_wanted(void)
{
	return !str_cmp(settings_str("calls.conference", nullptr), "server");
}

bool confsrv_active(void)
{
	return st.focus != nullptr;
}

bool confsrv_is_focus(const struct call *call)
{
	return st.focus && call && !str_cmp(call_id(call), st.focus);
}

int confsrv_describe(struct odict *o)
{
	// From here on the mode is "server", even while the factory is still being called; until the
	// room is known, "ready" is false and "participants" is empty.
	if (!st.focus)
		return odict_add_str(o, "mode", "local");
	struct odict *arr;
	int err = odict_alloc(&arr, 16);
	if (err)
		return err;
	for (size_t i = 0; i < st.partc && !err; i++)
		err = participant_encode(arr, &st.parts[i], i);
	err |= odict_add_str(o, "mode", "server");
	err |= odict_add_str(o, "call", st.focus);
	err |= odict_add_bool(o, "ready", st.room != nullptr);
	err |= odict_add_arr(o, "participants", arr);
	mem_deref(arr);
	return err;
}

int confsrv_factory_uri(char *buf, size_t size, const char *factory,
			const struct pl *host)
{
	if (!strncmp(factory, "sip:", 4) || !strncmp(factory, "sips:", 5)) {
		// The terminator needs a place too: with a size of 256, a URI of 255 characters fits and
		// one of 256 is refused.
		if (strlen(factory) >= size)
			return ENAMETOOLONG;
		str_ncpy(buf, factory, size);
		return 0;
	}
	// re_snprintf returns a negative value when the text doesn't fit, so a cut URI is never used.
	return re_snprintf(buf, size, "sip:%s@%r", factory, host) < 0
		? ENAMETOOLONG : 0;
}

namespace {

/* Calls the factory with the calls to move; they wait on hold. */
int start(struct call **calls, size_t count, const char **error)
{
	// The first call stands for all of them here, because confsrv_merge has checked that they
	// share one line.
	struct ua *ua = call_get_ua(calls[0]);
	const char *factory = settings_str("calls.conference_factory", nullptr);
	const struct uri *luri = account_luri(ua_account(ua));
	char uri[FACTORY_URI_MAX + 1];
	if (!str_isset(factory) || !luri || !pl_isset(&luri->host) ||
	    confsrv_factory_uri(uri, sizeof(uri), factory, &luri->host)) {
		*error = "no_factory";
		return EINVAL;
	}

	// The state and the waiting calls are recorded before the factory is called, as fallback needs
	// them if the call can't even be started.
	st.ua = ua;
	for (size_t i = 0; i < count && i < PENDING_MAX; i++) {
		(void)pending_add(calls[i]);
		if (!call_is_onhold(calls[i]))
			(void)call_set_hold(calls[i], true);
	}

	struct call *fc = nullptr;
	int err = ua_connect(ua, &fc, nullptr, uri, VIDMODE_OFF);
	if (!err)
		err = str_dup(&st.focus, call_id(fc));
	if (err) {
		_warning("confsrv: cannot call %s: %m\n", uri, err);
		fallback("factory_unreachable");
		// Not an error for the caller: fallback has taken over the waiting calls and sent its own
		// event with the reason.
		return 0;
	}
	tmr_start(&st.tmr, FACTORY_TIMEOUT_MS, timeout, nullptr);
	_info("confsrv: calling the conference factory %s\n", uri);
	conference_changed();
	return 0;
}

} // namespace

int confsrv_merge(struct call **calls, size_t count, const char **error)
{
	if (!calls || !count)
		return EINVAL;
	// All calls are compared before the first one is touched, so a mixed list changes nothing.
	for (size_t i = 1; i < count; i++) {
		if (call_get_ua(calls[i]) != call_get_ua(calls[0])) {
			*error = "not_same_line";
			return EXDEV_CODE;
		}
	}
	if (!st.focus)
		return start(calls, count, error);

	if (call_get_ua(calls[0]) != st.ua) {
		*error = "not_same_line";
		return EXDEV_CODE;
	}
	for (size_t i = 0; i < count; i++) {
		if (confsrv_is_focus(calls[i]))
			continue;
		// With the room known the call is referred at once. Before that it is queued, and
		// focus_established moves it.
		const int err = st.room ? move_call(calls[i])
					: pending_add(calls[i]);
		// Stops at the first failure; the calls handled before it stay moved or queued.
		if (err)
			return err;
	}
	return 0;
}

int confsrv_add(struct call *call, const char **error)
{
	if (!st.focus) {
		*error = "no_conference";
		return ENOENT;
	}
	return confsrv_merge(&call, 1, error);
}

int confsrv_remove(const char *entity, const char **error)
{
	if (!st.room) {
		*error = "no_conference";
		return ENOENT;
	}
	if (!participant_removable(entity)) {
		*error = "not_found";
		return ENOENT;
	}
	/* The entity came in the room's document: it goes into the REFER
	 * only as a URI that ends nothing there. */
	struct pl uri;
	pl_set_str(&uri, entity);
	if (!call_uri_text_ok(&uri)) {
		*error = "invalid";
		return EINVAL;
	}
	struct removal *r = (struct removal *)mem_zalloc(sizeof(*r),
							 removal_destructor);
	if (!r || str_dup(&r->entity, entity)) {
		mem_deref(r);
		return ENOMEM;
	}
	struct account *acc = ua_account(st.ua);
	const char *route = ua_outbound(st.ua);
	const int err = sipevent_refer(
		&r->sub, uag_sipevent_sock(), st.room, nullptr,
		account_aor(acc), ua_cuser(st.ua), route ? &route : nullptr,
		route ? 1 : 0, account_auth_h, acc, true, nullptr,
		refer_notify, refer_close, r,
		"Refer-To: <%s;method=BYE>\r\nReferred-By: <%s>\r\n", entity,
		account_aor(acc));
	if (err) {
		// r isn't in st.removals yet, which is fine for the destructor, since list_unlink ignores
		// an element that is in no list.
		mem_deref(r);
		return err;
	}
	list_append(&st.removals, &r->le, r);
	return 0;
}

// Only hangs up the leg and leaves st alone. Once there is a room, focus_closed clears the state
// when the leg's closed event arrives.
void confsrv_end(void)
{
	struct call *fc = uag_call_find(st.focus);
	if (call_up(fc))
		ua_hangup(call_get_ua(fc), fc, 0, nullptr);
}
