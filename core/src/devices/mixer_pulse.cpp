// The system mixer over libpulse: one connection, kept between questions
// and made again when it broke or the server's address changed, on a
// private main loop that this thread iterates with a deadline, so that a
// sound server that stops answering cannot hold the core thread long.
//
// The connection subscribes to the server's change events: a question
// first reads what the server sent meanwhile (without waiting) and is
// answered from the last lists read when no device, default or mute
// changed since. A server that can't be reached is tried again after a
// growing pause, not at every question: each attempt costs a new context
// (configuration files, shared-memory set-up).
#include "devices/devgroups.h"
#include "devices/mixer.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr uint64_t PULSE_WAIT_MS = 2000;
/* Pauses between attempts on a server that can't be reached. */
constexpr uint64_t RETRY_FIRST_MS = 2000;
constexpr uint64_t RETRY_MAX_MS = 30000;
/* Messages read at most before an answer, so that a chatty server
 * cannot hold the core thread. */
constexpr int PENDING_MAX = 64;

struct pulse_conn {
	pa_mainloop *ml = nullptr;
	pa_context *ctx = nullptr;
	uint64_t deadline = 0;
	std::string server;      /* PULSE_SERVER when it connected */
	bool subscribed = false; /* the server reports its changes */
	bool changed = false;    /* it reported one since the last read */
	struct mixer_info *last = nullptr;  /* the last lists read */
};

/* When to try an unreachable server again. */
struct backoff {
	uint64_t at = 0;
	uint64_t wait = 0;
	std::string server;      /* PULSE_SERVER the pauses are for */
};

pulse_conn shared;
backoff retry;

/* Runs the loop until done() holds; false when the deadline passed or
 * the connection failed. */
template <class F> bool pulse_run(struct pulse_conn *pc, F done)
{
	while (!done()) {
		const pa_context_state_t st = pa_context_get_state(pc->ctx);
		if (!PA_CONTEXT_IS_GOOD(st))
			return false;
		const uint64_t now = mono_ms();
		if (now >= pc->deadline)
			return false;
		if (pa_mainloop_prepare(pc->ml,
					(int)((pc->deadline - now) * 1000)) < 0 ||
		    pa_mainloop_poll(pc->ml) < 0 ||
		    pa_mainloop_dispatch(pc->ml) < 0)
			return false;
	}
	return true;
}

void pulse_close(struct pulse_conn *pc)
{
	if (pc->ctx) {
		pa_context_set_subscribe_callback(pc->ctx, nullptr, nullptr);
		pa_context_disconnect(pc->ctx);
		pa_context_unref(pc->ctx);
	}
	if (pc->ml)
		pa_mainloop_free(pc->ml);
	mem_deref(pc->last);
	*pc = {};
}

const char *server_env(void)
{
	const char *s = getenv("PULSE_SERVER");
	return s ? s : "";
}

/* Waits for an operation; false when it did not complete. */
bool pulse_wait(struct pulse_conn *pc, pa_operation *op)
{
	if (!op)
		return false;
	const bool ok = pulse_run(pc, [op] {
		return pa_operation_get_state(op) != PA_OPERATION_RUNNING;
	});
	if (!ok)
		pa_operation_cancel(op);
	pa_operation_unref(op);
	return ok;
}

void success_cb(pa_context *c, int success, void *arg)
{
	*(bool *)arg = success != 0;
}

void change_cb(pa_context *c, pa_subscription_event_type_t t, uint32_t idx,
	       void *arg)
{
	((struct pulse_conn *)arg)->changed = true;
}

/* Asks for the server's events about devices, defaults and mutes; without
 * them every question reads the lists again. */
void pulse_subscribe(struct pulse_conn *pc)
{
	bool ok = false;
	pa_context_set_subscribe_callback(pc->ctx, change_cb, pc);
	pc->subscribed = pulse_wait(pc, pa_context_subscribe(
		pc->ctx, (pa_subscription_mask_t)(PA_SUBSCRIPTION_MASK_SINK |
						  PA_SUBSCRIPTION_MASK_SOURCE |
						  PA_SUBSCRIPTION_MASK_SERVER),
		success_cb, &ok)) && ok;
}

