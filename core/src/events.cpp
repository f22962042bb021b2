// Events to the interface: each one JSON object handed as text to the
// event callback. Also the engine log handler ("log" events and the core
// log file), the event-bus handler and the SIP trace.
#include "events.h"

#include "bevent.h"
#include "call.h"
#include "core.h"
#include "corefeatures.h"
#include "log.h"
#include "logfile.h"
#include "redact.h"
#include "ua.h"

#include <atomic>
#include <cctype>
#include <cstring>

namespace {

enum { EVENT_TEXT_SIZE = 4096 };   /* grows as long texts need */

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

/* "account.state": a line's registration changed. A line with failover
 * is described by its primary server; a failure of the backup alone is
 * told as such. */
void account_state(const char *word, struct ua *ua, const char *text)
{
	const char *id = account_id(ua);
	if (!id)
		return;

	const bool failover = failover_server(ua) != nullptr;
	const char *state = word;
	if (failover) {
		state = ua_regok_ix(ua, 0) ? "registered"
			: ua_regfailed_ix(ua, 0) ? "failed" : "registering";
		if (!str_cmp(word, "registering") &&
		    str_cmp(state, "registering"))
			return;
	}

	struct odict *ev;
	if (core_event_alloc(&ev, "account.state"))
		return;
	int err = odict_add_str(ev, "account", id);
	err |= odict_add_str(ev, "state", state);
	if (failover && !str_cmp(word, "failed") && str_cmp(state, "failed")) {
		err |= odict_add_str(ev, "failed_server", "backup");
		if (str_isset(text))
			err |= odict_add_str(ev, "failed_reason", text);
	}
	else if (str_isset(text) && !str_cmp(word, state)) {
		err |= odict_add_str(ev, "reason", text);
	}
	if (failover) {
		err |= odict_add_bool(ev, "primary_registered",
				      ua_regok_ix(ua, 0));
		err |= odict_add_bool(ev, "backup_registered",
				      ua_regok_ix(ua, 1));
	}
	err |= account_describe(ev, ua);
	if (err) {
		mem_deref(ev);
		return;
	}
	core_event_send(ev);
}

/* Copies the members of a call object that are booleans, integers or
 * strings, in order, except "state". */
int copy_info(struct odict *ev, const struct odict *info)
{
	int err = 0;
	for (struct le *le = info->lst.head; le && !err; le = le->next) {
		const struct odict_entry *e = odict_entry_of(le);
		if (!str_cmp(e->key, "state"))
			continue;
		switch (e->type) {
		case ODICT_STRING:
			err = odict_add_str(ev, e->key, e->u.str);
			break;
		case ODICT_INT:
			err = odict_add_int(ev, e->key, e->u.integer);
			break;
		case ODICT_BOOL:
			err = odict_add_bool(ev, e->key, e->u.boolean);
			break;
		default:
			break;
		}
	}
	return err;
}

/* "SIP;cause=200" (or "SIP; cause=200") with a non-digit after it: the
 * call was answered on another device. */
bool answered_elsewhere(const char *text)
{
	const char *p = strstr(text, "SIP;cause=");
	if (!p)
		p = strstr(text, "SIP; cause=");
	if (!p)
		return false;
	p = strchr(p, '=') + 1;
	return !strncmp(p, "200", 3) && p[3] &&
	       !isdigit((unsigned char)p[3]);
}

/* One walk over the calls: the filter reads the call to skip, the
 * action counts; each gets a member of its own. */
struct active_count {
	const struct call *skip;
	unsigned n;
};

bool active_other(const struct call *call, void *arg)
{
	const struct active_count *ac = (const struct active_count *)arg;
	return call != ac->skip && call_state(call) == CALL_STATE_ESTABLISHED &&
	       !call_is_onhold(call);
}

void count_call(struct call *call, void *arg)
{
	++((struct active_count *)arg)->n;
}

/* Whether another call is connected and not on hold. */
bool other_active(const struct call *call)
{
	struct active_count ac = {call, 0};
	uag_filter_calls(count_call, active_other, &ac);
	return ac.n > 0;
}

void call_state_event(const char *word, struct call *call, const char *text)
{
	struct odict *info = nullptr, *ev = nullptr;
	if (call_info_encode(&info, call))
		return;
	int err = core_event_alloc(&ev, "call.state");
	if (!err)
		err = copy_info(ev, info);
	mem_deref(info);
	if (err)
		goto out;

	err = odict_add_str(ev, "state", word);
	if (str_isset(text))
		err |= odict_add_str(ev, "reason", text);
	if (!str_cmp(word, "ended")) {
		if (call_scode(call))
			err |= odict_add_int(ev, "code", call_scode(call));
		if (answered_elsewhere(text))
			err |= odict_add_bool(ev, "elsewhere", true);
		if (endtone_call_closed(call_id(call), other_active(call)))
			err |= odict_add_bool(ev, "end_tone", true);
	}
	if (err)
		goto out;

	callrec_call_event(call, ev);
	calllog_call_state(ev);
	core_event_send(ev);
	return;
 out:
	mem_deref(ev);
}

/* A call event whose only member besides the call is the given text. */
void call_text_event(const char *name, const struct call *call,
		     const char *key, const char *text)
{
	struct odict *ev;
	if (core_event_alloc(&ev, name))
		return;
	int err = odict_add_str(ev, "call", call_id(call));
	if (str_isset(text))
		err |= odict_add_str(ev, key, text);
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

/* "hold" is the text "true" or "false", which the interface and other
 * callers read; not a JSON boolean. */
void remote_hold_event(const struct call *call, bool hold)
{
	struct odict *ev;
	if (core_event_alloc(&ev, "call.remote_hold"))
		return;
	int err = odict_add_str(ev, "call", call_id(call));
	err |= odict_add_str(ev, "hold", hold ? "true" : "false");
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

/* The call's microphone ("driver,name" in text) could not be opened as
 * its audio started: the driver's default one captures. */
void source_fallback_event(const struct call *call, const char *text)
{
	const char *comma = text ? strchr(text, ',') : nullptr;
	char *driver = nullptr;
	struct odict *ev;
	if (!comma || re_sdprintf(&driver, "%b", text, (size_t)(comma - text)))
		return;
	if (!core_event_alloc(&ev, "audio.source_fallback")) {
		int err = odict_add_str(ev, "call", call_id(call));
		err |= odict_add_str(ev, "driver", driver);
		err |= odict_add_str(ev, "name", comma + 1);
		if (err)
			mem_deref(ev);
		else
			core_event_send(ev);
	}
	mem_deref(driver);
}

/* The far end asked by REFER that this side call a target. */
void transferred(struct call *call, const char *target)
{
	if (!str_isset(target))
		return;

	struct call *ncall = nullptr;
	int err = ua_call_alloc_referred(&ncall, call_get_ua(call), call,
					 call_localuri(call), target);
	if (!err) {
		struct pl pl;
		pl_set_str(&pl, target);
		err = call_connect(ncall, &pl);
		if (err)
			ncall = (struct call *)mem_deref(ncall);
		else
			call_take_focus_sparing(ncall, call);
	}
	if (err)
		_warning("svilo: transfer to %s failed (%m)\n", target, err);

	struct odict *ev;
	if (core_event_alloc(&ev, "call.transferred"))
		return;
	int e = odict_add_str(ev, "call", call_id(call));
	e |= odict_add_str(ev, "to", target);
	e |= odict_add_bool(ev, "ok", !err);
	if (!err)
		e |= odict_add_str(ev, "new_call", call_id(ncall));
	if (e)
		mem_deref(ev);
	else
		core_event_send(ev);
}

/* A new incoming INVITE: held back by do-not-disturb, or accepted. The
 * user agent answers the INVITE itself when it can't accept it, so it
 * gets one final answer only. */
void incoming(struct bevent *event)
{
	bevent_stop(event);
	const struct sip_msg *msg = bevent_get_msg(event);

	struct ua *ua = uag_find_msg(msg);
	if (!ua) {
		(void)sip_treply(nullptr, uag_sip(), msg, 404, "Not Found");
		return;
	}

	/* A user part too long for a number is no number. */
	char caller[64];
	if (!pl_copy_text(&msg->from.uri.user, caller, sizeof(caller)))
		caller[0] = '\0';
	if (dnd_stops(caller)) {
		(void)sip_treply(nullptr, uag_sip(), msg, 486, "Busy Here");
		_info("svilo: do not disturb, held back a call from %r\n",
		      &msg->from.auri);
		dnd_emit_held_back(account_id(ua), msg);
		return;
	}

	const int err = ua_accept(ua, msg);
	if (!err)
		return;
	_warning("svilo: could not accept incoming call (%m)\n", err);
	if (core_net_reread())
		_info("svilo: local addresses changed\n");
}

/* The engine's events that concern the interface become JSON events
 * here. */
void bus_handler(enum bevent_ev ev, struct bevent *event, void *arg)
{
	struct ua *ua = bevent_get_ua(event);
	struct call *call = bevent_get_call(event);
	const char *text = bevent_get_text(event);

	if (call && forward_is_code_call(call))
		return;

	switch (ev) {
	case BEVENT_REGISTERING:
		account_state("registering", ua, nullptr);
		break;
	case BEVENT_REGISTER_OK:
		account_state("registered", ua, text);
		break;
	case BEVENT_REGISTER_FAIL:
		account_state("failed", ua, text);
		break;
	case BEVENT_UNREGISTERING:
		account_state("unregistering", ua, nullptr);
		break;
	case BEVENT_CALL_INCOMING:
		call_state_event("incoming", call, text);
		break;
	case BEVENT_CALL_OUTGOING:
		call_state_event("outgoing", call, text);
		break;
	case BEVENT_CALL_RINGING:
		call_state_event("ringing", call, text);
		break;
	case BEVENT_CALL_PROGRESS:
		call_state_event("early", call, text);
		break;
	case BEVENT_CALL_ESTABLISHED:
		core_audio_tune();
		call_state_event("established", call, text);
		call_on_established(call);
		callxfer_on_established(call);
		endtone_established(call_id(call));
		break;
	case BEVENT_CALL_CLOSED:
		call_state_event("ended", call, text);
		call_on_closed(call);
		callxfer_on_closed(call, text);
		break;
	case BEVENT_TRANSFER:
		transferred(call, text);
		break;
	case BEVENT_TRANSFER_FAILED:
		call_text_event("call.transfer_failed", call, "reason", text);
		callxfer_on_transfer_failed(call, text);
		break;
	case BEVENT_CALL_DTMF_START:
		call_text_event("call.dtmf", call, "key", text);
		break;
	case BEVENT_CALL_MENC:
		call_text_event("call.encryption", call, "info", text);
		break;
	case BEVENT_AUDIO_ERROR:
		call_text_event("call.audio_error", call, "reason", text);
		break;
	case BEVENT_AUDIO_SOURCE_FALLBACK:
		source_fallback_event(call, text);
		break;
	case BEVENT_CALL_HOLD:
		remote_hold_event(call, true);
		break;
	case BEVENT_CALL_RESUME:
		remote_hold_event(call, false);
		break;
	case BEVENT_SIPSESS_CONN:
		incoming(event);
		break;
	default:
		break;
	}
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

int core_event_print(const char *name, re_printf_h *members, void *arg)
{
	struct mbuf *mb = mbuf_alloc(EVENT_TEXT_SIZE);
	if (!mb)
		return ENOMEM;
	/* written even with no one to tell: a command behind it still acts */
	int err = mbuf_printf(mb, "{\"ev\":%H%H}", json_encode_str, name,
			      members, arg);
	if (!err)
		err = core_event_text(mb);
	mem_deref(mb);
	return err;
}

int core_event_text(struct mbuf *text)
{
	int err = mbuf_write_u8(text, 0);
	svilo_event_h *h = event_h.load();
	if (!err && h)
		h((const char *)text->buf, event_arg.load());
	return err;
}

void core_event_send(struct odict *ev)
{
	if (!ev)
		return;
	char *text = nullptr;
	svilo_event_h *h = event_h.load();
	const int err = h ? json_print_strict(&text, ev) : 0;
	if (!err && text)
		h(text, event_arg.load());
	mem_deref(text);
	mem_deref(ev);
	/* The warning is itself an event: one level deep at most. */
	static thread_local bool warning;
	if (err && !warning) {
		warning = true;
		_warning("events: an event could not be encoded (%m)\n", err);
		warning = false;
	}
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
	const bool needed = trace_events || logfile_trace_on() ||
			    callrec_active() || failover_active();
	uag_set_trace_handler(needed ? sip_trace_handler : nullptr);
}
