// Call-centre agent status: the agents of the provisioned configuration,
// shown to the interface ("agent.list", "agent.changed"), changed through
// the service ("agent.set") and followed live through a presence
// subscription per line (presence.cpp).
#include "corefeatures.h"
#include "services/client.h"
#include "services/agent/agent_int.h"

#include "bevent.h"
#include "cmd.h"
#include "events.h"
#include "log.h"
#include "services/clock.h"
#include "services/net/failcause.h"
#include "services/net/urlpath.h"
#include "services/prov/prov.h"
#include "store.h"

#include <cstring>

namespace {

enum {
	AGENT_ID_MAX = 32,
	// Counts from a 202 reply to the sync that checks whether the new status took hold.
	CONFIRM_DELAY_MS = 4000,
};

// The list holds one owned reference. A provisioned array with no entries is stored as null too,
// so null alone means there is nothing to show.
struct {
	struct odict *agents;     /* null: no list */
	struct tmr tmr;
	struct svc_client client;
} st;

// Builds the reply object. "agents" is an array even without a list, so the interface need not
// handle a missing key. On failure *out is null again.
int list_object(struct odict **out)
{
	int err = odict_alloc(out, 4);
	if (err)
		return err;
	if (st.agents)
		err = odict_add_arr(*out, "agents", st.agents);
	else {
		struct odict *empty = nullptr;
		err = odict_alloc(&empty, 1);
		if (!err)
			err = odict_add_arr(*out, "agents", empty);
		mem_deref(empty);
	}
	if (err)
		*out = (struct odict *)mem_deref(*out);
	return err;
}

// The list is cleared before the event goes out, so agent_emit_changed sends an empty array.
// Without an earlier list there is no event.
void drop_list(void)
{
	tmr_cancel(&st.tmr);
	agent_watch_flush();
	const bool had = st.agents != nullptr;
	st.agents = (struct odict *)mem_deref(st.agents);
	if (had)
		agent_emit_changed();
}

// Takes over the provisioned agents, merged with the statuses the watches have seen. If the merge
// fails, the current list stays.
void config_handler(const struct odict *cfg)
{
	const struct odict *arr = cfg ? odict_get_arr(cfg, "agents") : nullptr;
	const struct odict *next = arr && odict_count(arr, false) ? arr
								 : nullptr;
	if (json_same(next, st.agents))
		return;

	struct odict *copy = nullptr;
	if (next) {
		struct agent_seen seen[64];
		const size_t n = agent_watch_seen(seen, ARRAY_SIZE(seen));
		bool changed = false;
		if (agent_list_apply(&copy, next, seen, n, false, &changed))
			return;
		// The second comparison is needed because the merge can bring the copy back to what is
		// already shown, for example when the configuration differs only in a status seen live.
		if (json_same(copy, st.agents)) {
			mem_deref(copy);
			return;
		}
	}
	mem_deref(st.agents);
	st.agents = copy;
	// The new list must be in place by now, since agent_list() hands out st.agents.
	agent_watch_prune();
	agent_watch_pass_all();
	agent_emit_changed();
}

void forget_handler(void)
{
	drop_list();
}

void confirm_timeout(void *arg)
{
	prov_sync_soon();
}

// The service's own code comes first. Without one, a transport error gives "unreachable" and a
// bare HTTP status such as 500 gives "failed". The result may point into json and is valid only as
// long as json is.
const char *error_code(int err, const struct odict *json)
{
	const struct odict *e = json ? odict_get_obj(json, "error") : nullptr;
	const char *code = e ? odict_get_str(e, "code") : nullptr;
	if (code)
		return code;
	return err ? "unreachable" : "failed";
}

// cmd_set has already shown the requested status, so both outcomes lead to a sync: 4 seconds after
// a 202, which only says the request was accepted, and at once after anything else.
void set_reply(int err, uint16_t status, const struct odict *json,
	       const char *etag, void *arg)
{
	const char *id = (const char *)arg;
	if (!err && status == 202) {
		svc_tmr_start(&st.tmr, "agent.confirm", CONFIRM_DELAY_MS,
			      confirm_timeout, nullptr);
		return;
	}
	char why[NET_CAUSE_MAX];
	_warning("agent: %s: %s (%u)\n", id,
		 net_failure_cause(why, sizeof(why), err, status, nullptr),
		 status);
	struct odict *ev = nullptr;
	if (!core_event_alloc(&ev, "agent.failed")) {
		int e = odict_add_str(ev, "agent", id);
		e |= odict_add_str(ev, "code", error_code(err, json));
		if (e)
			mem_deref(ev);
		else
			core_event_send(ev);
	}
	prov_sync_soon();
}

int cmd_list(const struct odict *args, struct odict **data,
	     const char **error)
{
	return list_object(data);
}

// Shows the new status before the service has answered. The change is made in a separate list, so
// a request that cannot be sent leaves the current one untouched.
int cmd_set(const struct odict *args, struct odict **data,
	    const char **error)
{
	const char *id = odict_get_str(args, "agent");
	const char *status = odict_get_str(args, "status");
	if (!net_path_segment_ok(id) || strlen(id) > AGENT_ID_MAX ||
	    !agent_status_is_word(status)) {
		*error = "invalid";
		return EINVAL;
	}
	struct odict *next = nullptr;
	int err = st.agents ? agent_list_set(&next, st.agents, id, status)
			    : ENOENT;
	if (err) {
		*error = err == ENOENT ? "not_found" : nullptr;
		return err;
	}

	// The longest path is 10 + 32 + 7 = 49 characters, which fits because the id was limited to
	// AGENT_ID_MAX above.
	char path[64];
	char *owned = nullptr;
	struct odict *body = nullptr;
	(void)re_snprintf(path, sizeof(path), "/v1/agent/%s/status", id);
	err = str_dup(&owned, id);
	if (!err)
		err = odict_alloc(&body, 2);
	if (!err)
		err = odict_add_str(body, "status", status);
	if (!err) {
		err = prov_request_owned("POST", path, body, set_reply, owned);
		if (err)
			*error = "not_active";
	}
	mem_deref(body);
	// Drops this function's reference only; set_reply reads the id later through its arg.
	mem_deref(owned);
	if (err) {
		mem_deref(next);
		return err;
	}
	agent_list_replace(next);
	agent_emit_changed();
	return 0;
}

const struct svi_cmd cmd_table[] = {
	{"agent.list", cmd_list},
	{"agent.set", cmd_set},
};

// A line is subscribed once it has registered and dropped when it unregisters or shuts down.
// Events without a user agent are ignored.
void bus_handler(enum bevent_ev ev, struct bevent *event, void *arg)
{
	struct ua *ua = bevent_get_ua(event);
	if (!ua)
		return;
	switch (ev) {
	case BEVENT_REGISTER_OK:
		agent_watch_pass(ua);
		break;
	case BEVENT_UNREGISTERING:
	case BEVENT_SHUTDOWN:
		agent_watch_drop_ua(ua);
		break;
	default:
		break;
	}
}

} // namespace

