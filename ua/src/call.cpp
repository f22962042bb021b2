// The call session: placing and accepting an INVITE session, answering,
// the responses and the establishment, ending it, and moving an
// unanswered outgoing call once to the account's other outbound proxy.
#include "call_priv.h"
#include "account.h"
#include "audio.h"
#include "bevent.h"
#include "compat_sipsess.h"
#include "conf.h"
#include "custom_hdrs.h"
#include "log.h"
#include "replaces.h"
#include "siplisten.h"
#include "sipuri.h"
#include "stream.h"
#include "ua.h"

#include <cstdarg>
#include <cstring>

enum {
	LINENUM_MAX = 255,
};

namespace {

/* Answers to the INVITEs of outgoing calls from other forks. */
struct sip_lsnr_first *fork_lsnr;

uint32_t (*glare_rnd)(void) = rand_u32;

const char *const state_names[] = {
	"IDLE", "INCOMING", "OUTGOING", "RINGING", "EARLY", "ESTABLISHED",
	"TERMINATED", "TRANSFER", "UNKNOWN",
};

int print_duration(struct re_printf *pf, const uint32_t *secs)
{
	return re_hprintf(pf, "%u:%02u:%02u", *secs / 3600, *secs / 60 % 60,
			  *secs % 60);
}

/* Other forks of an outgoing call's INVITE may answer after the call:
 * their 2xx are still acknowledged and ended while the proxies pass them
 * on. */
void linger_forks(struct call *call)
{
	int err = 0;
	if (call->outgoing && call->id && call->ltag && uag_sip())
		err = sipsess_fork_linger(&call->forks, call->id, call->ltag,
					  call->time_start ? call->rtag
							   : nullptr,
					  account_auth_h, call->acc,
					  INVITE_TIMEOUT_MS);
	if (err)
		_warning("call: later answers of other forks unheard: %m\n",
			 err);
	sipsess_forks_flush(&call->forks);
}

void call_destructor(void *arg)
{
	struct call *call = (struct call *)arg;

	const uint32_t dur = call_duration(call);
	if (call->time_start && dur >= 1)
		_info("%s: Call with %s terminated (duration: %H)\n",
		      call->local_uri, call->peer_uri, print_duration, &dur);

	call_stop_media(call);
	list_unlink(&call->le);
	tmr_cancel(&call->tmr_inv);
	tmr_cancel(&call->tmr_dtmf);
	tmr_cancel(&call->tmr_reinv);
	tmr_cancel(&call->tmr_reinv_guard);
	tmr_cancel(&call->tmr_defer);
	tmr_cancel(&call->tmr_glare);
	tmr_cancel(&call->tmr_unanswered);
	/* The partner is not referenced: it must not keep a link to us. */
	if (call->xcall && call->xcall->xcall == call)
		call->xcall->xcall = nullptr;

	mem_deref(call->sess);
	linger_forks(call);
	mem_deref(call->sub);
	refer_notify_release(call->rnot, call);
	mem_deref(call->sub_gone);
	mem_deref(call->local_uri);
	mem_deref(call->local_name);
	mem_deref(call->peer_uri);
	mem_deref(call->focus_uri);
	mem_deref(call->peer_name);
	mem_deref(call->id);
	mem_deref(call->replaces);
	mem_deref(call->ltag);
	mem_deref(call->rtag);
	mem_deref(call->defer_close);
	mem_deref(call->close_reason);
	mem_deref(call->audio);
	mem_deref(call->mencs);
	mem_deref(call->sdp);
	mem_deref(call->acc);
	list_flush(&call->custom_hdrs);
}

uint32_t free_linenum(const struct list *lst)
{
	for (uint32_t n = 1; n <= LINENUM_MAX; n++) {
		bool used = false;
		for (struct le *le = list_head(lst); le && !used; le = le->next)
			used = ((const struct call *)le->data)->linenum == n;
		if (!used)
			return n;
	}
	return 0;
}

int set_str(char **dst, const struct pl *pl)
{
	char *s = nullptr;
	int err = pl_strdup(&s, pl);
	if (err)
		return err;
	mem_deref(*dst);
	*dst = s;
	return 0;
}

/* The tags of the dialog, from a response to our request or a request
 * that the peer sent in it. */
void learn_tags(struct call *call, const struct sip_msg *msg)
{
	struct pl ltag, rtag;
	sip_msg_dialog_tags(msg, &ltag, &rtag);
	if (pl_isset(&ltag))
		(void)set_str(&call->ltag, &ltag);
	if (pl_isset(&rtag))
		(void)set_str(&call->rtag, &rtag);
}

/* The reason phrase of a refusal that gave none (RFC 3261): "Busy Here"
 * fits 486 only. */
const char *reject_phrase(uint16_t scode)
{
	static const struct {
		uint16_t code;
		const char *phrase;
	} phrases[] = {
		{403, "Forbidden"}, {404, "Not Found"}, {408, "Request Timeout"},
		{410, "Gone"}, {480, "Temporarily Unavailable"},
		{486, "Busy Here"}, {487, "Request Terminated"},
		{488, "Not Acceptable Here"}, {500, "Server Internal Error"},
		{503, "Service Unavailable"}, {600, "Busy Everywhere"},
		{603, "Decline"}, {604, "Does Not Exist Anywhere"},
		{606, "Not Acceptable"},
	};
	for (const auto &p : phrases)
		if (p.code == scode)
			return p.phrase;
	return "Rejected";
}

int print_replaces(struct re_printf *pf, const struct call *call)
{
	return call->replaces ? re_hprintf(pf, "Replaces: %s\r\n",
					   call->replaces) : 0;
}

int print_custom(struct re_printf *pf, const struct call *call)
{
	return custom_hdrs_print(pf, &call->custom_hdrs);
}

void invite_timeout(void *arg)
{
	struct call *call = (struct call *)arg;
	_info("%s: Local timeout after %u seconds\n", call->local_uri,
	      call->local_timeout);
	call_event_raise(call, CALL_EVENT_CLOSED, "Local timeout");
}

/* Every offer in the call's dialog was checked on its way in: a re-INVITE
 * before libre's session took it, an UPDATE in call_update. */
int offer_h(struct mbuf **descp, const struct sip_msg *msg, void *arg)
{
	struct call *call = (struct call *)arg;

	/* Without an offer, ours goes into the 2xx; its answer comes with
	 * the ACK. */
	call->offer_in_2xx = !mbuf_get_left(msg->mb);
	return call_offer_h(descp, msg, arg);
}

int answer_h(const struct sip_msg *msg, void *arg)
{
	((struct call *)arg)->offer_in_2xx = false;
	return call_answer_h(msg, arg);
}

/* What waits for its answer in the call's session. An outgoing call's
 * offer was answered only in provisional responses until the 2xx, which
 * nothing sends reliably here; an incoming call's offer waits for the
 * final answer. */
enum sipsess_offers offers_waiting(const struct call *call)
{
	switch (call->state) {
	case CALL_STATE_OUTGOING:
	case CALL_STATE_RINGING:
	case CALL_STATE_EARLY:
		return SIPSESS_OFFER_OURS;
	case CALL_STATE_INCOMING:
		if (!call->answered)
			return SIPSESS_OFFER_THEIRS;
		return call->got_offer ? SIPSESS_OFFERS_DONE
				       : SIPSESS_OFFER_OURS;
	default:
		return call->reinv_pending || call->offer_in_2xx
			? SIPSESS_OFFER_OURS : SIPSESS_OFFERS_DONE;
	}
}

int print_allow_supported(struct re_printf *pf, void *ua)
{
	return re_hprintf(pf, "Allow: %H\r\n%H", ua_print_allowed, ua,
			  ua_print_supported, ua);
}

bool has_sdp(const struct sip_msg *msg)
{
	if (!mbuf_get_left(msg->mb))
		return false;
	return msg_ctype_cmp(&msg->ctyp, "application", "sdp") ||
	       msg_ctype_cmp(&msg->ctyp, "multipart", "mixed");
}

/* The answer of a provisional response, for early media. The 2xx repeats
 * it: one that the call cannot use ends the call there, and meanwhile the
 * call rings without media. */
bool early_answer_usable(const struct call *call, const struct sip_msg *msg)
{
	struct sdp_refusal r;
	const int err = call_answer_check(call, msg, &r);
	if (err == EPROTO || err == EBADMSG)
		_info("call: early media of %u %r refused: %s\n", msg->scode,
		      &msg->reason, r.text);
	return !err;
}

void progress_h(const struct sip_msg *msg, void *arg)
{
	struct call *call = (struct call *)arg;

	_info("call: SIP Progress: %u %r (%r/%r)\n", msg->scode, &msg->reason,
	      &msg->ctyp.type, &msg->ctyp.subtype);
	tmr_cancel(&call->tmr_unanswered);
	learn_tags(call, msg);
	if (msg->scode <= 100)
		return;

	/* libre 1.1.0 hands the SDP of a provisional response to nobody
	 * else: early media start here. */
	bool sdp = false;
	if (has_sdp(msg) && early_answer_usable(call, msg)) {
		sdp = !call_sdp_decode(call->sdp, msg, false);
		if (sdp) {
			call->got_offer = false;
			stream_set_sip_source(audio_strm(call->audio),
					      &msg->src);
			(void)call_update_media(call);
		}
	}

	if (msg->scode == 180)
		call->state = CALL_STATE_RINGING;
	else if (msg->scode == 183)
		call->state = CALL_STATE_EARLY;

	if (sdp) {
		mem_ref(call);
		call_event_raise(call, CALL_EVENT_PROGRESS, "%s", call->peer_uri);
		mem_deref(call);
	}
	else {
		call_stop_media(call);
		call_event_raise(call, CALL_EVENT_RINGING, "%s", call->peer_uri);
	}
}

/* "isfocus" among the Contact's header or URI parameters. */
void learn_focus(struct call *call, const struct sip_msg *msg)
{
	const struct sip_hdr *hdr = sip_msg_hdr(msg, SIP_HDR_CONTACT);
	struct sip_addr addr;
	if (!hdr || sip_addr_decode(&addr, &hdr->val))
		return;
	struct pl v;
	if (!msg_param_exists(&addr.params, "isfocus", &v) ||
	    !msg_param_exists(&addr.uri.params, "isfocus", &v))
		(void)set_str(&call->focus_uri, &addr.auri);
}

void estab_h(const struct sip_msg *msg, void *arg)
{
	struct call *call = (struct call *)arg;

	/* A call whose close is due (its answer was refused) is not
	 * announced. */
	if (call->state == CALL_STATE_ESTABLISHED || call->defer_close)
		return;

	learn_tags(call, msg);
	if (call->outgoing)
		learn_focus(call, msg);

	call->state = CALL_STATE_ESTABLISHED;

	_debug("call: timer started\n");
	tmr_cancel(&call->tmr_inv);
	tmr_cancel(&call->tmr_unanswered);
	call->time_start = mono_ms();

	if (call->rtp_timeout_ms) {
		for (struct le *le = call->streaml.head; le; le = le->next)
			stream_enable_rtp_timeout((struct stream *)le->data,
						  call->rtp_timeout_ms);
	}
	if (call->rnot)
		(void)call_notify_sipfrag(call, 200, "OK");

	call_arm_reinvite(call);
	/* The audio starts last: its devices and codecs take milliseconds
	 * that neither the ACK nor the news of the call should wait for. A
	 * handler of the event may end the call: the reference keeps it. */
	mem_ref(call);
	call_event_raise(call, CALL_EVENT_ESTABLISHED, "%s", call->peer_uri);
	if (call->state == CALL_STATE_ESTABLISHED &&
	    (call->got_offer || call->outgoing))
		call_start_media_estab(call);
	mem_deref(call);
}

int send_invite(struct call *call);

/* Sends the INVITE again through the account's proxy ix as the same
 * request (RFC 3261 8.1.3.5): its Call-ID, From and To stay, its CSeq is
 * one higher than the last one sent. */
int invite_again(struct call *call, uint32_t ix)
{
	struct sip_dialog_draws draws = call->draws;
	const struct sip_dialog *dlg = call->sess ? sipsess_dialog(call->sess)
						  : nullptr;
	if (dlg) {
		const uint32_t last = sip_dialog_lseq(dlg);
		draws.cseq = last < UINT16_MAX ? (uint16_t)last : UINT16_MAX;
	}
	call->rerouted = true;
	call->route_ix = ix;
	call->sess = (struct sipsess *)mem_deref(call->sess);
	sip_dialog_redraw(&draws);
	const int err = send_invite(call);
	sip_dialog_redraw(nullptr);
	return err;
}

/* An unanswered outgoing call that failed on the transport or with 408,
 * 500 or 503 moves once to the other proxy. True when it moved. */
bool reroute_on_close(struct call *call, int err, const struct sip_msg *msg)
{
	const struct account *acc = call->acc;
	if (!call->outgoing || call->state != CALL_STATE_OUTGOING ||
	    !acc->failover || call->rerouted)
		return false;
	if (!err && !(msg && (msg->scode == 408 || msg->scode == 500 ||
			      msg->scode == 503)))
		return false;

	_info("call: %s failed (%m%s%u), trying the other server\n",
	      account_outbound(acc, call->route_ix), err, msg ? " " : "",
	      msg ? msg->scode : 0);

	const uint32_t other = call->route_ix ? 0 : 1;
	if (!account_outbound(acc, other))
		return false;

	const uint32_t prev = call->route_ix;
	if (!invite_again(call, other))
		return true;
	call->route_ix = prev;
	return false;
}

void close_h(int err, const struct sip_msg *msg, void *arg)
{
	struct call *call = (struct call *)arg;
	char reason[CALL_EVENT_TEXT_SIZE] = "";

	tmr_cancel(&call->tmr_unanswered);
	if (reroute_on_close(call, err, msg))
		return;

	if (err) {
		_info("%s: session closed: %m\n", call->local_uri, err);
		(void)re_snprintf(reason, sizeof(reason), "%H",
				  siptls_print_error, &err);
		/* Nothing came back to our INVITE: the server can't be
		 * reached, which a client takes as 503 (RFC 3263, 4.3). */
		if (call->outgoing && call->state == CALL_STATE_OUTGOING) {
			call->server_silent = true;
			call->scode = 503;
		}
	}
	else if (msg) {
		/* Other forks may still answer: their 2xx are ended by our
		 * tag, which a final answer alone may bring. */
		learn_tags(call, msg);
		call->scode = msg->scode;
		(void)re_snprintf(reason, sizeof(reason), "%u %r", msg->scode,
				  &msg->reason);
		_info("%s: session closed: %u %r\n", call->local_uri,
		      msg->scode, &msg->reason);
	}
	else {
		_info("%s: session closed\n", call->local_uri);
	}
	call_notify_close(call, err, msg);

	/* libre 1.1.0 closes on a BYE or CANCEL without the request: its
	 * Reason header was kept when it arrived. */
	const struct sip_hdr *hdr = msg ? sip_msg_hdr(msg, SIP_HDR_REASON)
					: nullptr;
	struct pl why = PL_INIT;
	if (hdr)
		why = hdr->val;
	else if (call->close_reason)
		pl_set_str(&why, call->close_reason);
	call_end(call, reason, &why);
}

/* No answer at all within the configured time: the INVITE fails as
 * the SIP stack's own time-out would fail it, only sooner. */
void unanswered_h(void *arg)
{
	struct call *call = (struct call *)arg;
	_info("%s: no answer to the INVITE in %u ms\n", call->local_uri,
	      call->cfg->sip.trans_timeout);
	close_h(ETIMEDOUT, nullptr, call);
}

/* A walk over every call for the first that match takes. */
struct call_search {
	bool (*match)(const struct call *call, const void *key);
	const void *key;
	struct call *found;
};

bool search_match(const struct call *call, void *arg)
{
	const struct call_search *s = (const struct call_search *)arg;
	return !s->found && s->match(call, s->key);
}

void search_found(struct call *call, void *arg)
{
	((struct call_search *)arg)->found = call;
}

struct call *find_call(bool (*match)(const struct call *, const void *),
		       const void *key)
{
	struct call_search s = {match, key, nullptr};
	uag_filter_calls(search_found, search_match, &s);
	return s.found;
}

bool has_sess(const struct call *call, const void *sess)
{
	return call->sess && call->sess == sess;
}

/* A call with the Call-ID callid that an incoming INVITE may not share:
 * the core knows calls by their Call-ID. One of the peer's (an incoming
 * call), or one placed for the peer's REFER, which must not make this
 * side call itself; a call that the user placed may reach another line of
 * this side, which the engine allows. */
bool callid_taken(const struct call *call, const void *callid)
{
	return call->id && !pl_strcmp((const struct pl *)callid, call->id) &&
	       (!call->outgoing || call->referred);
}

/* The call placed for the peer's REFER ended, or never got under way,
 * for reason: the call that took the REFER goes on as it was, and hears
 * that the transfer failed. */
void partner_transfer_failed(struct call *call, const char *reason)
{
	struct call *partner = call->xcall;
	if (!partner || partner->state != CALL_STATE_TRANSFER)
		return;
	partner->state = CALL_STATE_ESTABLISHED;
	partner->xcall = nullptr;
	call->xcall = nullptr;
	call_event_raise(partner, CALL_EVENT_TRANSFER_FAILED, "%s", reason);
}

void glare_h(void *arg)
{
	struct call *call = (struct call *)arg;
	call->reinv_pending = false;
	const int err = call_modify(call);
	if (err)
		_warning("call: re-INVITE not sent again: %m\n", err);
}

/* Our re-INVITE crossed the peer's (491): it goes again after a random
 * wait, during which other changes of the call wait too. Refused
 * otherwise for good (libre sends it again only to answer a challenge),
 * it no longer holds back the next change. */
bool reinvite_done_h(const struct sipsess *sess, int err,
		     const struct sip_msg *msg)
{
	struct call *call = find_call(has_sess, sess);
	if (!call)
		return false;
	if (err || (msg->scode >= 300 && msg->scode != 491 &&
		    msg->scode != 401 && msg->scode != 407)) {
		call->reinv_pending = false;
		tmr_cancel(&call->tmr_reinv_guard);
	}
	if (err || msg->scode != 491)
		return false;
	const uint32_t ms = sipsess_glare_wait_ms(call->outgoing, glare_rnd());
	_info("call: re-INVITE refused with 491, sent again in %u ms\n", ms);
	tmr_start(&call->tmr_glare, ms, glare_h, call);
	return true;
}

/* A redirect ends the dial with its answer: the call is not placed again,
 * neither at the Contact nor, through an outbound proxy that sends it
 * back, at the same place. The Contact is told on the bus. */
bool redirect_h(const struct sipsess *sess, const struct sip_msg *msg)
{
	struct call *call = find_call(has_sess, sess);
	if (!call)
		return false;

	struct pl uri = PL_INIT;
	const struct sip_hdr *hdr = sip_msg_hdr(msg, SIP_HDR_CONTACT);
	struct sip_addr addr;
	if (hdr && !sip_addr_decode(&addr, &hdr->val))
		uri = addr.auri;
	_info("call: redirect to %r\n", &uri);
	(void)bevent_call_emit(BEVENT_CALL_REDIRECT, call, "%d,%r",
			       (int)msg->scode, &uri);
	close_h(0, msg, call);
	return true;
}

/* An outgoing call whose INVITE the response msg answers. */
bool invite_answered(const struct call *call, const void *msg)
{
	const struct sip_msg *m = (const struct sip_msg *)msg;
	return call->outgoing && call->sess && call->ltag &&
	       !pl_strcmp(&m->callid,
			  sip_dialog_callid(sipsess_dialog(call->sess))) &&
	       !pl_strcmp(&m->from.tag, call->ltag);
}

/* A 2xx to an outgoing call's INVITE from another fork than the one the
 * call is in, or to the INVITE of a call that ended; the call's own 2xx
 * again is libre's to acknowledge. */
bool fork_answer_h(const struct sip_msg *msg, void *arg)
{
	(void)arg;
	if (msg->scode < 200 || msg->scode >= 300 ||
	    pl_strcmp(&msg->cseq.met, "INVITE"))
		return false;
	struct call *call = find_call(invite_answered, msg);
	if (!call)
		return sipsess_fork_late_answer(msg);
	if ((call->state != CALL_STATE_ESTABLISHED &&
	     call->state != CALL_STATE_TRANSFER) || !call->rtag ||
	    !pl_strcmp(&msg->to.tag, call->rtag))
		return false;
	(void)sipsess_fork_answer(&call->forks, msg, account_auth_h,
				  call->acc);
	return true;
}

int send_invite(struct call *call)
{
	const struct account *acc = call->acc;
	if (!fork_lsnr) {
		const int lerr = sip_listen_first(&fork_lsnr, uag_sip(), false,
						  fork_answer_h, nullptr);
		if (lerr)
			_warning("call: answers of other forks unheard: %m\n",
				 lerr);
	}
	const char *route = account_outbound(acc, call->route_ix);
	if (!route)
		route = account_outbound(acc, 0);
	const char *routev[1] = {route};

	int err = 0;
	if (list_isempty(&call->streaml)) {
		err = call_streams_alloc(call);
		if (err)
			return err;
		stream_set_ldir(audio_strm(call->audio), call->estadir);
	}

	err = bevent_call_emit(BEVENT_CALL_LOCAL_SDP, call, "offer");
	if (err)
		return err;

	struct mbuf *desc = nullptr;
	err = sdp_encode(&desc, call->sdp, true);
	if (err)
		return err;

	err = sipsess_connect(&call->sess, uag_sipsess_sock(), call->peer_uri,
			      call->local_name, call->local_uri,
			      ua_cuser(call->ua), routev, route ? 1 : 0,
			      "application/sdp", desc, account_auth_h,
			      call->acc, true, offer_h, answer_h,
			      progress_h, estab_h, call_info_h,
			      acc->refer ? call_refer_h : nullptr, close_h,
			      call, "Allow: %H\r\n%H%H%H%H", ua_print_allowed,
			      call->ua, ua_print_supported, call->ua,
			      ua_print_require, call->ua, print_replaces, call,
			      print_custom, call);
	mem_deref(desc);
	if (err) {
		_warning("call: sipsess_connect: %m\n", err);
		return err;
	}

	if (!call->draws.valid)
		call->draws = sip_dialog_last_draws();
	call->time_conn = mono_ms();
	if (call->cfg->sip.trans_timeout)
		tmr_start(&call->tmr_unanswered, call->cfg->sip.trans_timeout,
			  unanswered_h, call);
	if (!call->id)
		err = str_dup(&call->id,
			      sip_dialog_callid(sipsess_dialog(call->sess)));
	return err;
}

/* The peer URI, name and Replaces of the target: a URI that the user
 * dialled, or a name-address (a REFER's). The URI's other headers and
 * the name-address's parameters are dropped; its Replaces is written again
 * from its parts. EBADMSG for a target not to the grammar. */
int parse_target(struct call *call, const struct pl *paddr)
{
	if (!pl_strchr(paddr, '<'))
		return sipuri_sip_ok(paddr, SIPURI_USER_DIALLED)
			? pl_strdup(&call->peer_uri, paddr) : EBADMSG;
	struct sipuri_addr addr;
	if (sipuri_addr_decode(&addr, paddr, SIPURI_USER_DIALLED))
		return EBADMSG;
	int err = replaces_from_uri_headers(&call->replaces, &addr.headers);
	if (!err)
		err = pl_strdup(&call->peer_uri, &addr.bare);
	if (!err && pl_isset(&addr.dname))
		err = pl_strdup(&call->peer_name, &addr.dname);
	return err;
}

int rtpstat_h(struct re_printf *pf, const struct call *call)
{
	return rtpstat_print(pf, call->audio, call_setup_duration(call),
			     call_duration(call), &call->laddr);
}

} // namespace

