// Call transfer beyond the one blind REFER: the attended transfer (a
// consultation call whose answer sends the first call a REFER with
// Replaces at once) and the redirect of a ringing call (answered silently,
// then referred blind to a number or to the line's voicemail). Calls are
// held by their ids and looked up again before every use.
#include "corefeatures.h"

#include "account.h"
#include "call.h"
#include "cmd.h"
#include "events.h"
#include "log.h"
#include "ua.h"

#include <cstring>
#include <strings.h>

enum {
	EXT_MAX = 39,
	VM_USER_MAX = 95,
};

namespace {

// One ringing call being sent elsewhere. It owns both strings, and its destructor unlinks it, so
// mem_deref() alone ends a redirect. started is set once the REFER has been tried.
struct redirect {
	struct le le;
	char *call;
	char *target;
	bool started;
};

// Ties the first call to its consultation call by id. sent marks the point after which a cancel is
// refused; cancelled makes the close of the consultation call report "cancelled" instead of the
// call's own reason.
struct attended {
	struct le le;
	char *first;
	char *consult;
	bool sent;
	bool cancelled;
};

struct list redirectl = LIST_INIT;
struct list attendedl = LIST_INIT;

void redirect_destructor(void *arg)
{
	struct redirect *r = (struct redirect *)arg;
	list_unlink(&r->le);
	mem_deref(r->call);
	mem_deref(r->target);
}

void attended_destructor(void *arg)
{
	struct attended *a = (struct attended *)arg;
	list_unlink(&a->le);
	mem_deref(a->first);
	mem_deref(a->consult);
}

struct redirect *redirect_find(const char *id)
{
	// A null id ends the loop at once and finds nothing.
	for (struct le *le = redirectl.head; le && id; le = le->next) {
		struct redirect *r = (struct redirect *)le->data;
		if (!str_cmp(r->call, id))
			return r;
	}
	return nullptr;
}

/* The attended transfer that holds the call as first (or, when consult is
 * true, as consult) call. */
struct attended *attended_find(const char *id, bool consult)
{
	for (struct le *le = attendedl.head; le && id; le = le->next) {
		struct attended *a = (struct attended *)le->data;
		if (!str_cmp(consult ? a->consult : a->first, id))
			return a;
	}
	return nullptr;
}

struct attended *attended_holding(const char *id)
{
	struct attended *a = attended_find(id, false);
	return a ? a : attended_find(id, true);
}

bool call_up(const struct call *call)
{
	// Accepts null, so the result of a lookup by id can be passed straight in; a terminated call
	// counts as gone.
	return call && call_state(call) != CALL_STATE_TERMINATED;
}

void hangup(const char *id)
{
	struct call *call = uag_call_find(id);
	if (call_up(call))
		ua_hangup(call_get_ua(call), call, 0, nullptr);
}

void emit_failed(const char *id, const char *reason)
{
	struct odict *ev;
	if (core_event_alloc(&ev, "call.transfer_failed"))
		return;
	int err = odict_add_str(ev, "call", id);
	err |= odict_add_str(ev, "reason", str_isset(reason) ? reason
							     : "failed");
	// The event is freed here just when it was not sent.
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

/* Ends an attended transfer that did not happen: the first call, when
 * still up, is the active call again. */
void attended_fail(struct attended *a, const char *reason, bool emit,
		   bool hangup_consult)
{
	// The ids are referenced first because freeing the transfer would free them. The transfer goes
	// before the hangup, so a close reported for the consultation call finds no entry and the
	// failure isn't handled twice.
	char *first = (char *)mem_ref(a->first);
	char *consult = (char *)mem_ref(a->consult);
	mem_deref(a);

	if (hangup_consult)
		hangup(consult);
	struct call *fc = uag_call_find(first);
	if (call_up(fc))
		(void)call_activate(fc);
	if (emit)
		emit_failed(first, reason);
	mem_deref(first);
	mem_deref(consult);
}

/* The redirect's REFER could not go out: the call ends. */
void redirect_fail(struct redirect *r, int err)
{
	_warning("callxfer: redirect of %s failed (%m)\n", r->call, err);
	// As in attended_fail(), the id outlives the redirect, and the redirect is gone before the
	// hangup, so callxfer_on_closed() has nothing left to do for it.
	char *id = (char *)mem_ref(r->call);
	mem_deref(r);
	emit_failed(id, "REFER not sent");
	hangup(id);
	mem_deref(id);
}

int voicemail_target(const struct call *call, char *buf, size_t size,
		     const char **error)
{
	// Stays empty when the account has no local URI; vm_transfer_user() then decides what to make
	// of that.
	char ext[EXT_MAX + 1] = "";
	const struct uri *luri = account_luri(call_account(call));
	if (luri)
		pl_copy_text(&luri->user, ext, sizeof(ext));
	return vm_transfer_user(ext, buf, size, error);
}

int redirect_reply(struct odict **data, const char *call, const char *to)
{
	struct odict *r;
	int err = odict_alloc(&r, 4);
	if (err)
		return err;
	err = odict_add_str(r, "call", call);
	err |= odict_add_str(r, "to", to);
	if (err)
		mem_deref(r);
	else
		*data = r;
	return err;
}

/* Answers the call silently; the redirect's REFER follows once it is
 * established. */
int redirect_start(struct call *call, const char *to)
{
	char *uri = nullptr;
	struct pl dial;
	pl_set_str(&dial, to);
	// The target is completed before the call is touched, so a bad one fails while the call is
	// still ringing.
	int err = account_uri_complete_strdup(call_account(call), &uri, &dial);
	if (err)
		return err;

	struct redirect *r = (struct redirect *)mem_zalloc(
		sizeof(*r), redirect_destructor);
	// The URI isn't yet owned by the redirect here, so it is freed separately. After the
	// assignment to target, the destructor frees it.
	if (!r || str_dup(&r->call, call_id(call))) {
		mem_deref(r);
		mem_deref(uri);
		return ENOMEM;
	}
	r->target = uri;
	// Listed before the answer, so callxfer_on_established() can find the redirect however soon
	// the call is established.
	list_append(&redirectl, &r->le, r);

	call_silence(call);
	endtone_local(call_id(call));
	err = ua_answer(call_get_ua(call), call, VIDMODE_OFF);
	if (err) {
		mem_deref(r);
		return err;
	}
	call_silence(call);
	return 0;
}

int cmd_redirect(const struct odict *args, struct odict **data,
		 const char **error)
{
	struct call *call = uag_call_find(odict_get_str(args, "call"));
	if (!call) {
		*error = "not_found";
		return ENOENT;
	}
	// Takes an incoming call that is still unanswered. The redirect lookup refuses a second
	// request while the first is being carried out.
	if (call_is_outgoing(call) ||
	    call_state(call) != CALL_STATE_INCOMING ||
	    redirect_find(call_id(call))) {
		*error = "not_ringing";
		return EINVAL;
	}
	const char *to = odict_get_str(args, "to");
	if (!call_target_ok(to)) {
		*error = "invalid";
		return EINVAL;
	}

	char vm[VM_USER_MAX + 1];
	// The keyword is matched in any letter case and replaced by the voicemail user, so the reply's
	// "to" shows the real target, not the word "voicemail".
	if (!strcasecmp(to, "voicemail")) {
		int err = voicemail_target(call, vm, sizeof(vm), error);
		if (err)
			return err;
		to = vm;
	}
	int err = redirect_start(call, to);
	return err ? err : redirect_reply(data, call_id(call), to);
}

int cmd_cancel(const struct odict *args, struct odict **data,
	       const char **error)
{
	// The id of either call will do.
	struct attended *a = attended_holding(odict_get_str(args, "call"));
	if (!a) {
		*error = "not_transferring";
		return ENOENT;
	}
	if (a->sent) {
		*error = "too_late";
		return EALREADY;
	}
	// Set before the hangup, so that callxfer_on_closed() sees it when the consultation call ends.
	a->cancelled = true;
	struct call *consult = uag_call_find(a->consult);
	// With the consultation call already gone there is no close to wait for, so the transfer ends
	// here. Otherwise the entry stays listed until callxfer_on_closed() finishes it.
	if (!call_up(consult))
		attended_fail(a, "cancelled", true, false);
	else
		ua_hangup(call_get_ua(consult), consult, 0, nullptr);
	return 0;
}

const struct svi_cmd cmds[] = {
	{"call.redirect", cmd_redirect},
	{"call.transfer_cancel", cmd_cancel},
};
struct svi_cmd_reg cmd_reg;

void redirect_established(struct redirect *r, struct call *call)
{
	// A call reported as established again must not get a second REFER.
	if (r->started)
		return;
	r->started = true;
	call_silence(call);
	const int err = call_transfer(call, r->target);
	if (err)
		redirect_fail(r, err);
}

void consult_established(struct attended *a)
{
	struct call *first = uag_call_find(a->first);
	struct call *consult = uag_call_find(a->consult);
	if (!call_up(first)) {
		// The consultation call is left up: the first party has gone, but the user can go on
		// talking to the second.
		attended_fail(a, "call ended", true, false);
		return;
	}
	// Set before the REFER goes out; from here a cancel gets "too_late" and another established
	// report does nothing. If sending fails, both the entry and the consultation call are ended.
	a->sent = true;
	const int err = call_replace_transfer(first, consult);
	if (err) {
		_warning("callxfer: REFER with Replaces failed (%m)\n", err);
		attended_fail(a, "REFER not sent", true, true);
	}
}

} // namespace

int callxfer_init(void)
{
	svi_cmd_register(&cmd_reg, cmds, ARRAY_SIZE(cmds));
	return 0;
}

void callxfer_close(void)
{
	svi_cmd_unregister(&cmd_reg);
	// Frees the entries, whose destructors release the ids. The calls themselves are not hung up.
	list_flush(&redirectl);
	list_flush(&attendedl);
}

int callxfer_attended(struct call *call, const char *to, const char **error)
{
	/* Either call of a running transfer is busy, whatever its state. */
	if (attended_holding(call_id(call))) {
		*error = "busy";
		return EBUSY;
	}
	if (call_state(call) != CALL_STATE_ESTABLISHED ||
	    redirect_find(call_id(call))) {
		*error = "not_established";
		return EINVAL;
	}

	struct call *consult = nullptr;
	// The entry can be made just after dialling, as it needs the id of the new call.
	int err = call_dial(call_get_ua(call), to, &consult, error);
	if (err)
		return err;

	struct attended *a = (struct attended *)mem_zalloc(
		sizeof(*a), attended_destructor);
	// A partly filled entry can be freed as it is: it was zeroed, so missing strings are null and
	// it is in no list. The consultation call is hung up, since nothing would track it.
	if (!a || str_dup(&a->first, call_id(call)) ||
	    str_dup(&a->consult, call_id(consult))) {
		mem_deref(a);
		if (call_up(consult))
			ua_hangup(call_get_ua(consult), consult, 0, nullptr);
		return ENOMEM;
	}
	list_append(&attendedl, &a->le, a);
	endtone_local(a->first);
	endtone_local(a->consult);
	return 0;
}

const char *callxfer_consult_of(const struct call *call)
{
	// Either call may be asked about; for the consultation call the answer is its own id. The
	// string belongs to the transfer and must not be used after that ends.
	const struct attended *a = attended_holding(call_id(call));
	return a ? a->consult : nullptr;
}

bool callxfer_is_redirect(const struct call *call)
{
	return redirect_find(call_id(call)) != nullptr;
}

void callxfer_on_established(struct call *call)
{
	if (struct redirect *r = redirect_find(call_id(call))) {
		redirect_established(r, call);
		return;
	}
	// Looks the call up as consultation call, so another established report for the first call
	// doesn't trigger the transfer.
	struct attended *a = attended_find(call_id(call), true);
	if (a && !a->sent)
		consult_established(a);
}

void callxfer_on_closed(struct call *call, const char *reason)
{
	const char *id = call_id(call);
	if (struct redirect *r = redirect_find(id)) {
		mem_deref(r);
		return;
	}
	if (struct attended *a = attended_find(id, false)) {
		// After a sent REFER, a close reason containing "transfer" counts as success and the
		// consultation call is hung up. With another reason, or before the REFER, the failure is
		// reported and the consultation call stays up.
		if (a->sent && reason && strstr(reason, "transfer"))
			hangup(a->consult);
		else
			emit_failed(id, "call ended");
		// Freed after the hangup: should the consultation call's close arrive during it, the sent
		// check below leaves the entry alone, so it isn't freed twice.
		mem_deref(a);
		return;
	}
	struct attended *a = attended_find(id, true);
	// Once the REFER is sent, the first call decides the outcome, through its close or a failed
	// transfer, so the entry is kept.
	if (!a || a->sent)
		return;
	// A cancel takes precedence over the close reason, and an empty reason gets a default text.
	const char *why = a->cancelled ? "cancelled"
		: str_isset(reason) ? reason : "consult call failed";
	attended_fail(a, why, true, false);
}

void callxfer_on_transfer_failed(struct call *call, const char *reason)
{
	const char *id = call_id(call);
	if (struct redirect *r = redirect_find(id)) {
		// Dropped before the hangup, so the close that follows finds no redirect.
		mem_deref(r);
		hangup(id);
		return;
	}
	struct attended *a = attended_find(id, false);
	// A failure before the REFER was sent is ignored. Otherwise the consultation call ends and the
	// first becomes active again, with no "call.transfer_failed" event from here.
	if (a && a->sent)
		attended_fail(a, reason, false, true);
}

int callxfer_info(const struct call *call, struct odict *o)
{
	const char *id = call_id(call);
	// Adds at most one field: "redirecting", "transferring" for a first call, or "consult_of" with
	// the first call's id for a consultation call.
	if (redirect_find(id))
		return odict_add_bool(o, "redirecting", true);
	if (attended_find(id, false))
		return odict_add_bool(o, "transferring", true);
	if (const struct attended *a = attended_find(id, true))
		return odict_add_str(o, "consult_of", a->first);
	return 0;
}
