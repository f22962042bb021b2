// The NOTIFY side of a REFER that a call took: libre's notifier, which
// reports the REFER's state in message/sipfrag NOTIFYs, and what follows
// when it gives up on a 491.
//
// The call that took the REFER and the call made for its target share this
// object, and either may end first: the target's call goes on reporting
// after the other ended (its reports then go into a dialog the far end may
// have forgotten), and the notifier's own timer (the subscription running
// out) or a refused NOTIFY may close it at any time. Its handlers are
// therefore given this object, never a call; the call that took the REFER
// is reached through `owner`, cleared when that call is released.
//
// A NOTIFY that overtook the REFER's 202 through a proxy is refused with
// 491, and libre 1.1.0 then ends the subscription, so that the transferor
// would never hear how the transfer went. From then on the NOTIFYs go from
// here, in the REFER's dialog: the refused state again once after a random
// wait of up to 2 s (RFC 3261 21.4.27), then any later state, one request at
// a time; a state refused with 491 again, or otherwise, fails the
// transfer's report.
#include "call_priv.h"
#include "account.h"
#include "log.h"
#include "ua.h"

#include <cstring>

enum {
	FRAG_SIZE = 96,
	RETRY_WAIT_MAX_MS = 2000,
};

struct refer_notify {
	struct sipnot *notifier;     /* libre's */
	bool closed;                 /* it ended (its handler ran) */
	struct sip_dialog *dlg;      /* the REFER's (referenced) */
	struct account *acc;         /* its credentials (referenced) */
	struct ua *ua;
	struct call *owner;          /* the call that took the REFER */
	uint32_t id;                 /* the REFER's CSeq: "refer;id=" */
	uint64_t expires_ms;         /* mono */
	char frag[FRAG_SIZE];        /* the latest state's status line */
	bool final;
	bool own;                    /* sent from here */
	bool sent;                   /* frag went out from here */
	bool retried;                /* frag was refused with 491 once */
	struct sip_request *req;     /* a NOTIFY of ours in flight */
	struct tmr wait;             /* before the state goes again */
};

namespace {

void send_now(struct refer_notify *rn);

void destructor(void *arg)
{
	struct refer_notify *rn = (struct refer_notify *)arg;
	tmr_cancel(&rn->wait);
	mem_deref(rn->notifier);
	mem_deref(rn->req);
	mem_deref(rn->dlg);
	mem_deref(rn->acc);
}

void report_failed(struct refer_notify *rn, int err,
		   const struct sip_msg *msg)
{
	if (!rn->owner)
		return;
	if (err)
		call_event_raise(rn->owner, CALL_EVENT_TRANSFER_FAILED, "%m", err);
	else
		call_event_raise(rn->owner, CALL_EVENT_TRANSFER_FAILED, "%u %r",
				 msg->scode, &msg->reason);
}

void wait_h(void *arg)
{
	send_now((struct refer_notify *)arg);
}

/* The state goes again after the wait; false when it went again before. */
bool retry(struct refer_notify *rn)
{
	if (rn->retried)
		return false;
	rn->retried = true;
	rn->sent = false;
	const uint32_t ms = rand_u32() % (RETRY_WAIT_MAX_MS + 1);
	_info("call: NOTIFY refused with 491, sent again in %u ms\n", ms);
	tmr_start(&rn->wait, ms, wait_h, rn);
	return true;
}

/* libre's notifier ended on a 491: the state goes again from here. */
bool take_over(struct refer_notify *rn)
{
	if (rn->own || !rn->frag[0])
		return false;
	rn->own = true;
	return retry(rn);
}

/* The notifier ended: the subscription ran out, a NOTIFY was refused or
 * could not be sent. It stays with this object until the last call lets
 * go of it: libre may not have it released from its own handler. */
void not_close_h(int err, const struct sip_msg *msg, void *arg)
{
	struct refer_notify *rn = (struct refer_notify *)arg;

	rn->closed = true;
	_info("call: REFER's NOTIFY side closed (%m, %u)\n", err,
	      msg ? msg->scode : 0);
	if (!err && msg && msg->scode == 491 && take_over(rn))
		return;
	if (err || (msg && msg->scode >= 300))
		report_failed(rn, err, msg);
}

void resp_h(int err, const struct sip_msg *msg, void *arg)
{
	struct refer_notify *rn = (struct refer_notify *)arg;
	if (!err && msg->scode < 200)
		return;
	rn->req = nullptr;
	if (!err && msg->scode < 300) {
		send_now(rn);   /* a later state, when one waits */
		return;
	}
	if (!err && msg->scode == 491 && retry(rn))
		return;
	_info("call: NOTIFY of the transfer failed: %m %u\n", err,
	      err ? 0 : msg->scode);
	report_failed(rn, err, msg);
}

void send_now(struct refer_notify *rn)
{
	if (!rn->own || rn->sent || rn->req || tmr_isrunning(&rn->wait))
		return;
	char state[48];
	const uint64_t now = mono_ms();
	if (rn->final || now >= rn->expires_ms)
		str_ncpy(state, rn->final ? "terminated;reason=noresource"
					  : "terminated;reason=timeout",
			 sizeof(state));
	else
		(void)re_snprintf(state, sizeof(state), "active;expires=%u",
				  (unsigned)((rn->expires_ms - now + 999) / 1000));
	const size_t len = strlen(rn->frag) + 2;
	rn->sent = true;
	const int err = sip_drequestf(&rn->req, uag_sip(), true, "NOTIFY",
		rn->dlg, 0, nullptr, nullptr, resp_h, rn,
		"Contact: <%s>\r\n"
		"Event: refer;id=%u\r\n"
		"Subscription-State: %s\r\n"
		"Allow: %H\r\n"
		"Content-Type: message/sipfrag\r\n"
		"Content-Length: %zu\r\n"
		"\r\n"
		"%s\r\n",
		ua_cuser(rn->ua), rn->id, state, ua_print_allowed, rn->ua, len,
		rn->frag);
	if (err) {
		_warning("call: NOTIFY of the transfer not sent: %m\n", err);
		report_failed(rn, err, nullptr);
	}
}

} // namespace