bool call_update(struct call *call, const struct sip_msg *msg)
{
	if (!call || !call->sess || call->state == CALL_STATE_TERMINATED)
		return false;
	if (call_offer_screen(call, msg))
		return true;
	const struct sipsess_update_prm prm = {
		sipsess_dialog(call->sess), call->ltag, call->rtag,
		offers_waiting(call), offer_h, call,
		ua_cuser(call->ua), print_allow_supported, call->ua};
	return sipsess_update(&prm, msg);
}

void call_glare_random_set(uint32_t (*rnd)(void))
{
	glare_rnd = rnd ? rnd : rand_u32;
}

void call_event_raise(struct call *call, enum call_event ev,
		      const char *fmt, ...)
{
	char buf[CALL_EVENT_TEXT_SIZE] = "";
	char *text = nullptr;
	va_list ap;

	va_start(ap, fmt);
	if (!re_vsdprintf(&text, fmt, ap))
		str_ncpy(buf, text, sizeof(buf));
	va_end(ap);
	mem_deref(text);

	if (call->eh)
		call->eh(call, ev, buf, call->arg);
}

void call_end(struct call *call, const char *reason, const struct pl *why)
{
	partner_transfer_failed(call, reason);
	call_stop_media(call);

	if (pl_isset(why)) {
		_info("Cancel reason: %r\n", why);
		call_event_raise(call, CALL_EVENT_CLOSED, "%s,%r", reason, why);
	}
	else {
		call_event_raise(call, CALL_EVENT_CLOSED, "%s", reason);
	}
}

