// Requests inside a call's dialog besides the INVITE: REFER for blind and
// attended transfer with the NOTIFY reports of the transferee, serving a
// REFER from the peer with message/sipfrag NOTIFYs, Replaces in an
// incoming INVITE, and SIP INFO (DTMF and other bodies).
#include "call_priv.h"
#include "account.h"
#include "audio.h"
#include "bevent.h"
#include "log.h"
#include "replaces.h"
#include "sipuri.h"
#include "stream.h"
#include "ua.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

enum {
	REFER_EXPIRES = 60,
	CTYPE_SIZE = 256,
	/* Every REFER a call takes places a call from the user's line:
	 * REFERS_IN_A_ROW of them at once, then one per REFERS_PERIOD_MS. */
	REFERS_IN_A_ROW = 3,
	REFERS_PERIOD_MS = 10000,
};

namespace {

/* Runs on the main loop after the libre handler that asked for it has
 * returned. A raised close comes last: the owner releases the call. */
void defer_h(void *arg)
{
	struct call *call = (struct call *)arg;

	call->sub_gone = (struct sipsub *)mem_deref(call->sub_gone);
	if (call->defer_close) {
		char *reason = call->defer_close;
		call->defer_close = nullptr;
		call_end(call, reason, nullptr);
		mem_deref(reason);
	}
}

/* The REFER subscription ended in its own handler. */
void sub_gone(struct call *call)
{
	mem_deref(call->sub_gone);
	call->sub_gone = call->sub;
	call->sub = nullptr;
	call_defer(call);
}

void sub_notify_h(struct sip *sip, const struct sip_msg *msg, void *arg)
{
	struct call *call = (struct call *)arg;
	struct pl code, reason;

	/* The Reason-Phrase may be empty (RFC 3261 25.1). */
	const bool line = !re_regex((const char *)mbuf_buf(msg->mb),
				    mbuf_get_left(msg->mb),
				    "SIP/2.0 [0-9]+ [^\r\n]*", &code, &reason);
	const uint16_t scode = line ? call_sipfrag_code(&code) : 0;
	if (!scode) {
		(void)sip_reply(sip, msg, 400, "Bad sipfrag");
		return;
	}
	(void)sip_reply(sip, msg, 200, "OK");

	if (scode >= 300) {
		_info("call: transfer failed: %u %r\n", scode, &reason);
		call_event_raise(call, CALL_EVENT_TRANSFER_FAILED, "%u%s%r",
				 scode, reason.l ? " " : "", &reason);
	}
	else if (scode >= 200 && !call->defer_close) {
		/* Closing the call releases this subscription: later. */
		if (!str_dup(&call->defer_close, "Call transfered"))
			call_defer(call);
	}
}

void sub_close_h(int err, const struct sip_msg *msg,
		 const struct sipevent_substate *substate, void *arg)
{
	struct call *call = (struct call *)arg;

	sub_gone(call);
	if (err) {
		_info("call: subscription closed: %m\n", err);
	}
	else if (msg && msg->scode >= 300) {
		_info("call: transfer failed: %u %r\n", msg->scode,
		      &msg->reason);
		call_event_raise(call, CALL_EVENT_TRANSFER_FAILED, "%u %r",
				 msg->scode, &msg->reason);
	}
}

int send_refer(struct call *call, const char *fmt, ...)
{
	mem_deref(call->sub);
	call->sub = nullptr;

	va_list ap;
	va_start(ap, fmt);
	int err = sipevent_drefer(&call->sub, uag_sipevent_sock(),
				  sipsess_dialog(call->sess), ua_cuser(call->ua),
				  account_auth_h, call->acc, true, sub_notify_h,
				  sub_close_h, call, "%v", fmt, &ap);
	va_end(ap);
	if (err)
		_warning("call: sipevent_drefer: %m\n", err);
	return err;
}

/* The Call-ID that the peer knows the call's dialog by. */
const char *wire_callid(const struct call *call)
{
	return call->sess ? sip_dialog_callid(sipsess_dialog(call->sess))
			  : call->id;
}

void dtmf_end_h(void *arg)
{
	struct call *call = (struct call *)arg;
	if (call->dtmfh)
		call->dtmfh(call, (char)CALL_KEY_RELEASE, call->arg);
}

void dtmf_info(struct call *call, struct sip *sip, const struct sip_msg *msg)
{
	const char *body = (const char *)mbuf_buf(msg->mb);
	const size_t len = mbuf_get_left(msg->mb);
	struct pl sig, dur;

	if (re_regex(body, len, "Signal=[ ]*[0-9*#a-d]+", nullptr, &sig) ||
	    re_regex(body, len, "Duration=[ ]*[0-9]+", nullptr, &dur) ||
	    !sig.l) {
		(void)sip_reply(sip, msg, 400, "Bad Request");
		return;
	}

	const char key = (char)toupper((unsigned char)sig.p[0]);
	_info("call: received SIP INFO DTMF: '%c' (duration=%r)\n", key, &dur);
	(void)sip_reply(sip, msg, 200, "OK");
	if (call->dtmfh) {
		tmr_start(&call->tmr_dtmf, pl_u32(&dur), dtmf_end_h, call);
		call->dtmfh(call, key, call->arg);
	}
}

void info_resp_h(int err, const struct sip_msg *msg, void *arg)
{
	if (err)
		_warning("call: sending DTMF INFO failed (%m)\n", err);
	else if (msg->scode != 200)
		_warning("call: sending DTMF INFO failed (scode: %d)\n",
			 msg->scode);
}

bool info_key(char key)
{
	return (key >= '0' && key <= '9') || (key >= 'a' && key <= 'd') ||
	       (key >= 'A' && key <= 'D') || key == '*' || key == '#';
}

/* Why the target of the peer's REFER is not one this side can call: the
 * status and phrase that refuse the REFER; false when it can be called,
 * with *addr read from it. The target travels in a call event, which
 * would cut a longer one (its display name quoted). */
bool refer_target_refused(const struct pl *target, struct sipuri_addr *addr,
			  uint16_t *scode, const char **phrase)
{
	*scode = 400;
	*phrase = "Bad Refer-To";
	if (target->l + 2 >= CALL_EVENT_TEXT_SIZE)
		return true;
	const int err = sipuri_addr_decode(addr, target, SIPURI_USER_STRICT);
	if (err == EPROTONOSUPPORT) {
		*scode = 416;
		*phrase = "Unsupported URI Scheme";
		return true;
	}
	if (err)
		return true;
	/* The INVITE carries the URI's Replaces written again from its
	 * parts; no other header of the URI goes anywhere. */
	char *replaces = nullptr;
	const bool bad = replaces_from_uri_headers(&replaces,
						   &addr->headers) != 0;
	mem_deref(replaces);
	return bad;
}

/* A REFER hands the user's line to the peer: it places a call with the
 * line's credentials. The early dialog of a call the user has not
 * accepted (ringing here, or placed and not yet answered) is a
 * stranger's, whose REFER is forbidden. */
bool refer_forbidden(const struct call *call)
{
	switch (call->state) {
	case CALL_STATE_ESTABLISHED:
	case CALL_STATE_TRANSFER:
		return false;
	case CALL_STATE_INCOMING:
		return !call->answered;
	default:
		return true;
	}
}

/* One transfer of a call at a time: the call placed for its earlier REFER
 * still goes on, or the call was itself placed for a REFER whose call is
 * still transferring. A call the user answered waits for the ACK first. */
bool refer_pending(const struct call *call)
{
	if (call->state != CALL_STATE_ESTABLISHED)
		return true;
	return call->referred && call->xcall &&
	       call->xcall->state == CALL_STATE_TRANSFER;
}

/* 0 when the call may take one more REFER now, which is counted; else
 * the seconds until it may. */
uint32_t refer_wait_s(struct call *call)
{
	const uint64_t now = mono_ms();
	while (call->refers_taken &&
	       now - call->refers_since >= REFERS_PERIOD_MS) {
		--call->refers_taken;
		call->refers_since += REFERS_PERIOD_MS;
	}
	if (call->refers_taken >= REFERS_IN_A_ROW)
		return (uint32_t)((call->refers_since + REFERS_PERIOD_MS -
				   now + 999) / 1000);
	if (!call->refers_taken++)
		call->refers_since = now;
	return 0;
}

/* Why the call does not take the peer's REFER now (its answer sent):
 * true when it was refused. */
bool refer_refused(struct call *call, struct sip *sip,
		   const struct sip_msg *msg, const struct sip_hdr *refer_to,
		   struct sipuri_addr *addr)
{
	if (refer_forbidden(call)) {
		_warning("call: REFER from %r in a call not answered (%s) "
			 "refused\n", &msg->from.auri,
			 call_statename(call->state));
		(void)sip_reply(sip, msg, 403, "Forbidden");
		return true;
	}
	if (!refer_to) {
		_warning("call: bad REFER request from %r\n", &msg->from.auri);
		(void)sip_reply(sip, msg, 400, "Missing Refer-To header");
		return true;
	}
	/* Exactly one target (RFC 3515 2.4.1). */
	if (sip_msg_hdr_count(msg, SIP_HDR_REFER_TO) > 1) {
		_warning("call: REFER from %r with more than one Refer-To "
			 "refused\n", &msg->from.auri);
		(void)sip_reply(sip, msg, 400, "Bad Refer-To");
		return true;
	}
	uint16_t scode;
	const char *phrase;
	if (refer_target_refused(&refer_to->val, addr, &scode, &phrase)) {
		_warning("call: REFER from %r to a target that can't be called "
			 "refused: %u %s\n", &msg->from.auri, scode, phrase);
		(void)sip_reply(sip, msg, scode, phrase);
		return true;
	}
	if (refer_pending(call)) {
		_info("call: REFER from %r while a transfer is under way "
		      "refused\n", &msg->from.auri);
		(void)sip_reply(sip, msg, 491, "Request Pending");
		return true;
	}
	const uint32_t wait_s = refer_wait_s(call);
	if (wait_s) {
		_info("call: REFER from %r refused: %u transfers in a row, "
		      "next in %u s\n", &msg->from.auri,
		      (unsigned)REFERS_IN_A_ROW, wait_s);
		(void)sip_treplyf(nullptr, nullptr, sip, msg, false, 503,
				  "Service Unavailable", "Retry-After: %u\r\n"
				  "Content-Length: 0\r\n\r\n", wait_s);
		return true;
	}
	return false;
}

/* The user agent's other call whose dialog rep names: its Call-ID on the
 * wire, its own tag and the peer's, all three. */
struct call *replaced_call(const struct call *call,
			   const struct replaces *rep)
{
	for (struct le *le = list_head(ua_calls(call->ua)); le; le = le->next) {
		struct call *other = (struct call *)le->data;
		if (other != call && other->sess && other->ltag &&
		    other->rtag && !pl_strcmp(&rep->callid,
					      wire_callid(other)) &&
		    !pl_strcmp(&rep->to_tag, other->ltag) &&
		    !pl_strcmp(&rep->from_tag, other->rtag))
			return other;
	}
	return nullptr;
}

/* The INVITE whose Replaces header names no call that it may replace is
 * refused: the new call ends at once. */
void replaces_refused(struct call *call, const struct sip_msg *msg,
		      uint16_t scode, const char *phrase)
{
	(void)sip_treply(nullptr, uag_sip(), msg, scode, phrase);
	call_event_raise(call, CALL_EVENT_CLOSED,
			 "Replaces header without matching dialog.");
}

} // namespace

