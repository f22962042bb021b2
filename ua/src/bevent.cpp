// The event bus: one list of handlers in registration order, to which
// every event of the engine is delivered in turn.
#include "bevent.h"
#include "call.h"
#include "ua.h"

#include <cstdarg>

namespace {

struct bevent_reg {
	struct le le;
	bevent_h *h;
	void *arg;
};

struct list bevent_regs = LIST_INIT;

void reg_destructor(void *arg)
{
	struct bevent_reg *reg = (struct bevent_reg *)arg;
	list_unlink(&reg->le);
}

struct bevent_reg *reg_find(bevent_h *eh)
{
	struct le *le;
	LIST_FOREACH(&bevent_regs, le) {
		struct bevent_reg *reg = (struct bevent_reg *)le->data;
		if (reg->h == eh)
			return reg;
	}
	return nullptr;
}

bool call_listed(const struct ua *ua, const struct call *call)
{
	struct le *le;
	LIST_FOREACH(ua_calls(ua), le) {
		if (le->data == call)
			return true;
	}
	return false;
}

/* Builds the event record and hands it to every handler in turn.
 *
 * The bus holds the event's user agent for the whole delivery. A handler
 * that releases the user agent then leaves it alive until the delivery
 * ends (its release takes effect when the bus lets go), so later handlers
 * and the bus's own look-up of the call never touch freed memory. A user
 * agent that is already being destroyed (it raises events from its
 * destructor) is not held: a reference taken then would destroy it a
 * second time; it stays valid until its destructor returns. */
int bevent_emit(enum bevent_ev ev, enum bevent_class ec, const void *obj,
		const char *fmt, va_list ap)
{
	struct bevent event = {};
	char *txt = nullptr;

	if (fmt) {
		int err = re_vsdprintf(&txt, fmt, ap);
		if (err)
			return err;
	}
	event.ev = ev;
	event.txt = txt ? txt : "";
	event.ec = ec;
	switch (ec) {
	case BEVENT_CLASS_UA:
		event.u.ua = (struct ua *)obj;
		break;
	case BEVENT_CLASS_CALL:
		event.u.call = (struct call *)obj;
		break;
	case BEVENT_CLASS_APP:
		event.u.arg = (void *)obj;
		break;
	case BEVENT_CLASS_SIP:
		event.u.msg = (const struct sip_msg *)obj;
		break;
	}

	struct ua *ua = bevent_get_ua(&event);
	struct ua *held = ua && mem_nrefs(ua) > 0
		? (struct ua *)mem_ref(ua) : nullptr;
	const struct call *call = ua ? bevent_get_call(&event) : nullptr;

	struct le *le = bevent_regs.head;
	while (le) {
		struct bevent_reg *reg = (struct bevent_reg *)le->data;
		le = le->next;

		reg->h(ev, &event, reg->arg);

		/* A handler released the call: nobody else may see it. */
		if (call && !call_listed(ua, call))
			break;
		if (event.stop)
			break;
	}

	mem_deref(held);
	mem_deref(txt);
	return 0;
}

} // namespace

int bevent_register(bevent_h *eh, void *arg)
{
	if (!eh)
		return EINVAL;

	mem_deref(reg_find(eh));

	struct bevent_reg *reg = (struct bevent_reg *)mem_zalloc(
		sizeof(*reg), reg_destructor);
	if (!reg)
		return ENOMEM;
	reg->h = eh;
	reg->arg = arg;
	list_append(&bevent_regs, &reg->le, reg);
	return 0;
}

void bevent_unregister(bevent_h *eh)
{
	mem_deref(reg_find(eh));
}

int bevent_ua_emit(enum bevent_ev ev, struct ua *ua, const char *fmt, ...)
{
	if (!ua)
		return EINVAL;

	va_list ap;
	va_start(ap, fmt);
	int err = bevent_emit(ev, BEVENT_CLASS_UA, ua, fmt, ap);
	va_end(ap);
	return err;
}

int bevent_call_emit(enum bevent_ev ev, struct call *call,
		     const char *fmt, ...)
{
	if (!call)
		return EINVAL;

	va_list ap;
	va_start(ap, fmt);
	int err = bevent_emit(ev, BEVENT_CLASS_CALL, call, fmt, ap);
	va_end(ap);
	return err;
}

int bevent_app_emit(enum bevent_ev ev, void *arg, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	int err = bevent_emit(ev, BEVENT_CLASS_APP, arg, fmt, ap);
	va_end(ap);
	return err;
}

int bevent_sip_msg_emit(enum bevent_ev ev, const struct sip_msg *msg,
			const char *fmt, ...)
{
	if (!msg)
		return EINVAL;

	va_list ap;
	va_start(ap, fmt);
	int err = bevent_emit(ev, BEVENT_CLASS_SIP, msg, fmt, ap);
	va_end(ap);
	return err;
}

struct ua *bevent_get_ua(const struct bevent *event)
{
	if (!event)
		return nullptr;
	switch (event->ec) {
	case BEVENT_CLASS_UA:
		return event->u.ua;
	case BEVENT_CLASS_CALL:
		return call_get_ua(event->u.call);
	default:
		return nullptr;
	}
}

struct call *bevent_get_call(const struct bevent *event)
{
	return event && event->ec == BEVENT_CLASS_CALL ? event->u.call
						       : nullptr;
}

const struct sip_msg *bevent_get_msg(const struct bevent *event)
{
	return event && event->ec == BEVENT_CLASS_SIP ? event->u.msg : nullptr;
}

const char *bevent_get_text(const struct bevent *event)
{
	return event ? event->txt : "";
}

void bevent_stop(struct bevent *event)
{
	if (event)
		event->stop = true;
}