void call_stop_media(struct call *call)
{
	audio_stop(call->audio);
	tmr_cancel(&call->tmr_inv);
}

int call_alloc(struct call **callp, const struct config *cfg,
	       struct list *lst, const char *local_name,
	       const char *local_uri, struct account *acc, struct ua *ua,
	       const struct call_prm *prm, const struct sip_msg *msg,
	       struct call *xcall, call_event_h *eh, void *arg)
{
	if (!callp || !cfg || !lst || !local_uri || !acc || !ua || !prm)
		return EINVAL;

	_debug("call: alloc with params laddr=%j, af=%s, use_rtp=%d\n",
	       &prm->laddr, net_af2name(prm->af), prm->use_rtp);

	struct call *call = (struct call *)mem_zalloc(sizeof(*call),
						      call_destructor);
	if (!call)
		return ENOMEM;

	call->cfg = cfg;
	call->rtp_stats = cfg->avt.rtp_stats;
	call->local_timeout = cfg->call.local_timeout;
	call->rtp_timeout_ms = cfg->avt.rtp_timeout * 1000;
	call->state = CALL_STATE_IDLE;
	call->estadir = SDP_SENDRECV;
	call->af = prm->af;
	call->laddr = prm->laddr;
	call->use_rtp = prm->use_rtp;
	call->ua = ua;
	call->acc = (struct account *)mem_ref(acc);
	call->eh = eh;
	call->arg = arg;
	sipsess_reinvite_watch(reinvite_done_h);
	sipsess_redirect_watch(redirect_h);
	call_offer_listen();
	list_init(&call->streaml);
	sipsess_forks_init(&call->forks);
	list_init(&call->custom_hdrs);
	tmr_init(&call->tmr_inv);
	tmr_init(&call->tmr_dtmf);
	tmr_init(&call->tmr_reinv);
	tmr_init(&call->tmr_reinv_guard);
	tmr_init(&call->tmr_defer);
	tmr_init(&call->tmr_glare);
	tmr_init(&call->tmr_unanswered);