/* Connects without starting a server: ENODEV when none answers. */
int pulse_open(struct pulse_conn *pc)
{
	pc->deadline = mono_ms() + PULSE_WAIT_MS;
	pc->server = server_env();
	pc->ml = pa_mainloop_new();
	if (!pc->ml)
		return ENOMEM;
	pc->ctx = pa_context_new(pa_mainloop_get_api(pc->ml), "svilo-mixer");
	if (!pc->ctx) {
		pulse_close(pc);
		return ENOMEM;
	}
	if (pa_context_connect(pc->ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN,
			       nullptr) < 0 ||
	    !pulse_run(pc, [pc] {
		    return pa_context_get_state(pc->ctx) == PA_CONTEXT_READY;
	    })) {
		pulse_close(pc);
		return ENODEV;
	}
	pulse_subscribe(pc);
	return 0;
}

/* Takes in what the server sent since the last question (its change
 * events) without waiting; false when the connection broke. */
bool pulse_catch_up(struct pulse_conn *pc)
{
	for (int i = 0; i < PENDING_MAX; i++) {
		const int n = pa_mainloop_iterate(pc->ml, 0, nullptr);
		if (n < 0)
			return false;
		if (n == 0)
			break;
	}
	return pa_context_get_state(pc->ctx) == PA_CONTEXT_READY;
}

/* A new connection, unless the last attempt failed a short while ago. */
int pulse_connect(struct pulse_conn *pc)
{
	if (retry.server != server_env())
		retry = {0, 0, server_env()};
	const uint64_t now = mono_ms();
	if (now < retry.at)
		return ENODEV;
	const int err = pulse_open(pc);
	if (err) {
		retry.wait = retry.wait
			? std::min(retry.wait * 2, RETRY_MAX_MS)
			: RETRY_FIRST_MS;
		retry.at = now + retry.wait;
		return err;
	}
	retry.at = retry.wait = 0;
	return 0;
}

/* The shared connection, made again unless it is ready for the same
 * server; *fresh tells whether it was just made. */
int pulse_get(struct pulse_conn **pcp, bool *fresh)
{
	*fresh = false;
	if (shared.ctx && (shared.server != server_env() ||
			   !pulse_catch_up(&shared)))
		pulse_close(&shared);
	if (!shared.ctx) {
		const int err = pulse_connect(&shared);
		if (err)
			return err;
		*fresh = true;
	}
	shared.deadline = mono_ms() + PULSE_WAIT_MS;
	*pcp = &shared;
	return 0;
}

/* Runs ask(conn) on the shared connection; a connection kept from before
 * that fails is made again once. ask returns 0 or an error, ENODEV when
 * the connection failed. */
template <class F> int pulse_ask(F ask)
{
	for (int attempt = 0; attempt < 2; attempt++) {
		struct pulse_conn *pc;
		bool fresh;
		int err = pulse_get(&pc, &fresh);
		if (err)
			return err;
		err = ask(pc);
		if (err != ENODEV)
			return err;
		pulse_close(pc);
		if (fresh)
			return err;
	}
	return ENODEV;
}

const char *prop(const pa_proplist *pl, const char *key)
{
	const char *v = pa_proplist_gets(pl, key);
	return v ? v : "";
}

/* The transport from the device's properties. */
std::string bus_of(const pa_proplist *pl)
{
	const std::string bus = prop(pl, PA_PROP_DEVICE_BUS);
	if (bus == "usb" || bus == "bluetooth" || bus == "pci")
		return bus;
	if (!strcmp(prop(pl, PA_PROP_DEVICE_FORM_FACTOR), "internal"))
		return "builtin";
	return "";
}

struct query {
	struct mixer_info *mi;
	bool failed;
};

template <class Info>
void dev_add(struct query *q, const Info *i, bool is_source, bool muted)
{
	struct mixer_dev d = {};
	d.uid = i->name;
	d.description = str_isset(i->description) ? i->description : d.uid;
	d.is_source = is_source;
	d.muted = is_source && muted;
	d.bus = bus_of(i->proplist);
	d.product = prop(i->proplist, PA_PROP_DEVICE_PRODUCT_NAME);
	d.headset = mixer_form_is_headset(
		prop(i->proplist, PA_PROP_DEVICE_FORM_FACTOR));
	d.group = devgroup_key_of_name(d.uid);
	d.port = devgroup_usb_port(d.bus, prop(i->proplist, "device.bus_path"));
	q->mi->devices.push_back(std::move(d));
}

void server_cb(pa_context *c, const pa_server_info *i, void *arg)
{
	struct query *q = (struct query *)arg;
	if (!i) {
		q->failed = true;
		return;
	}
	q->mi->default_source = i->default_source_name
		? i->default_source_name : "";
	q->mi->default_sink = i->default_sink_name ? i->default_sink_name : "";
}