const struct odict *agent_list(void)
{
	return st.agents;
}

// Takes over the caller's reference. The old list is released first, so agents must not be the
// current list itself.
void agent_list_replace(struct odict *agents)
{
	mem_deref(st.agents);
	st.agents = agents;
}

// Sends the whole list, not a difference. When memory runs out the event is dropped.
void agent_emit_changed(void)
{
	struct odict *ev = nullptr, *list = nullptr;
	if (core_event_alloc(&ev, "agent.changed"))
		return;
	int err = list_object(&list);
	if (!err)
		err = odict_add_arr(ev, "agents", odict_get_arr(list, "agents"));
	mem_deref(list);
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

int agent_init(void)
{
	// The state is set up before the client starts, as config_handler and the commands use it from
	// then on.
	st.agents = nullptr;
	tmr_init(&st.tmr);
	svc_client_start(&st.client, cmd_table, ARRAY_SIZE(cmd_table),
			 config_handler, forget_handler);
	return bevent_register(bus_handler, nullptr);
}

// The event sources are detached first, so that no handler fills the list or starts the timer
// again during the cleanup. Unlike drop_list, this sends no event.
void agent_close(void)
{
	bevent_unregister(bus_handler);
	(void)svc_client_stop(&st.client);
	tmr_cancel(&st.tmr);
	agent_watch_flush();
	st.agents = (struct odict *)mem_deref(st.agents);
}