	int err = str_dup(&call->local_uri, local_uri);
	if (!err && str_isset(local_name))
		err = str_dup(&call->local_name, local_name);
	if (!err && msg) {
		err = pl_strdup(&call->peer_uri, &msg->from.auri);
		call->got_offer = mbuf_get_left(msg->mb) > 0;
	}
	if (!err)
		err = sdp_session_alloc(&call->sdp, &prm->laddr);
	if (!err)
		err = call_menc_alloc(call);
	if (err)
		goto out;

	_debug("call: use_video=%d\n", 0);

	if (xcall) {
		call->rnot = (struct refer_notify *)mem_ref(xcall->rnot);
		call->xcall = xcall;
		call->referred = true;
	}

	call->linenum = free_linenum(lst);
	if (!call->linenum) {
		_warning("call: could not assign linenumber\n");
		err = ENOENT;
		goto out;
	}
	list_append(lst, &call->le, call);
	if (xcall)
		xcall->xcall = call;

 out:
	if (err)
		mem_deref(call);
	else
		*callp = call;
	return err;
}

bool call_id_in_progress(const struct pl *callid)
{
	return find_call(callid_taken, callid) != nullptr;
}

bool call_uri_text_ok(const struct pl *uri)
{
	if (!pl_isset(uri))
		return false;
	for (size_t i = 0; i < uri->l; i++) {
		const unsigned char c = (unsigned char)uri->p[i];
		if (c <= ' ' || c == 0x7f || strchr("<>\"\\", c))
			return false;
	}
	return true;
}

