// The dialogs of the other forks of an INVITE: each 2xx from another fork
// than the one the session keeps is acknowledged, and its dialog ended with
// a BYE (see compat_sipsess.h), also for a while after the session ended.
// libre 1.1.0 makes no dialog of such a response once its session is
// established (sip_dialog_fork refuses an established dialog), so the
// requests are written here from the 2xx: its Contact is the target, its
// Record-Route read backwards the route, its From, To and Call-ID those of
// the dialog. A connection that their requests open is closed once the BYE
// is answered (compat_siphold.h); while too many such connections are
// open, a fork's ACK and BYE wait for room and go out then.
#include "compat_sipsess.h"
#include "compat_siphold.h"
#include "compat_sipudp.h"
#include "log.h"
#include "ua.h"

struct fork_dialog {
	struct le le;
	char *rtag;                  /* the fork's To tag */
	char *ruri;                  /* Request-URI of its requests */
	char *next_hop;              /* the URI they go to first, or NULL */
	struct uri next_hop_uri;     /* decoded from next_hop */
	char *hdrs;                  /* Route, From, To and Call-ID lines */
	uint32_t cseq;               /* the INVITE's */
	uint32_t lseq;               /* the BYE's */
	struct sip_auth *auth;
	struct sip_request *ack;
	struct sip_request *bye;
	bool bye_authed;             /* the BYE answered a challenge once */
	bool bye_due;                /* the BYE waits for room */
	bool ended;                  /* the BYE got its final answer */
};

/* An INVITE whose session ended while its other forks may still answer. */
struct ended_invite {
	struct le le;
	char *callid;
	char *ltag;                  /* our From tag */
	char *rtag;                  /* the kept dialog's To tag, or NULL */
	struct sipsess_forks forks;
	sip_auth_h *authh;
	void *arg;                   /* referenced */
	struct tmr tmr;
};

