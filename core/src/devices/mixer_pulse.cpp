// The system mixer over libpulse: one connection, kept between questions
// and made again when it broke or the server's address changed, on a
// private main loop that this thread iterates with a deadline, so that a
// sound server that stops answering cannot hold the core thread long.
#include "devices/mixer.h"

#include <pulse/pulseaudio.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint64_t PULSE_WAIT_MS = 2000;

struct pulse_conn {
	pa_mainloop *ml = nullptr;
	pa_context *ctx = nullptr;
	uint64_t deadline = 0;
	std::string server;     /* PULSE_SERVER when it connected */
};

pulse_conn shared;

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
		pa_context_disconnect(pc->ctx);
		pa_context_unref(pc->ctx);
	}
	if (pc->ml)
		pa_mainloop_free(pc->ml);
	*pc = {};
}

const char *server_env(void)
{
	const char *s = getenv("PULSE_SERVER");
	return s ? s : "";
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
	return 0;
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

/* The shared connection, made again unless it is ready for the same
 * server; *fresh tells whether it was just made. */
int pulse_get(struct pulse_conn **pcp, bool *fresh)
{
	*fresh = false;
	if (shared.ctx && (shared.server != server_env() ||
			   pa_context_get_state(shared.ctx) !=
			   PA_CONTEXT_READY))
		pulse_close(&shared);
	if (!shared.ctx) {
		const int err = pulse_open(&shared);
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

struct query {
	struct mixer_info *mi;
	bool failed;
};

template <class Info>
void dev_add(struct query *q, const Info *i, bool is_source, bool muted)
{
	struct mixer_dev d = {};
	d.name = i->name ? i->name : "";
	d.description = str_isset(i->description) ? i->description : d.name;
	d.is_source = is_source;
	d.muted = is_source && muted;
	d.bus = bus_of(i->proplist);
	d.product = prop(i->proplist, PA_PROP_DEVICE_PRODUCT_NAME);
	d.headset = mixer_form_is_headset(
		prop(i->proplist, PA_PROP_DEVICE_FORM_FACTOR));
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

struct found {
	bool any;
};

void source_found(pa_context *c, const pa_source_info *i, int eol, void *arg)
{
	if (i && i->monitor_of_sink == PA_INVALID_INDEX)
		((struct found *)arg)->any = true;
}

void success_cb(pa_context *c, int success, void *arg)
{
	*(bool *)arg = success != 0;
}

} // namespace

int mixer_pulse_query(struct mixer_info **out)
{
	return pulse_ask([out](struct pulse_conn *pc) {
		struct query q = {mixer_info_alloc("pulse"), false};
		if (!q.mi)
			return ENOMEM;
		/* The "coreaudio" driver opens the server's devices by
		 * name. */
		q.mi->driver = "coreaudio";
		const bool ok =
			pulse_wait(pc, pa_context_get_server_info(
					   pc->ctx, server_cb, &q)) &&
			pulse_wait(pc, pa_context_get_source_info_list(
					   pc->ctx, source_cb, &q)) &&
			pulse_wait(pc, pa_context_get_sink_info_list(
					   pc->ctx, sink_cb, &q));
		if (!ok || q.failed) {
			mem_deref(q.mi);
			return ENODEV;
		}
		*out = q.mi;
		return 0;
	});
}

int mixer_pulse_set_mute(const char *name, bool mute)
{
	return pulse_ask([name, mute](struct pulse_conn *pc) {
		struct found f = {false};
		bool done = false;
		if (!pulse_wait(pc, pa_context_get_source_info_by_name(
					    pc->ctx, name, source_found, &f)))
			return ENODEV;
		if (!f.any)
			return ENOENT;
		if (!pulse_wait(pc, pa_context_set_source_mute_by_name(
					    pc->ctx, name, mute, success_cb,
					    &done)) || !done)
			return EIO;
		return 0;
	});
}

void mixer_pulse_close(void)
{
	pulse_close(&shared);
}