int call_connect(struct call *call, const struct pl *paddr)
{
	if (!call || !pl_isset(paddr))
		return EINVAL;

	_info("call: connecting to '%r'..\n", paddr);
	call->outgoing = true;
	call->route_ix = call->acc->failover ? call->acc->route : 0;

	int err = parse_target(call, paddr);
	if (!err) {
		call->state = CALL_STATE_OUTGOING;
		/* libre 1.1.0 chooses the Call-ID when it sends the INVITE:
		 * the call is told about once it has one. */
		err = send_invite(call);
	}
	if (err) {
		/* A call placed for the peer's REFER that does not get
		 * under way fails the transfer. */
		char reason[CALL_EVENT_TEXT_SIZE];
		(void)re_snprintf(reason, sizeof(reason), "%m", err);
		call_notify_close(call, err, nullptr);
		partner_transfer_failed(call, reason);
		return err;
	}
	call_event_raise(call, CALL_EVENT_OUTGOING, "%s", call->peer_uri);
	return 0;
}

int call_accept(struct call *call, struct sipsess_sock *sess_sock,
		const struct sip_msg *msg)
{
	if (!call || !sess_sock || !msg)
		return EINVAL;

	call->outgoing = false;
	int err = 0;
	if (pl_isset(&msg->from.dname))
		err = pl_strdup(&call->peer_name, &msg->from.dname);
	if (!err)
		err = set_str(&call->rtag, &msg->from.tag);
	if (!err)
		err = call_streams_alloc(call);
	if (err)
		return err;

	if (call->got_offer) {
		struct sdp_refusal r;
		err = call_offer_check(call, msg, true, &r);
		if (err == EPROTO) {
			if (r.no_codec)
				_info("call: no common audio or video codecs"
				      " - rejected\n");
			call_offer_refuse(msg, &r);
			call_event_raise(call, CALL_EVENT_CLOSED, "%s",
					 r.reason);
			return 0;
		}
		if (err)
			return err;
		stream_set_sip_source(audio_strm(call->audio), &msg->src);
		err = bevent_call_emit(BEVENT_CALL_REMOTE_SDP, call, "offer");
		if (err)
			return err;
	}

	if (call_replaces(call, msg))
		return 0;

	err = sipsess_accept(&call->sess, sess_sock, msg, 180, "Ringing",
			     ua_cuser(call->ua), "application/sdp", nullptr,
			     account_auth_h, call->acc, true, offer_h,
			     answer_h, estab_h, call_info_h,
			     call->acc->refer ? call_refer_h : nullptr, close_h,
			     call, "Allow: %H\r\n%H", ua_print_allowed, call->ua,
			     ua_print_require, call->ua);
	if (err) {
		_warning("call: sipsess_accept: %m\n", err);
		return err;
	}

	err = str_dup(&call->id, sip_dialog_callid(sipsess_dialog(call->sess)));
	if (err)
		return err;
	call->state = CALL_STATE_INCOMING;
	if (call->local_timeout)
		tmr_start(&call->tmr_inv, call->local_timeout * 1000ull,
			  invite_timeout, call);
	call->estadir = stream_ldir(audio_strm(call->audio));

	call_event_raise(call, CALL_EVENT_INCOMING, "%s", call->peer_uri);
	return 0;
}