uint16_t call_sipfrag_code(const struct pl *code)
{
	if (!code || code->l != 3)
		return 0;
	uint16_t v = 0;
	for (size_t i = 0; i < code->l; i++) {
		if (code->p[i] < '0' || code->p[i] > '9')
			return 0;
		v = (uint16_t)(v * 10 + (code->p[i] - '0'));
	}
	return v >= 100 && v <= 699 ? v : 0;
}

void call_defer(struct call *call)
{
	tmr_start(&call->tmr_defer, 0, defer_h, call);
}

int call_transfer(struct call *call, const char *uri)
{
	if (!call || !str_isset(uri) || !call->sess)
		return EINVAL;

	char *refer_to = nullptr;
	struct uri u;
	struct pl pl;
	pl_set_str(&pl, uri);
	int err;
	if (uri_decode(&u, &pl)) {
		u = *account_luri(call->acc);
		u.user = pl;
		u.params = pl_null;
		u.headers = pl_null;
		err = re_sdprintf(&refer_to, "%H", uri_encode, &u);
	}
	else {
		err = str_dup(&refer_to, uri);
	}
	if (err)
		return err;

	_info("transferring call to %s\n", refer_to);
	err = send_refer(call, "Refer-To: %s\r\nReferred-by: %s\r\n", refer_to,
			 account_aor(call->acc));
	mem_deref(refer_to);
	return err;
}

