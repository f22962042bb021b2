// Caller display: the number a call was dialled on ("X-SV-DID" of the
// incoming INVITE) and the name and number that the service sends during
// a call (INFO "message/update_display"), kept per call until it closes and
// reported as "call.display".
#include "corefeatures.h"

#include "bevent.h"
#include "call.h"
#include "custom_hdrs.h"
#include "events.h"
#include "log.h"
#include "ua.h"

#include <cstring>

enum {
	DID_MAX = 31,
};

namespace {

const char update_type[] = "message/update_display";

struct display_rec {
	struct le le;
	char *call;
	char *name;
	char *number;
};

struct list recl = LIST_INIT;

void rec_destructor(void *arg)
{
	// The record owns its three strings and takes itself off the list, so a single mem_deref() is
	// enough to drop it.
	struct display_rec *r = (struct display_rec *)arg;
	list_unlink(&r->le);
	mem_deref(r->call);
	mem_deref(r->name);
	mem_deref(r->number);
}

struct display_rec *rec_find(const char *call)
{
	// A null call id ends the loop at once and finds nothing.
	for (struct le *le = recl.head; le && call; le = le->next) {
		struct display_rec *r = (struct display_rec *)le->data;
		if (!str_cmp(r->call, call))
			return r;
	}
	return nullptr;
}

struct did_ctx {
	char did[DID_MAX + 1];
};

int did_h(const struct pl *name, const struct pl *val, void *arg)
{
	struct did_ctx *ctx = (struct did_ctx *)arg;
	// Header names are compared without regard to case; 0 passes over a header, 1 tells that the
	// value has been taken.
	if (pl_strcasecmp(name, "X-SV-DID"))
		return 0;
	pl_copy_text(val, ctx->did, sizeof(ctx->did));
	return 1;
}

bool dial_chars_only(const char *s)
{
	// An empty string passes this test, which is why info_handler() also checks that the name is
	// set before it swaps.
	return strspn(s, "0123456789*#+") == strlen(s);
}

void hdr_dup(char **out, const struct sip_msg *msg, const char *name)
{
	// When the header is absent, out keeps its value, so the caller has to set it to null first.
	const struct sip_hdr *h = sip_msg_xhdr(msg, name);
	if (h)
		(void)pl_strdup(out, &h->val);
}

void send_display(const char *call, const char *name, const char *number)
{
	struct odict *ev;
	if (core_event_alloc(&ev, "call.display"))
		return;
	int err = odict_add_str(ev, "call", call);
	err |= odict_add_str(ev, "name", name ? name : "");
	err |= odict_add_str(ev, "number", number ? number : "");
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

bool info_handler(struct call *call, const char *ctype, const uint8_t *body,
		  size_t len, const struct sip_msg *msg, void *arg)
{
	// Only the start of the content type is compared, so parameters behind it don't prevent a
	// match. False leaves the INFO unhandled here.
	if (!ctype || strncasecmp(ctype, update_type, strlen(update_type)))
		return false;

	char *name = nullptr, *number = nullptr;
	hdr_dup(&name, msg, "X-FS-Display-Name");
	hdr_dup(&number, msg, "X-FS-Display-Number");
	// The two values are swapped when they arrive the wrong way round: name "1001" with number
	// "Alice" becomes name "Alice" with number "1001". If both consist of dial characters, or
	// neither does, they stay as they are.
	if (number && !dial_chars_only(number) && str_isset(name) &&
	    dial_chars_only(name)) {
		char *t = name;
		name = number;
		number = t;
	}

	struct display_rec *r = rec_find(call_id(call));
	if (!r) {
		r = (struct display_rec *)mem_zalloc(sizeof(*r),
						     rec_destructor);
		// The record isn't on the list yet and doesn't own name and number, so all three are
		// released separately. The INFO still counts as handled.
		if (!r || str_dup(&r->call, call_id(call))) {
			mem_deref(r);
			mem_deref(name);
			mem_deref(number);
			return true;
		}
		list_append(&recl, &r->le, r);
	}
	// The record takes over both strings after the old ones are released. A header missing from
	// this INFO leaves null, so an update clears what it doesn't carry instead of keeping the
	// earlier value.
	mem_deref(r->name);
	mem_deref(r->number);
	r->name = name;
	r->number = number;

	_info("display: %s: \"%s\" <%s>\n", call_id(call), name ? name : "",
	      number ? number : "");
	send_display(call_id(call), name, number);
	return true;
}

void bus_handler(enum bevent_ev ev, struct bevent *event, void *arg)
{
	struct call *call = bevent_get_call(event);
	if (!call)
		return;
	switch (ev) {
	case BEVENT_CALL_INCOMING:
	case BEVENT_CALL_OUTGOING:
		call_set_sip_info_handler(call, info_handler, nullptr);
		break;
	case BEVENT_CALL_CLOSED:
		// A call that never had a display update has no record; mem_deref() does nothing with
		// null.
		mem_deref(rec_find(call_id(call)));
		break;
	default:
		break;
	}
}

} // namespace

int display_init(void)
{
	return bevent_register(bus_handler, nullptr);
}

void display_close(void)
{
	// The handler goes first, so no bus event reaches the records while they are flushed;
	// list_flush() releases each one through rec_destructor().
	bevent_unregister(bus_handler);
	list_flush(&recl);
}

int display_account(struct ua *ua)
{
	struct pl name, value;
	pl_set_str(&name, "X-FS-Support");
	pl_set_str(&value, "update_display");
	int err = ua_add_custom_hdr(ua, &name, &value);
	err |= ua_add_xhdr_filter(ua, "X-SV-DID");
	return err;
}

int display_encode(const struct call *call, struct odict *o)
{
	struct did_ctx ctx = {};
	(void)custom_hdrs_apply(call_get_custom_hdrs(call), did_h, &ctx);
	// An outgoing call without the header falls back to the caller id of its account. If that is
	// empty as well, "did" is left out, as are an unset name and number.
	if (!ctx.did[0] && call_is_outgoing(call))
		str_ncpy(ctx.did, account_caller_id(call_get_ua(call)),
			 sizeof(ctx.did));
	int err = ctx.did[0] ? odict_add_str(o, "did", ctx.did) : 0;
	const struct display_rec *r = rec_find(call_id(call));
	if (r && str_isset(r->name))
		err |= odict_add_str(o, "display_name", r->name);
	if (r && str_isset(r->number))
		err |= odict_add_str(o, "display_number", r->number);
	return err;
}