int call_answer(struct call *call, uint16_t scode, enum vidmode vmode)
{
	if (!call || !call->sess)
		return EINVAL;

	if (call->state != CALL_STATE_INCOMING) {
		_info("call: answer: call is not in incoming state (%s)\n",
		      call_statename(call->state));
		return EINVAL;
	}

	_info("call: answering call on line %u from %s with %u\n",
	      call->linenum, call->peer_uri, scode);

	int err = 0;
	if (call->got_offer) {
		err = call_sdp_apply(call);
		if (err)
			return err;
	}
	err = bevent_call_emit(BEVENT_CALL_LOCAL_SDP, call,
			       call->got_offer ? "answer" : "offer");
	if (err)
		return err;

	struct mbuf *desc = nullptr;
	err = sdp_encode(&desc, call->sdp, !call->got_offer);
	if (err)
		return err;

	if (scode >= 200 && scode < 300)
		err = sipsess_answer(call->sess, scode, "Answering", desc,
				     "Allow: %H\r\n%H", ua_print_allowed,
				     call->ua, ua_print_supported, call->ua);
	else
		err = sipsess_answer(call->sess, scode, "Answering", desc,
				     "Allow: %H\r\n", ua_print_allowed,
				     call->ua);
	mem_deref(desc);
	if (!err)
		call->answered = true;
	return err;
}