int call_replace_transfer(struct call *call, struct call *call2)
{
	if (!call || !call2 || !call->sess)
		return EINVAL;

	_info("transferring call to %s\n", call2->peer_uri);
	/* The Call-ID and the tags are the peer's too: escaped, they stay
	 * inside the URI's Replaces. */
	char *replaces = nullptr;
	int err = re_sdprintf(&replaces, "%s;to-tag=%s;from-tag=%s",
			      wire_callid(call2), call2->rtag ? call2->rtag : "",
			      call2->ltag ? call2->ltag : "");
	if (err)
		return err;
	struct pl rep;
	pl_set_str(&rep, replaces);
	err = send_refer(call, "Refer-To: <%s?Replaces=%H>\r\n"
			 "Referred-By: %s\r\n", call2->peer_uri,
			 uri_header_escape, &rep, account_aor(call->acc));
	mem_deref(replaces);
	return err;
}

int call_notify_sipfrag(struct call *call, uint16_t scode,
			const char *reason, ...)
{
	if (!call)
		return EINVAL;
	if (!call->rnot)
		return 0;

	char frag[96];
	va_list ap;
	va_start(ap, reason);
	(void)re_snprintf(frag, sizeof(frag), "SIP/2.0 %u %v", scode, reason,
			  &ap);
	va_end(ap);
	return refer_notify_state(call->rnot, frag, scode >= 200);
}