void source_cb(pa_context *c, const pa_source_info *i, int eol, void *arg)
{
	struct query *q = (struct query *)arg;
	if (eol < 0)
		q->failed = true;
	else if (i && i->monitor_of_sink == PA_INVALID_INDEX && i->name)
		dev_add(q, i, true, i->mute);
}

void sink_cb(pa_context *c, const pa_sink_info *i, int eol, void *arg)
{
	struct query *q = (struct query *)arg;
	if (eol < 0)
		q->failed = true;
	else if (i && i->name)
		dev_add(q, i, false, false);
}

/* Names the devices as the "coreaudio" driver lists them, by their
 * descriptions, which it compares ignoring case: a description taken by
 * an earlier device of the same direction leaves the later one its uid,
 * which the driver opens too. */
void names_give(struct mixer_info *mi)
{
	for (size_t i = 0; i < mi->devices.size(); i++) {
		struct mixer_dev &d = mi->devices[i];
		d.name = d.description;
		for (size_t j = 0; j < i; j++) {
			const struct mixer_dev &e = mi->devices[j];
			if (e.is_source == d.is_source &&
			    !strcasecmp(e.name.c_str(), d.name.c_str())) {
				d.name = d.uid;
				break;
			}
		}
	}
}

/* The server names its default devices by their uids. */
void default_rename(const struct mixer_info *mi, std::string &dflt,
		    bool is_source)
{
	for (const struct mixer_dev &d : mi->devices)
		if (d.is_source == is_source && d.uid == dflt) {
			dflt = d.name;
			return;
		}
}

/* Reads the server's lists into a new answer. */
int lists_read(struct pulse_conn *pc, struct mixer_info **out)
{
	struct query q = {mixer_info_alloc("pulse"), false};
	if (!q.mi)
		return ENOMEM;
	/* The "coreaudio" driver opens the server's devices. */
	q.mi->driver = "coreaudio";
	const bool ok =
		pulse_wait(pc, pa_context_get_server_info(pc->ctx, server_cb,
							  &q)) &&
		pulse_wait(pc, pa_context_get_source_info_list(pc->ctx,
							       source_cb, &q)) &&
		pulse_wait(pc, pa_context_get_sink_info_list(pc->ctx, sink_cb,
							     &q));
	if (!ok || q.failed) {
		mem_deref(q.mi);
		return ENODEV;
	}
	names_give(q.mi);
	default_rename(q.mi, q.mi->default_source, true);
	default_rename(q.mi, q.mi->default_sink, false);
	*out = q.mi;
	return 0;
}

int info_copy(struct mixer_info **out, const struct mixer_info *from)
{
	struct mixer_info *mi = mixer_info_alloc(from->label);
	if (!mi)
		return ENOMEM;
	mi->driver = from->driver;
	mi->default_source = from->default_source;
	mi->default_sink = from->default_sink;
	mi->devices = from->devices;
	*out = mi;
	return 0;
}

} // namespace

int mixer_pulse_query(struct mixer_info **out)
{
	return pulse_ask([out](struct pulse_conn *pc) {
		if (!pc->subscribed || pc->changed || !pc->last) {
			/* An event while the lists are read asks for the
			 * next read. */
			pc->changed = false;
			struct mixer_info *mi = nullptr;
			const int err = lists_read(pc, &mi);
			if (err)
				return err;
			mem_deref(pc->last);
			pc->last = mi;
		}
		return info_copy(out, pc->last);
	});
}

int mixer_pulse_set_mute(const char *name, bool mute)
{
	struct mixer_info *mi = nullptr;
	int err = mixer_pulse_query(&mi);
	if (err)
		return err;
	const struct mixer_dev *d = mixer_find(mi, name, true);
	const std::string uid = d ? d->uid : "";
	mem_deref(mi);
	if (uid.empty())
		return ENOENT;

	return pulse_ask([&uid, mute](struct pulse_conn *pc) {
		bool done = false;
		if (!pulse_wait(pc, pa_context_set_source_mute_by_name(
					    pc->ctx, uid.c_str(), mute,
					    success_cb, &done)))
			return ENODEV;
		pc->changed = true;
		return done ? 0 : EIO;
	});
}

void mixer_pulse_close(void)
{
	pulse_close(&shared);
	retry = {};
}

void mixer_pulse_retry_now(void)
{
	retry.at = 0;
}
