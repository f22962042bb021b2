/*
 * Tells whether a Call-ID belongs to this computer by looking in a ring of the last 16 closed
 * calls, then among the live ones. Each call is known by two ids, and either one matches.
 * owncalls_closed must run while the call's ids can still be read.
 */
#include "owncalls.h"

#include "call.h"
#include "ua.h"

namespace {

enum {
	CLOSED_MAX = 16,
	ID_MAX = 127,
};

/* The key and the wire's Call-ID of the last calls that closed, the
 * oldest overwritten first. */
struct closed_call {
	char id[ID_MAX + 1];
	char wire[ID_MAX + 1];
};

closed_call closed[CLOSED_MAX];
size_t next_slot;

bool names(const char *id, const char *wanted)
{
	// Unused ring slots hold empty ids, which must not match anything.
	return id && id[0] && !str_cmp(id, wanted);
}

struct live_walk {
	const char *wanted;
	bool found;
};

bool live_match(const struct call *call, void *arg)
{
	const live_walk *w = (const live_walk *)arg;
	return names(call_id(call), w->wanted) ||
	       names(call_wire_id(call), w->wanted);
}

void live_found(struct call *call, void *arg)
{
	(void)call;
	((live_walk *)arg)->found = true;
}

} // namespace

void owncalls_closed(const struct call *call)
{
	if (!call)
		return;
	closed_call &c = closed[next_slot];
	str_ncpy(c.id, call_id(call) ? call_id(call) : "", sizeof(c.id));
	str_ncpy(c.wire, call_wire_id(call) ? call_wire_id(call) : "",
		 sizeof(c.wire));
	// Wraps from 15 to 0, so the seventeenth closed call replaces the first.
	next_slot = (next_slot + 1) % CLOSED_MAX;
}

bool owncalls_has(const char *wanted)
{
	if (!str_isset(wanted))
		return false;
	for (const closed_call &c : closed)
		if (names(c.id, wanted) || names(c.wire, wanted))
			return true;
	live_walk w = {wanted, false};
	uag_filter_calls(live_found, live_match, &w);
	return w.found;
}

void owncalls_forget(void)
{
	for (closed_call &c : closed)
		c = {};
	next_slot = 0;
}