int call_progress(struct call *call)
{
	if (!call)
		return EINVAL;

	const enum sdp_dir cur = call->audio
		? stream_ldir(audio_strm(call->audio)) : SDP_SENDRECV;
	enum sdp_dir adir;
	switch (call->acc->answermode) {
	case ANSWERMODE_EARLY:
		adir = SDP_SENDRECV;
		break;
	case ANSWERMODE_EARLY_AUDIO:
		adir = SDP_RECVONLY;
		break;
	default:
		adir = SDP_INACTIVE;
		break;
	}
	return call_progress_dir(call, (enum sdp_dir)(adir & cur),
				 SDP_INACTIVE);
}

int call_progress_dir(struct call *call, enum sdp_dir adir,
		      enum sdp_dir vdir)
{
	if (!call || !call->sess)
		return EINVAL;

	struct stream *strm = audio_strm(call->audio);
	const enum sdp_dir rdir = sdp_media_rdir(stream_sdpmedia(strm));
	if (!(adir & rdir)) {
		_debug("call: progress: both audio and video would become "
		       "inactive\n");
		return EINVAL;
	}

	tmr_cancel(&call->tmr_inv);
	if (adir != call->estadir || vdir != SDP_INACTIVE)
		stream_set_ldir(strm, adir);

	struct mbuf *desc = nullptr;
	int err = sdp_encode(&desc, call->sdp, false);
	if (err)
		return err;
	err = sipsess_progress(call->sess, 183, "Session Progress", desc,
			       "Allow: %H\r\n%H", ua_print_allowed, call->ua,
			       ua_print_require, call->ua);
	mem_deref(desc);
	if (!err && call->got_offer) {
		err = bevent_call_emit(BEVENT_CALL_LOCAL_SDP, call, "answer");
		if (!err)
			err = call_update_media(call);
	}
	return err;
}

void call_set_close_stats(struct call *call)
{
	if (!call->rtp_stats || !call->sess || !call->audio)
		return;

	/* Nothing is said before an RTCP report counted the packets. */
	char *stat = nullptr;
	if (!re_sdprintf(&stat, "%H", rtpstat_h, call))
		(void)sipsess_set_close_headers(call->sess,
						"X-RTP-Stat: %s\r\n", stat);
	mem_deref(stat);
}

void call_hangup(struct call *call, uint16_t scode, const char *reason)
{
	call_hangupf(call, scode, reason, nullptr);
}

void call_hangupf(struct call *call, uint16_t scode, const char *reason,
		  const char *fmt, ...)
{
	if (!call)
		return;

	call_set_close_stats(call);

	if (call->state == CALL_STATE_INCOMING && call->answered) {
		/* libre 1.1.0 has no abort: released now, the session keeps
		 * sending its 2xx and ends the dialog with a BYE once the ACK
		 * comes. */
		_info("call: abort call '%s' with %s\n", call->id,
		      call->peer_uri);
		call->sess = (struct sipsess *)mem_deref(call->sess);
	}
	else if (call->state == CALL_STATE_INCOMING) {
		if (!scode)
			scode = 486;
		if (!str_isset(reason))
			reason = reject_phrase(scode);
		call->scode = scode;
		_info("call: rejecting incoming call from %s (%u %s)\n",
		      call->peer_uri, scode, reason);
		va_list ap;
		va_start(ap, fmt);
		if (fmt)
			(void)sipsess_reject(call->sess, scode, reason, "%v",
					     fmt, &ap);
		else
			(void)sipsess_reject(call->sess, scode, reason, nullptr);
		va_end(ap);
	}
	else {
		_info("call: terminate call '%s' with %s\n", call->id,
		      call->peer_uri);
		if (call->rnot)
			(void)call_notify_sipfrag(call, 487,
						  "Request Terminated");
		call->sess = (struct sipsess *)mem_deref(call->sess);
	}

	call->state = CALL_STATE_TERMINATED;
	call_stop_media(call);
	/* The user ended the call placed for the peer's REFER: the call
	 * that took the REFER goes on, as when the target refuses. */
	partner_transfer_failed(call, "487 Request Terminated");
}