void call_notify_close(struct call *call, int err, const struct sip_msg *msg)
{
	if (err)
		(void)call_notify_sipfrag(call, 500, "%m", err);
	else if (msg)
		(void)call_notify_sipfrag(call, msg->scode, "%r", &msg->reason);
}

void call_refer_h(struct sip *sip, const struct sip_msg *msg, void *arg)
{
	struct call *call = (struct call *)arg;

	const struct sip_hdr *hdr = sip_msg_hdr(msg, SIP_HDR_REFER_TO);
	struct sipuri_addr target;
	if (refer_refused(call, sip, msg, hdr, &target))
		return;

	call->rnot = refer_notify_release(call->rnot, call);
	const int err = refer_notify_accept(&call->rnot, call, msg,
					    REFER_EXPIRES);
	if (err) {
		_warning("call: refer: sipevent_accept failed: %m\n", err);
		return;
	}

	(void)call_notify_sipfrag(call, 100, "Trying");
	call->state = CALL_STATE_TRANSFER;
	mem_ref(call);
	/* The address alone: its header parameters name nothing here. */
	if (pl_isset(&target.dname))
		call_event_raise(call, CALL_EVENT_TRANSFER, "\"%r\" <%r>",
				 &target.dname, &target.uri);
	else
		call_event_raise(call, CALL_EVENT_TRANSFER, "<%r>",
				 &target.uri);
	/* The owner places the call for the target with this call as its
	 * partner, and a call that fails at once gives the transfer up; with
	 * no call placed at all, the transfer would wait for nothing. */
	if (call->state == CALL_STATE_TRANSFER && !call->xcall) {
		_warning("call: no call placed for the REFER from %r\n",
			 &msg->from.auri);
		(void)call_notify_sipfrag(call, 503, "Service Unavailable");
		call->state = CALL_STATE_ESTABLISHED;
		call_event_raise(call, CALL_EVENT_TRANSFER_FAILED,
				 "503 Service Unavailable");
	}
	mem_deref(call);
}