namespace {

/* Core thread only, as the SIP stack. */
struct list ended;

void destructor(void *arg)
{
	struct fork_dialog *f = (struct fork_dialog *)arg;
	list_unlink(&f->le);
	siphold_release(f);
	mem_deref(f->bye);
	mem_deref(f->ack);
	mem_deref(f->auth);
	mem_deref(f->hdrs);
	mem_deref(f->next_hop);
	mem_deref(f->ruri);
	mem_deref(f->rtag);
}

void send_again(const void *owner);

/* Names the connection the request goes out on as the fork's; refuses
 * one that would open a connection too many (the fork then waits). */
int send_h(enum sip_transp tp, const struct sa *src, const struct sa *dst,
	   struct mbuf *mb, void *arg)
{
	(void)src;
	(void)mb;
	if (tp == SIP_TRANSP_TCP || tp == SIP_TRANSP_TLS)
		return siphold_next(arg, dst, send_again);
	return 0;
}

int send_request(struct fork_dialog *f, struct sip_request **reqp,
		 bool stateful, const char *met, uint32_t cseq,
		 sip_resp_h *resph)
{
	*reqp = (struct sip_request *)mem_deref(*reqp);
	return sip_requestf(reqp, uag_sip(), stateful, met, f->ruri,
			    f->next_hop ? &f->next_hop_uri : nullptr,
			    stateful ? f->auth : nullptr, send_h, resph, f,
			    "%s"
			    "CSeq: %u %s\r\n"
			    "Content-Length: 0\r\n"
			    "\r\n",
			    f->hdrs, cseq, met);
}

int send_ack(struct fork_dialog *f)
{
	return send_request(f, &f->ack, false, "ACK", f->cseq, nullptr);
}

void bye_resp_h(int err, const struct sip_msg *msg, void *arg);

int send_bye(struct fork_dialog *f)
{
	f->bye_due = false;
	const int err = send_request(f, &f->bye, true, "BYE", ++f->lseq,
				     bye_resp_h);
	f->bye_due = err && siphold_waits(f);
	return f->bye_due ? 0 : err;
}

/* The ACK, and the BYE unless it is under way or done: 0 also when they
 * wait for room. */
int send_both(struct fork_dialog *f)
{
	int err = send_ack(f);
	if (err && siphold_waits(f))
		err = 0;
	if (!err && (f->bye_due || !f->bye))
		err = send_bye(f);
	return err;
}

void send_again(const void *owner)
{
	struct fork_dialog *f = (struct fork_dialog *)owner;
	if (f->ended)
		return;
	const int err = send_both(f);
	if (err)
		_warning("call: the other fork (%s) not ended: %m\n", f->rtag,
			 err);
}

void bye_resp_h(int err, const struct sip_msg *msg, void *arg)
{
	struct fork_dialog *f = (struct fork_dialog *)arg;
	if (!err && msg->scode < 200)
		return;
	if (err && siphold_waits(f)) {
		f->bye_due = true;
		return;
	}
	if (!err && (msg->scode == 401 || msg->scode == 407) &&
	    !f->bye_authed && !sip_auth_authenticate(f->auth, msg)) {
		f->bye_authed = true;
		err = send_bye(f);
		if (!err)
			return;
	}
	if (err || msg->scode >= 300)
		_warning("call: BYE to the other fork (%s) failed: %m %u\n",
			 f->rtag, err, err ? 0 : msg->scode);
	f->ended = true;
	siphold_release(f);
}

struct fork_dialog *find(const struct sipsess_forks *forks,
			 const struct pl *rtag)
{
	for (struct le *le = list_head(&forks->dialogs); le; le = le->next) {
		struct fork_dialog *f = (struct fork_dialog *)le->data;
		if (!pl_strcmp(rtag, f->rtag))
			return f;
	}
	return nullptr;
}

/* The Record-Route entries, last first: the route of a UAC's dialog. */
struct route_set {
	struct mbuf *lines;          /* "Route: ..." for each but skipped */
	struct pl first;             /* the first entry's URI */
	bool skip_first;             /* it is the Request-URI */
};

bool rr_h(const struct sip_hdr *hdr, const struct sip_msg *msg, void *arg)
{
	(void)msg;
	struct route_set *rs = (struct route_set *)arg;
	struct sip_addr addr;
	if (sip_addr_decode(&addr, &hdr->val))
		return false;
	const bool first = !pl_isset(&rs->first);
	if (first) {
		rs->first = addr.auri;
		struct pl lr;
		rs->skip_first = msg_param_exists(&addr.uri.params, "lr", &lr);
	}
	if (!(first && rs->skip_first))
		return mbuf_printf(rs->lines, "Route: %r\r\n", &hdr->val) != 0;
	return false;
}

/* The target, next hop and headers of the fork's dialog from its 2xx: a
 * loose route goes to its first entry; a strict one (no "lr") is the
 * Request-URI, the target then ends the route. */
int learn_dialog(struct fork_dialog *f, const struct sip_msg *msg)
{
	const struct sip_hdr *contact = sip_msg_hdr(msg, SIP_HDR_CONTACT);
	struct sip_addr target;
	if (!contact || sip_addr_decode(&target, &contact->val))
		return EBADMSG;

	struct route_set rs = {mbuf_alloc(256), PL_INIT, false};
	if (!rs.lines)
		return ENOMEM;
	int err = 0;
	if (sip_msg_hdr_apply(msg, false, SIP_HDR_RECORD_ROUTE, rr_h, &rs))
		err = ENOMEM;
	if (!err && pl_isset(&rs.first) && rs.skip_first)
		err = mbuf_printf(rs.lines, "Route: <%r>\r\n", &target.auri);
	if (!err)
		err = pl_strdup(&f->ruri, rs.skip_first ? &rs.first
							: &target.auri);
	if (!err && pl_isset(&rs.first) && !rs.skip_first) {
		err = pl_strdup(&f->next_hop, &rs.first);
		struct pl pl;
		pl_set_str(&pl, f->next_hop);
		if (!err)
			err = uri_decode(&f->next_hop_uri, &pl);
	}
	if (!err)
		err = re_sdprintf(&f->hdrs, "%bFrom: %r\r\nTo: %r\r\n"
				  "Call-ID: %r\r\n", rs.lines->buf,
				  rs.lines->end, &msg->from.val, &msg->to.val,
				  &msg->callid);
	mem_deref(rs.lines);
	return err;
}

} // namespace

void sipsess_forks_init(struct sipsess_forks *forks)
{
	list_init(&forks->dialogs);
	forks->ignored = 0;
}

void sipsess_forks_flush(struct sipsess_forks *forks)
{
	list_flush(&forks->dialogs);
}

