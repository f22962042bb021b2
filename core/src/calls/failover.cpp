// Line failover: a line with two outbound proxies registers through both
// and sends its other requests through one of them, its route. The line
// moves to the backup when the primary's registration fails while the
// backup is registered, and an outgoing call that gets no response at all
// within 3 s moves to the other server; while on the backup, the line
// looks every 60 s whether the primary is registered again and returns
// to it. Each move is told with "account.server".
#include "corefeatures.h"

#include "account.h"
#include "bevent.h"
#include "call.h"
#include "events.h"
#include "log.h"
#include "ua.h"

#include <atomic>
#include <cstring>
#include <strings.h>

namespace {

enum {
	NO_ANSWER_MS = 3000,
	BACK_AFTER_MS = 60000,
	BACK_TICK_MS = 1000,
	CALL_ID_MAX = 127,
};

const char *const server_names[] = {"primary", "backup"};

struct failover_line {
	struct le le;
	struct ua *ua;
	// Index of the server in use, 0 for the primary and 1 for the backup, as in server_names and
	// in the calls that take a server index.
	unsigned route;
	uint64_t back_at;      /* failover clock, ms */
	struct tmr back_tmr;
};

// An outgoing call being watched for its first response. It points to its line without owning it,
// so it has to be released before the line.
struct failover_call {
	struct le le;
	struct failover_line *line;
	char call_id[CALL_ID_MAX + 1];
	struct tmr tmr;
};

struct list linel = LIST_INIT;
struct list calll = LIST_INIT;
std::atomic<media_clock_h *> clock_h{nullptr};

uint64_t now_ms(void)
{
	media_clock_h *h = clock_h.load();
	return h ? h() : mono_ms();
}

void line_destructor(void *arg)
{
	// The timer carries the line as its argument, so it must not outlive it.
	struct failover_line *l = (struct failover_line *)arg;
	tmr_cancel(&l->back_tmr);
	list_unlink(&l->le);
}

void call_destructor(void *arg)
{
	struct failover_call *c = (struct failover_call *)arg;
	tmr_cancel(&c->tmr);
	list_unlink(&c->le);
}

struct failover_line *line_find(const struct ua *ua)
{
	for (struct le *le = linel.head; le; le = le->next) {
		struct failover_line *l = (struct failover_line *)le->data;
		if (l->ua == ua)
			return l;
	}
	return nullptr;
}

struct failover_call *call_find(const char *id)
{
	for (struct le *le = calll.head; le && id; le = le->next) {
		struct failover_call *c = (struct failover_call *)le->data;
		if (!str_cmp(c->call_id, id))
			return c;
	}
	return nullptr;
}

// Declared ahead because switch_route() starts this timer and back_check() calls switch_route() in
// turn.
void back_check(void *arg);

void send_server(const struct failover_line *l)
{
	struct odict *ev;
	const char *account = account_id(l->ua);
	if (!account || core_event_alloc(&ev, "account.server"))
		return;
	int err = odict_add_str(ev, "account", account);
	err |= odict_add_str(ev, "server", server_names[l->route]);
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

void switch_route(struct failover_line *l, unsigned route, const char *why)
{
	if (l->route == route)
		return;
	struct account *acc = ua_account(l->ua);
	// The account is changed first. If that fails, the stored route, the timer and the reported
	// server all stay as they were.
	if (account_set_route(acc, route))
		return;
	l->route = route;
	_info("failover: %s: new requests through the %s server (%s)\n",
	      account_aor(acc), server_names[route], why);
	if (route == 1) {
		// The wait is a deadline polled every second instead of one long timer, so it follows the
		// failover clock even if that is replaced: a move at 5000 ms may go back from 65000 ms on.
		l->back_at = now_ms() + BACK_AFTER_MS;
		tmr_start(&l->back_tmr, BACK_TICK_MS, back_check, l);
	}
	else {
		tmr_cancel(&l->back_tmr);
	}
	send_server(l);
}

/* While on the backup: every 60 s (on the failover clock) back to the
 * primary when it is registered. */
void back_check(void *arg)
{
	struct failover_line *l = (struct failover_line *)arg;
	if (l->route != 1)
		return;
	if (now_ms() >= l->back_at) {
		if (ua_regok_ix(l->ua, 0)) {
			switch_route(l, 0, "the primary is back");
			return;
		}
		// The primary isn't registered, so the next look is a full 60 s away; the ticks in between
		// only compare the time.
		l->back_at = now_ms() + BACK_AFTER_MS;
	}
	tmr_start(&l->back_tmr, BACK_TICK_MS, back_check, l);
}

void registration_changed(struct failover_line *l)
{
	// A failed registration alone moves nothing: the other server has to be registered, otherwise
	// the line stays where it is. From the backup this can bring the line back before the 60 s are
	// over.
	if (l->route == 0 && ua_regfailed_ix(l->ua, 0) && ua_regok_ix(l->ua, 1))
		switch_route(l, 1, "the primary's registration failed");
	else if (l->route == 1 && ua_regfailed_ix(l->ua, 1) &&
		 ua_regok_ix(l->ua, 0))
		switch_route(l, 0, "the backup's registration failed");
}

void no_answer(void *arg)
{
	struct failover_call *c = (struct failover_call *)arg;
	struct call *call = uag_call_find(c->call_id);
	// Nothing is done for a call that has ended or left the outgoing state, and a call that was
	// already rerouted isn't moved a second time, so it can't bounce between the servers.
	if (!call || call_state(call) != CALL_STATE_OUTGOING ||
	    call_rerouted(call))
		return;
	// The call is asked for its server, not the line, because the line may have moved since the
	// call began.
	const unsigned used = call_route_ix(call);
	const unsigned other = used ? 0 : 1;
	if (!ua_regok_ix(c->line->ua, other)) {
		_info("failover: no answer from the %s server, and the other "
		      "isn't registered\n", server_names[used]);
		return;
	}
	_info("failover: no answer from the %s server in %u ms, the call goes "
	      "to the other\n", server_names[used], (unsigned)NO_ANSWER_MS);
	// The line follows only when the call itself could be moved.
	if (!call_reroute(call, other))
		switch_route(c->line, other, "a call got no answer");
}

void calls_of_line_drop(const struct failover_line *l)
{
	struct le *le = calll.head;
	while (le) {
		struct failover_call *c = (struct failover_call *)le->data;
		// The next element is read before the release, since the destructor unlinks the current
		// one.
		le = le->next;
		if (c->line == l)
			mem_deref(c);
	}
}

void call_outgoing(struct failover_line *l, struct call *call)
{
	// A repeated event for the same call neither adds a second record nor restarts the 3 s.
	if (call_find(call_id(call)))
		return;
	struct failover_call *c = (struct failover_call *)mem_zalloc(
		sizeof(*c), call_destructor);
	if (!c)
		return;
	c->line = l;
	str_ncpy(c->call_id, call_id(call), sizeof(c->call_id));
	tmr_init(&c->tmr);
	list_append(&calll, &c->le, c);
	tmr_start(&c->tmr, NO_ANSWER_MS, no_answer, c);
}

void bus_handler(enum bevent_ev ev, struct bevent *event, void *arg)
{
	struct call *call = bevent_get_call(event);
	struct ua *ua = bevent_get_ua(event);
	// An event may carry only the call; its line is then found through the call's user agent.
	// Events of user agents that weren't added as failover lines are ignored.
	if (!ua && call)
		ua = call_get_ua(call);
	struct failover_line *l = ua ? line_find(ua) : nullptr;
	if (!l)
		return;

	switch (ev) {
	case BEVENT_REGISTER_OK:
	case BEVENT_REGISTER_FAIL:
		registration_changed(l);
		break;
	case BEVENT_CALL_OUTGOING:
		if (call)
			call_outgoing(l, call);
		break;
	case BEVENT_CALL_RINGING:
	case BEVENT_CALL_PROGRESS:
	case BEVENT_CALL_ESTABLISHED:
		// A rerouted call that makes progress shows which server works, so the line moves there.
		// If no_answer() already moved it, switch_route() finds the same route and does nothing.
		if (call && call_rerouted(call))
			switch_route(l, call_route_ix(call),
				     "a call failed on the other server");
		// The call has been responded to, so its record and timer go; a call that isn't watched
		// gives null, which mem_deref() accepts.
		if (call)
			mem_deref(call_find(call_id(call)));
		break;
	case BEVENT_CALL_CLOSED:
		if (call)
			mem_deref(call_find(call_id(call)));
		break;
	default:
		break;
	}
}

/* The value of the Call-ID header ("Call-ID:" in any case, or the
 * compact "i:") of a message, within its length. */
bool find_call_id(const struct pl *msg, struct pl *val)
{
	for (size_t i = 0; i + 1 < msg->l; i++) {
		// A header is only looked for right after a line feed, which skips the status line and any
		// match in the middle of a line.
		if (msg->p[i] != '\n')
			continue;
		const char *p = msg->p + i + 1;
		const size_t left = msg->l - i - 1;
		size_t n;
		if (left >= 8 && !strncasecmp(p, "Call-ID:", 8))
			n = 8;
		else if (left >= 2 && (p[0] == 'i' || p[0] == 'I') &&
			 p[1] == ':')
			n = 2;
		else
			continue;
		// Blanks before the value are skipped: in "Call-ID:  abc" n goes from 8 to 10 and end
		// stops at 13, which gives a length of 3. An empty value ends the search without a result.
		while (n < left && (p[n] == ' ' || p[n] == '\t'))
			++n;
		size_t end = n;
		while (end < left && p[end] != '\r' && p[end] != '\n')
			++end;
		if (end == n)
			return false;
		val->p = p + n;
		val->l = end - n;
		return true;
	}
	return false;
}

} // namespace

int failover_init(void)
{
	return bevent_register(bus_handler, nullptr);
}

void failover_close(void)
{
	// Calls are flushed before lines because they point to them, and the handler is removed first
	// so that no event adds new ones.
	bevent_unregister(bus_handler);
	list_flush(&calll);
	list_flush(&linel);
}

bool failover_active(void)
{
	return linel.head != nullptr;
}

void failover_sip(bool tx, const struct pl *msg)
{
	static const char status[] = "SIP/2.0 ";
	// Only received responses matter, and with no watched call the message isn't looked at at all.
	// The text is compared by length, as it needn't end in a null byte.
	if (tx || !calll.head || !msg || msg->l < sizeof(status) - 1 ||
	    strncmp(msg->p, status, sizeof(status) - 1))
		return;
	struct pl id;
	if (!find_call_id(msg, &id))
		return;
	for (struct le *le = calll.head; le; le = le->next) {
		struct failover_call *c = (struct failover_call *)le->data;
		// Any response with this Call-ID stops the 3 s timer, even a provisional one such as 100.
		// The record stays until the call makes progress or closes.
		if (!pl_strcmp(&id, c->call_id))
			tmr_cancel(&c->tmr);
	}
}

int failover_line_add(struct ua *ua)
{
	if (!ua)
		return EINVAL;
	// Adding a line twice succeeds and keeps the existing record with its route.
	if (line_find(ua))
		return 0;
	// The zeroed memory makes route 0, so a new line starts on the primary.
	struct failover_line *l = (struct failover_line *)mem_zalloc(
		sizeof(*l), line_destructor);
	if (!l)
		return ENOMEM;
	l->ua = ua;
	tmr_init(&l->back_tmr);
	list_append(&linel, &l->le, l);
	// This comes after the list has changed, so failover_active() already gives the new answer.
	events_sip_trace_refresh();
	return 0;
}

void failover_line_remove(struct ua *ua)
{
	struct failover_line *l = line_find(ua);
	if (!l)
		return;
	// The watched calls go first, since their timers would otherwise use the released line.
	calls_of_line_drop(l);
	mem_deref(l);
	events_sip_trace_refresh();
}

const char *failover_server(const struct ua *ua)
{
	const struct failover_line *l = line_find(ua);
	// Null tells that the user agent isn't a failover line.
	return l ? server_names[l->route] : nullptr;
}

void failover_clock_set(media_clock_h *clockh)
{
	clock_h.store(clockh);
}
