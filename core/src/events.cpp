// Events to the interface: each one JSON object handed as text to the
// event callback. Also the engine log handler ("log" events and the core
// log file), the event-bus handler and the SIP trace.
#include "events.h"

#include "bevent.h"
#include "corefeatures.h"
#include "log.h"
#include "logfile.h"
#include "ua.h"

#include <atomic>

namespace {

std::atomic<svilo_event_h *> event_h{nullptr};
std::atomic<void *> event_arg{nullptr};
bool trace_events;

const char *level_word(uint32_t level)
{
	switch (level) {
	case LEVEL_DEBUG: return "debug";
	case LEVEL_INFO:  return "info";
	case LEVEL_WARN:  return "warn";
	case LEVEL_ERROR: return "error";
	default:          return "info";
	}
}

void print_addr(char *buf, size_t size, const struct sa *sa)
{
	if (re_snprintf(buf, size, "%J", sa) < 0)
		buf[0] = '\0';
}

/* "msg" with credentials masked: traces and log lines reach the
 * interface's own log and support reports. */
int add_masked(struct odict *ev, const struct pl *text)
{
	char *raw = nullptr, *masked = nullptr;
	int err = pl_strdup(&raw, text);
	if (!err)
		err = redact_dup(&masked, raw);
	if (!err)
		err = odict_add_str(ev, "msg", masked);
	mem_deref(raw);
	mem_deref(masked);
	return err;
}

void sip_trace_handler(bool tx, enum sip_transp tp, const struct sa *src,
		       const struct sa *dst, const uint8_t *pkt, size_t len,
		       void *arg)
{
	char srcs[64], dsts[64];
	struct pl msg = {(const char *)pkt, len};

	callrec_sip(tx, (const char *)pkt, len);
	failover_sip(tx, &msg);

	print_addr(srcs, sizeof(srcs), src);
	print_addr(dsts, sizeof(dsts), dst);

	logfile_trace(tx, sip_transp_name(tp), srcs, dsts, &msg);

	if (!trace_events)
		return;

	struct odict *ev;
	if (core_event_alloc(&ev, "sip.trace"))
		return;
	int err = odict_add_str(ev, "dir", tx ? "tx" : "rx");
	err |= odict_add_str(ev, "transport", sip_transp_name(tp));
	err |= odict_add_str(ev, "src", srcs);
	err |= odict_add_str(ev, "dst", dsts);
	err |= add_masked(ev, &msg);
	if (err) {
		mem_deref(ev);
		return;
	}
	core_event_send(ev);
}

/* The engine's events that concern the interface become JSON events here;
 * the rows for lines and calls join as those are built. */
void bus_handler(enum bevent_ev ev, struct bevent *event, void *arg)
{
}

} // namespace

void core_event_handler_set(svilo_event_h *h, void *arg)
{
	event_arg.store(arg);
	event_h.store(h);
}

int core_event_alloc(struct odict **ev, const char *name)
{
	if (!ev || !name)
		return EINVAL;
	int err = odict_alloc(ev, 8);
	if (err)
		return err;
	err = odict_add_str(*ev, "ev", name);
	if (err)
		*ev = (struct odict *)mem_deref(*ev);
	return err;
}

void core_event_send(struct odict *ev)
{
	if (!ev)
		return;
	char *text = nullptr;
	svilo_event_h *h = event_h.load();
	if (h && re_sdprintf(&text, "%H", json_encode_odict, ev) >= 0 && text)
		h(text, event_arg.load());
	mem_deref(text);
	mem_deref(ev);
}

void core_log_handler(uint32_t level, const char *msg)
{
	const char *word = level_word(level);
	struct pl line;
	pl_set_str(&line, msg);
	while (line.l && (line.p[line.l - 1] == '\n' ||
			  line.p[line.l - 1] == '\r'))
		--line.l;

	char *text = nullptr;
	if (pl_strdup(&text, &line))
		return;
	logfile_log(word, text);
	mem_deref(text);

	struct odict *ev;
	if (core_event_alloc(&ev, "log"))
		return;
	int err = odict_add_str(ev, "level", word);
	err |= odict_add_int(ev, "t", (int64_t)mono_ms());
	err |= add_masked(ev, &line);
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

int events_init(void)
{
	return bevent_register(bus_handler, nullptr);
}

void events_close(void)
{
	bevent_unregister(bus_handler);
	trace_events = false;
	events_sip_trace_refresh();
}

void events_sip_trace(bool on)
{
	trace_events = on;
	events_sip_trace_refresh();
}

void events_sip_trace_refresh(void)
{
	struct sip *sip = uag_sip();
	if (!sip)
		return;
	const bool needed = trace_events || logfile_trace_on() ||
			    callrec_active() || failover_active();
	sip_set_trace_handler(sip, needed ? sip_trace_handler : nullptr);
}
