// Call forwarding of all calls, per line. The server tells the state in
// "as-feature-event" NOTIFYs and takes changes as a SetForwarding document;
// a server that tells nothing within 6 s is changed with feature codes
// instead (fwdcodes.cpp), whose state is then assumed, as is the state of
// a code that the user dials from the keypad. Either way the end of a
// change is told in "forward.result", a refusal as such.
#include "corefeatures.h"

#include "account.h"
#include "bevent.h"
#include "call.h"
#include "cmd.h"
#include "core.h"
#include "events.h"
#include "fwdcodes.h"
#include "fwddoc.h"
#include "linesub.h"
#include "log.h"
#include "ua.h"

#include <cstring>
#include <strings.h>

namespace {

enum {
	FEATURE_WAIT_MS = 6000,
};

// One line's forward, holding a reference to its ua. While supported is set, the server's NOTIFYs
// give st; otherwise feature codes may set it, and assumed is set with it. failed is sticky: once
// set, registered() makes no further subscription for this object.
struct fwd_line {
	struct le le;
	struct ua *ua;
	struct sipsub *sub;
	struct sa laddr;
	struct tmr tmr;
	bool supported;
	bool assumed;
	bool failed;
	struct fwd_state st;
};

// Holds at most one entry per ua, in the order they were added; a command without an account takes
// the head.
struct list linel = LIST_INIT;
struct svi_cmd_reg cmd_reg;

void line_destructor(void *arg)
{
	struct fwd_line *l = (struct fwd_line *)arg;
	// The timer carries l as its argument, so it must be stopped before the memory goes.
	tmr_cancel(&l->tmr);
	list_unlink(&l->le);
	uag_sipsub_release(l->sub);
	mem_deref(l->ua);
}

struct fwd_line *line_find(const struct ua *ua)
{
	for (struct le *le = linel.head; le; le = le->next) {
		struct fwd_line *l = (struct fwd_line *)le->data;
		if (l->ua == ua)
			return l;
	}
	return nullptr;
}

const char *aor_of(const struct fwd_line *l)
{
	return account_aor(ua_account(l->ua));
}

int state_fill(struct odict *o, const struct fwd_line *l)
{
	int err = 0;
	if (const char *account = account_id(l->ua))
		err |= odict_add_str(o, "account", account);
	err |= odict_add_bool(o, "supported", l->supported);
	err |= odict_add_str(o, "mode", l->st.mode);
	err |= odict_add_str(o, "to", l->st.to);
	err |= odict_add_bool(o, "confirm", l->st.confirm);
	err |= odict_add_bool(o, "assumed", l->assumed);
	return err;
}

void send_state(const struct fwd_line *l)
{
	struct odict *ev;
	if (core_event_alloc(&ev, "forward.state"))
		return;
	if (state_fill(ev, l))
		mem_deref(ev);
	else
		core_event_send(ev);
}

void no_feature_state(void *arg)
{
	struct fwd_line *l = (struct fwd_line *)arg;
	_info("forward: %s: no feature state from the server\n", aor_of(l));
	send_state(l);
}

bool is_multipart(const struct sip_msg *msg)
{
	const struct sip_hdr *ct = sip_msg_hdr(msg, SIP_HDR_CONTENT_TYPE);
	static const char type[] = "multipart";
	const size_t n = sizeof(type) - 1;
	// The type must end after "multipart" or go on with a slash: "Multipart/mixed" matches,
	// "multipartx/mixed" doesn't. The length is tested first, as val need not be NUL-terminated.
	return ct && ct->val.l >= n && !strncasecmp(ct->val.p, type, n) &&
	       (ct->val.l == n || ct->val.p[n] == '/');
}

void notify_handler(struct sip *sip, const struct sip_msg *msg, void *arg)
{
	struct fwd_line *l = (struct fwd_line *)arg;
	(void)sip_treply(nullptr, sip, msg, 200, "OK");
	const struct pl body = {(const char *)mbuf_buf(msg->mb),
				mbuf_get_left(msg->mb)};
	// An empty body proves nothing about the feature, so the timer runs on and supported stays as
	// it was.
	if (!body.l)
		return;
	// Any other body marks the line as supported, even one whose forward fwddoc_read turns down;
	// then no event goes out at all, since the timer is cancelled too.
	l->supported = true;
	l->assumed = false;
	tmr_cancel(&l->tmr);
	if (fwddoc_read(&l->st, &body, is_multipart(msg)))
		send_state(l);
}

void close_handler(int err, const struct sip_msg *msg,
		   const struct sipevent_substate *substate, void *arg)
{
	struct fwd_line *l = (struct fwd_line *)arg;
	l->failed |= linesub_closed("forward", aor_of(l), err, msg);
	l->sub = (struct sipsub *)mem_deref(l->sub);
	// st is kept, but changes go out as feature codes until a NOTIFY with a body comes again. A
	// line that wasn't supported sends nothing here.
	if (l->supported) {
		l->supported = false;
		send_state(l);
	}
}

int line_subscribe(struct fwd_line *l)
{
	// Started before the request, so the state is told after the wait even when the SUBSCRIBE
	// can't be sent.
	tmr_start(&l->tmr, FEATURE_WAIT_MS, no_feature_state, l);
	const struct linesub_req req = {
		account_aor(ua_account(l->ua)), "as-feature-event",
		"application/x-as-feature-event+xml, multipart/mixed",
		notify_handler, close_handler, l};
	return linesub_subscribe(&l->sub, &l->laddr, l->ua, &req);
}

void registered(struct ua *ua)
{
	struct fwd_line *l = line_find(ua);
	if (l) {
		// Runs on each successful registration, so a live subscription is left alone unless
		// linesub_reg_moved reports a change. One that closed without setting failed, or was never
		// sent, is tried again.
		if (l->failed || (l->sub && !linesub_reg_moved(ua, &l->laddr)))
			return;
		if (line_subscribe(l))
			_warning("forward: cannot subscribe again\n");
		return;
	}
	l = (struct fwd_line *)mem_zalloc(sizeof(*l), line_destructor);
	if (!l)
		return;
	tmr_init(&l->tmr);
	l->ua = (struct ua *)mem_ref(ua);
	str_ncpy(l->st.mode, "off", sizeof(l->st.mode));
	list_append(&linel, &l->le, l);
	if (line_subscribe(l))
		_warning("forward: cannot subscribe for %s\n", aor_of(l));
}

/* A code that the user dialled from the keypad, once the server answered
 * it: a line whose state the server doesn't tell takes it as assumed, as
 * when the codes are dialled here. */
void code_dialled(const struct call *call)
{
	struct fwd_line *l = line_find(call_get_ua(call));
	// supported is tested first because fwdcodes_dialled already writes st. The user part
	// "**102%23204" sets "internal" to "204"; a bare "**102%23" turns the forward off only when st
	// holds one set by that code.
	if (!l || l->supported || !fwdcodes_dialled(&l->st, call_peeruri(call)))
		return;
	l->assumed = true;
	_info("forward: %s: feature code dialled, now %s %s\n", aor_of(l),
	      l->st.mode, l->st.to);
	send_state(l);
}

void bus_handler(enum bevent_ev ev, struct bevent *event, void *arg)
{
	// Calls of a running change are taken first; otherwise their ESTABLISHED would pass for a code
	// dialled by the user, before the whole change is through.
	if (fwdcodes_event(ev, bevent_get_call(event)))
		return;
	if (ev == BEVENT_CALL_ESTABLISHED && bevent_get_call(event)) {
		code_dialled(bevent_get_call(event));
		return;
	}
	struct ua *ua = bevent_get_ua(event);
	if (!ua || event->ec != BEVENT_CLASS_UA)
		return;
	if (ev == BEVENT_REGISTER_OK && !core_is_stopping())
		registered(ua);
	else if (ev == BEVENT_UNREGISTERING || ev == BEVENT_SHUTDOWN)
		mem_deref(line_find(ua));
}

struct fwd_line *line_of(const struct odict *args, const char **error)
{
	const char *account = odict_get_str(args, "account");
	struct fwd_line *l = nullptr;
	// A named account without a line is an error; only a missing name falls back to the first
	// line.
	if (account) {
		struct ua *ua = account_ua(account);
		l = ua ? line_find(ua) : nullptr;
	}
	else if (linel.head)
		l = (struct fwd_line *)linel.head->data;
	if (!l)
		*error = "no_account";
	return l;
}

int cmd_get(const struct odict *args, struct odict **data, const char **error)
{
	const struct fwd_line *l = line_of(args, error);
	if (!l)
		return ENOENT;
	int err = odict_alloc(data, 8);
	return err ? err : state_fill(*data, l);
}

/* "forward.result": the end of a change, the error word and the
 * server's status of a failed one. */
void send_result(const char *account, const struct fwd_outcome *out)
{
	struct odict *ev;
	if (core_event_alloc(&ev, "forward.result"))
		return;
	int err = 0;
	if (account)
		err |= odict_add_str(ev, "account", account);
	err |= odict_add_bool(ev, "ok", !out->error);
	if (out->error)
		err |= odict_add_str(ev, "error", out->error);
	if (out->scode)
		err |= odict_add_int(ev, "code", out->scode);
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

/* arg: the line's account id (owned). */
void set_done(int err, const struct sip_msg *msg, void *arg)
{
	char *account = (char *)arg;
	struct fwd_outcome out = {};
	// Below 300 the error stays null and the result is ok, yet st isn't touched: the new state is
	// left to a NOTIFY. A 403 gives "refused" with code 403; no answer gives "unreachable" without
	// a code.
	if (err || !msg) {
		out.error = "unreachable";
	}
	else if (msg->scode >= 300) {
		out.error = "refused";
		out.scode = msg->scode;
	}
	if (out.error)
		_warning("forward: SetForwarding refused: %m %u\n", err,
			 msg ? msg->scode : 0);
	send_result(account, &out);
	mem_deref(account);
}

/* A feature-code change ended: the line takes the state it set, which
 * the server never confirms. */
void codes_done(struct ua *ua, const struct fwd_state *st,
		const struct fwd_outcome *out)
{
	// Looked up anew, since the line may have gone while the codes were dialled; the result is
	// told even then.
	struct fwd_line *l = line_find(ua);
	if (!out->error && l) {
		l->st = *st;
		l->assumed = true;
		send_state(l);
	}
	send_result(account_id(ua), out);
}

int send_set_forwarding(struct fwd_line *l, const struct fwd_state *st)
{
	// For "off" the document says false and st->to is empty. An outside number with confirmation
	// is written as "2125550100;confirm", the form that fwddoc_read splits at the semicolon.
	const bool on = str_cmp(st->mode, "off") != 0;
	char *body = nullptr;
	int err = re_sdprintf(
		&body,
		"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
		"<SetForwarding xmlns=\"http://www.ecma-international.org/"
		"standards/ecma-323/csta/ed3\">\n"
		"  <forwardingType>forwardImmediate</forwardingType>\n"
		"  <activateForward>%s</activateForward>\n"
		"  <forwardDN>%s%s</forwardDN>\n"
		"</SetForwarding>\n",
		on ? "true" : "false", st->to, st->confirm ? ";confirm" : "");
	if (err)
		return err;
	// set_done gets its own copy of the id, as the line may be gone when the answer comes. It
	// frees the copy; if nothing was sent, that is done here.
	char *account = nullptr;
	err = str_dup(&account, account_id(l->ua));
	const char *aor = aor_of(l);
	if (!err)
		err = sip_req_send(l->ua, "SUBSCRIBE", aor, set_done, account,
				   "Event: as-feature-event\r\nExpires: 0\r\n"
				   "Contact: <%s>\r\n"
				   "Content-Type: "
				   "application/x-as-feature-event+xml\r\n"
				   "Content-Length: %zu\r\n\r\n%s",
				   aor, strlen(body), body);
	if (err)
		mem_deref(account);
	mem_deref(body);
	return err;
}

int cmd_set(const struct odict *args, struct odict **data,
	    const char **error)
{
	struct fwd_line *l = line_of(args, error);
	if (!l)
		return ENOENT;
	const char *mode = odict_get_str(args, "mode");
	if (!mode || (str_cmp(mode, "off") && str_cmp(mode, "internal") &&
		      str_cmp(mode, "external"))) {
		*error = "invalid";
		return EINVAL;
	}

	// Built apart from l->st, which must not change before the server tells the new state or has
	// taken the codes. For "off", the arguments "to" and "confirm" aren't read.
	struct fwd_state st = {};
	str_ncpy(st.mode, "off", sizeof(st.mode));
	if (str_cmp(mode, "off")) {
		bool confirm = false;
		(void)odict_get_bool(args, "confirm", &confirm);
		const struct uri *luri = account_luri(ua_account(l->ua));
		char user[64] = "";
		if (luri)
			pl_copy_text(&luri->user, user, sizeof(user));
		int err = fwd_number_parse(&st, mode, odict_get_str(args, "to"),
					   confirm, user, error);
		if (err)
			return err;
	}

	const char *via = "sip";
	int err;
	if (l->supported) {
		err = send_set_forwarding(l, &st);
		if (err) {
			_warning("forward: SetForwarding not sent: %m\n", err);
			*error = "failed";
			return err;
		}
	}
	else {
		// Codes are real calls on the line, so a change isn't started beside another call or
		// another change.
		if (fwdcodes_busy() || uag_call_count() > 0) {
			*error = "busy";
			return EBUSY;
		}
		via = "codes";
		err = fwdcodes_start(l->ua, &st, codes_done);
		if (err)
			return err;
	}
	/* The end of the change comes in "forward.result". */
	err = odict_alloc(data, 2);
	if (!err)
		err = odict_add_str(*data, "via", via);
	if (!err && account_id(l->ua))
		err = odict_add_str(*data, "account", account_id(l->ua));
	return err;
}

const struct svi_cmd cmd_table[] = {
	{"forward.get", cmd_get},
	{"forward.set", cmd_set},
};

} // namespace

bool forward_is_code_call(const struct call *call)
{
	return fwdcodes_is_code_call(call);
}

int forward_init(void)
{
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return bevent_register(bus_handler, nullptr);
}

void forward_close(void)
{
	// Events stop first, so that nothing adds a line during the teardown. A change under way ends
	// without a result, and list_flush then destroys each line through line_destructor.
	bevent_unregister(bus_handler);
	svi_cmd_unregister(&cmd_reg);
	fwdcodes_close();
	list_flush(&linel);
}