int sipsess_fork_answer(struct sipsess_forks *forks,
			const struct sip_msg *msg, sip_auth_h *authh,
			void *arg)
{
	if (!forks || !msg || !pl_isset(&msg->to.tag))
		return EINVAL;

	struct fork_dialog *f = find(forks, &msg->to.tag);
	if (f)
		return f->ended ? 0 : send_both(f);
	if (list_count(&forks->dialogs) >= SIPSESS_FORKS_MAX) {
		if (!forks->ignored++)
			_info("call: more than %u other forks answered the "
			      "INVITE (%r): the answers of the others are "
			      "ignored\n", (unsigned)SIPSESS_FORKS_MAX,
			      &msg->callid);
		return 0;
	}

	f = (struct fork_dialog *)mem_zalloc(sizeof(*f), destructor);
	if (!f)
		return ENOMEM;
	f->cseq = msg->cseq.num;
	f->lseq = msg->cseq.num;
	int err = pl_strdup(&f->rtag, &msg->to.tag);
	if (!err)
		err = learn_dialog(f, msg);
	if (!err)
		err = sip_auth_alloc(&f->auth, authh, arg, true);
	if (err) {
		mem_deref(f);
		return err;
	}
	list_append(&forks->dialogs, &f->le, f);

	_info("call: a second answer to the INVITE (%r, tag %r): "
	      "acknowledged and ended\n", &msg->callid, &msg->to.tag);
	err = send_both(f);
	if (!err && siphold_waits(f))
		_info("call: the other fork (%s) waits for a connection\n",
		      f->rtag);
	if (err)
		_warning("call: the other fork (%s) not ended: %m\n", f->rtag,
			 err);
	return err;
}

namespace {

void ended_destructor(void *arg)
{
	struct ended_invite *e = (struct ended_invite *)arg;
	tmr_cancel(&e->tmr);
	list_unlink(&e->le);
	if (list_isempty(&ended))
		sipudp_watch_responses(nullptr);
	sipsess_forks_flush(&e->forks);
	mem_deref(e->arg);
	mem_deref(e->rtag);
	mem_deref(e->ltag);
	mem_deref(e->callid);
}

void ended_expire(void *arg)
{
	mem_deref(arg);
}

struct ended_invite *ended_find(const struct sip_msg *msg)
{
	for (struct le *le = list_head(&ended); le; le = le->next) {
		struct ended_invite *e = (struct ended_invite *)le->data;
		if (!pl_strcmp(&msg->callid, e->callid) &&
		    !pl_strcmp(&msg->from.tag, e->ltag))
			return e;
	}
	return nullptr;
}

} // namespace

int sipsess_fork_linger(struct sipsess_forks *forks, const char *callid,
			const char *ltag, const char *rtag, sip_auth_h *authh,
			void *arg, uint32_t wait_ms)
{
	if (!forks || !callid || !ltag || !arg)
		return EINVAL;

	struct ended_invite *e = (struct ended_invite *)mem_zalloc(
		sizeof(*e), ended_destructor);
	if (!e)
		return ENOMEM;
	sipsess_forks_init(&e->forks);
	tmr_init(&e->tmr);
	int err = str_dup(&e->callid, callid);
	if (!err)
		err = str_dup(&e->ltag, ltag);
	if (!err && rtag)
		err = str_dup(&e->rtag, rtag);
	if (err) {
		mem_deref(e);
		return err;
	}
	e->authh = authh;
	e->arg = mem_ref(arg);
	while (forks->dialogs.head) {
		struct le *le = forks->dialogs.head;
		list_unlink(le);
		list_append(&e->forks.dialogs, le, le->data);
	}
	e->forks.ignored = forks->ignored;
	list_append(&ended, &e->le, e);
	/* Over UDP, a 2xx after a final answer stays in the INVITE's
	 * transaction: it is looked at before. */
	sipudp_watch_responses(sipsess_fork_late_answer);
	tmr_start(&e->tmr, wait_ms, ended_expire, e);
	return 0;
}

bool sipsess_fork_late_answer(const struct sip_msg *msg)
{
	if (!msg || msg->scode < 200 || msg->scode >= 300 ||
	    pl_strcmp(&msg->cseq.met, "INVITE"))
		return false;
	struct ended_invite *e = ended_find(msg);
	if (!e || (e->rtag && !pl_strcmp(&msg->to.tag, e->rtag)))
		return false;
	if (!find(&e->forks, &msg->to.tag) &&
	    list_count(&e->forks.dialogs) < SIPSESS_FORKS_MAX)
		_info("call: an answer to the INVITE of a call that ended "
		      "(%r)\n", &msg->callid);
	(void)sipsess_fork_answer(&e->forks, msg, e->authh, e->arg);
	return true;
}

void sipsess_fork_flush(void)
{
	list_flush(&ended);
}