int call_reroute(struct call *call, unsigned ix)
{
	if (!call || !call->outgoing || call->state != CALL_STATE_OUTGOING ||
	    call->rerouted || ix >= ACCOUNT_PROXIES ||
	    !account_outbound(call->acc, ix))
		return EINVAL;

	return invite_again(call, ix);
}

unsigned call_route_ix(const struct call *call)
{
	return call ? call->route_ix : 0;
}

bool call_rerouted(const struct call *call)
{
	return call && call->rerouted;
}

void call_set_handlers(struct call *call, call_event_h *eh,
		       call_dtmf_h *dtmfh, void *arg)
{
	if (!call)
		return;
	if (eh)
		call->eh = eh;
	if (dtmfh)
		call->dtmfh = dtmfh;
	if (arg)
		call->arg = arg;
}

int call_set_custom_hdrs(struct call *call, const struct list *hdrs)
{
	if (!call)
		return EINVAL;
	return custom_hdrs_copy(&call->custom_hdrs, hdrs);
}

const struct list *call_get_custom_hdrs(const struct call *call)
{
	return call ? &call->custom_hdrs : nullptr;
}

struct call *call_find_id(const struct list *calls, const char *id)
{
	for (struct le *le = list_head(calls); le && id; le = le->next) {
		struct call *call = (struct call *)le->data;
		if (!str_cmp(call->id, id))
			return call;
	}
	return nullptr;
}

bool call_sess_cmp(const struct call *call, const struct sip_msg *msg)
{
	if (!call || !msg || call->outgoing || !call->id || !call->rtag)
		return false;
	return !pl_strcmp(&msg->callid, call->id) &&
	       !pl_strcmp(&msg->from.tag, call->rtag);
}

const char *call_statename(enum call_state st)
{
	return (unsigned)st <= CALL_STATE_UNKNOWN ? state_names[st] : "???";
}

enum call_state call_state(const struct call *call)
{
	return call ? call->state : CALL_STATE_UNKNOWN;
}

uint16_t call_scode(const struct call *call)
{
	return call ? call->scode : 0;
}

bool call_server_silent(const struct call *call)
{
	return call && call->server_silent;
}

const char *call_id(const struct call *call)
{
	return call ? call->id : nullptr;
}

const char *call_wire_id(const struct call *call)
{
	if (!call)
		return nullptr;
	const struct sip_dialog *dlg = call->sess ? sipsess_dialog(call->sess)
						  : nullptr;
	const char *wire = dlg ? sip_dialog_callid(dlg) : nullptr;
	return wire ? wire : call->id;
}

const char *call_peeruri(const struct call *call)
{
	return call ? call->peer_uri : nullptr;
}

const char *call_peername(const struct call *call)
{
	return call ? call->peer_name : nullptr;
}

const char *call_localuri(const struct call *call)
{
	return call ? call->local_uri : nullptr;
}

const char *call_focus_uri(const struct call *call)
{
	return call ? call->focus_uri : nullptr;
}

struct account *call_account(const struct call *call)
{
	return call ? call->acc : nullptr;
}

struct ua *call_get_ua(const struct call *call)
{
	return call ? call->ua : nullptr;
}

struct audio *call_audio(const struct call *call)
{
	return call ? call->audio : nullptr;
}

bool call_is_onhold(const struct call *call)
{
	return call && call->on_hold;
}

bool call_is_outgoing(const struct call *call)
{
	return call && call->outgoing;
}

uint32_t call_linenum(const struct call *call)
{
	return call ? call->linenum : 0;
}

uint32_t call_duration(const struct call *call)
{
	if (!call || !call->time_start)
		return 0;
	return (uint32_t)((mono_ms() - call->time_start) / 1000);
}

uint32_t call_setup_duration(const struct call *call)
{
	if (!call || !call->time_conn || !call->time_start)
		return 0;
	return (uint32_t)((call->time_start - call->time_conn) / 1000);
}

bool call_closing_request(struct call *call, const struct sip_msg *msg)
{
	if (!call || !msg || !call->sess || !call->rtag)
		return false;
	if (pl_strcmp(&msg->met, "BYE") && pl_strcmp(&msg->met, "CANCEL"))
		return false;
	if (pl_strcmp(&msg->callid,
		      sip_dialog_callid(sipsess_dialog(call->sess))) ||
	    pl_strcmp(&msg->from.tag, call->rtag))
		return false;

	const struct sip_hdr *hdr = sip_msg_hdr(msg, SIP_HDR_REASON);
	if (hdr)
		(void)set_str(&call->close_reason, &hdr->val);
	return true;
}