int refer_notify_accept(struct refer_notify **rnp, struct call *owner,
			const struct sip_msg *refer, uint32_t expires_s)
{
	struct refer_notify *rn = (struct refer_notify *)mem_zalloc(
		sizeof(*rn), destructor);
	if (!rn)
		return ENOMEM;
	tmr_init(&rn->wait);
	struct sip_dialog *dlg = sipsess_dialog(owner->sess);
	rn->dlg = (struct sip_dialog *)mem_ref(dlg);
	rn->acc = (struct account *)mem_ref(call_account(owner));
	rn->ua = call_get_ua(owner);
	rn->owner = owner;
	rn->id = refer->cseq.num;
	rn->expires_ms = mono_ms() + expires_s * 1000ull;

	const struct sipevent_event se = {PL("refer"), PL_INIT, PL_INIT};
	const int err = sipevent_accept(&rn->notifier, uag_sipevent_sock(),
					refer, dlg, &se, 202, "Accepted",
					expires_s, expires_s, expires_s,
					ua_cuser(rn->ua), "message/sipfrag",
					account_auth_h, rn->acc, true,
					not_close_h, rn, "Allow: %H\r\n",
					ua_print_allowed, rn->ua);
	if (err) {
		mem_deref(rn);
		return err;
	}
	*rnp = rn;
	return 0;
}

struct refer_notify *refer_notify_release(struct refer_notify *rn,
					  const struct call *call)
{
	if (rn && rn->owner == call)
		rn->owner = nullptr;
	return (struct refer_notify *)mem_deref(rn);
}

int refer_notify_state(struct refer_notify *rn, const char *frag,
		       bool final)
{
	if (!rn || rn->final)
		return 0;
	if (strcmp(rn->frag, frag)) {
		str_ncpy(rn->frag, frag, sizeof(rn->frag));
		rn->sent = false;
		rn->retried = false;
	}
	rn->final = final;
	if (rn->own) {
		send_now(rn);
		return 0;
	}
	if (rn->closed)
		return 0;
	struct mbuf *mb = nullptr;
	const int err = sipevent_notifyf(rn->notifier, &mb,
					 final ? SIPEVENT_TERMINATED
					       : SIPEVENT_ACTIVE,
					 SIPEVENT_NORESOURCE, 0, "%s\r\n", frag);
	mem_deref(mb);
	return err;
}