int call_replaces(struct call *call, const struct sip_msg *msg)
{
	const struct sip_hdr *hdr = sip_msg_hdr(msg, SIP_HDR_REPLACES);
	if (!hdr || !pl_isset(&hdr->val))
		return 0;
	/* One dialog at most (RFC 3891 3): two name none. */
	if (sip_msg_hdr_count(msg, SIP_HDR_REPLACES) > 1) {
		_info("call: an INVITE with more than one Replaces header "
		      "refused\n");
		replaces_refused(call, msg, 400, "Bad Request");
		return EBADMSG;
	}

	struct replaces rep;
	struct call *other = replaces_decode(&rep, &hdr->val)
		? nullptr : replaced_call(call, &rep);
	/* An early dialog that this side did not start is no call to
	 * replace (RFC 3891, 3). */
	if (other && other->state == CALL_STATE_INCOMING)
		other = nullptr;
	if (!other) {
		_info("call: Replaces header present, but could not find "
		      "matching call %r\n", &hdr->val);
		replaces_refused(call, msg, 481,
				 "Call/Transaction Does Not Exist");
		return ENOENT;
	}
	if (rep.early_only && (other->state == CALL_STATE_ESTABLISHED ||
			       other->state == CALL_STATE_TRANSFER)) {
		_info("call: Replaces %r names a call that is up, but only an "
		      "early one may be replaced\n", &hdr->val);
		replaces_refused(call, msg, 486, "Busy Here");
		return ENOENT;
	}

	call_stop_media(other);
	call_event_raise(other, CALL_EVENT_CLOSED, "%r replaced", &hdr->val);
	return 0;
}

void call_info_h(struct sip *sip, const struct sip_msg *msg, void *arg)
{
	struct call *call = (struct call *)arg;

	if (msg_ctype_cmp(&msg->ctyp, "application", "dtmf-relay")) {
		dtmf_info(call, sip, msg);
		return;
	}

	const bool body = mbuf_get_left(msg->mb) > 0;
	if (call->sip_info_h) {
		char ctype[CTYPE_SIZE];
		const bool typed = pl_isset(&msg->ctyp.type);
		if (typed && re_snprintf(ctype, sizeof(ctype), "%r/%r%s%r",
					 &msg->ctyp.type, &msg->ctyp.subtype,
					 pl_isset(&msg->ctyp.params) ? ";" : "",
					 &msg->ctyp.params) < 0)
			ctype[0] = '\0';
		if (call->sip_info_h(call, typed ? ctype : nullptr,
				     mbuf_buf(msg->mb), mbuf_get_left(msg->mb),
				     msg, call->sip_info_arg)) {
			(void)sip_reply(sip, msg, 200, "OK");
			return;
		}
	}
	if (body)
		(void)sip_reply(sip, msg, 488, "Not Acceptable Here");
	else
		(void)sip_reply(sip, msg, 200, "OK");
}

int call_send_digit(struct call *call, char key)
{
	if (!call)
		return EINVAL;

	const enum dtmfmode mode = account_dtmfmode(call->acc);
	const struct sdp_media *m = stream_sdpmedia(audio_strm(call->audio));
	const bool telev = sdp_media_rformat(m, "telephone-event") != nullptr;
	if (mode == DTMFMODE_RTP_EVENT || (mode == DTMFMODE_AUTO && telev))
		return audio_send_digit(call->audio, key);

	if (key == CALL_KEY_RELEASE)
		return 0;
	if (!info_key(key))
		return EINVAL;

	struct mbuf *body = mbuf_alloc(32);
	if (!body)
		return ENOMEM;
	int err = mbuf_printf(body, "Signal=%c\r\nDuration=250\r\n", key);
	body->pos = 0;
	if (!err)
		err = sipsess_info(call->sess, "application/dtmf-relay", body,
				   info_resp_h, nullptr);
	mem_deref(body);
	if (err)
		_warning("call: sipsess_info for DTMF failed (%m)\n", err);
	return err;
}

void call_set_sip_info_handler(struct call *call, call_sip_info_h *infoh,
			       void *arg)
{
	if (!call)
		return;
	call->sip_info_h = infoh;
	call->sip_info_arg = arg;
}
