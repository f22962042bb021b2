/*
 * Opens a line's SIP event subscriptions and helps their owners decide when to renew them.
 * linesub_subscribe notes the local address of the registration, linesub_reg_moved compares that
 * note with the present address, and linesub_closed sorts final refusals from other ends.
 */
#include "linesub.h"

#include "account.h"
#include "log.h"
#include "ua.h"

int linesub_subscribe(struct sipsub **subp, struct sa *laddr, struct ua *ua,
		      const struct linesub_req *req)
{
	*subp = (struct sipsub *)mem_deref(*subp);
	sa_init(laddr, AF_UNSPEC);
	if (const struct sa *reg = ua_reg_laddr(ua))
		*laddr = *reg;

	struct account *acc = ua_account(ua);
	const char *route = ua_outbound(ua);
	return sipevent_subscribe(subp, uag_sipevent_sock(), req->uri, nullptr,
				  account_aor(acc), req->event, nullptr,
				  LINESUB_EXPIRES, ua_cuser(ua),
				  route ? &route : nullptr, route ? 1 : 0,
				  account_auth_h, acc, true, nullptr,
				  req->notifyh, req->closeh, req->arg,
				  "Accept: %s\r\n", req->accept);
}

bool linesub_reg_moved(const struct ua *ua, const struct sa *laddr)
{
	const struct sa *now = ua_reg_laddr(ua);
	// A line without a complete registered address has nothing to follow, so this does not count
	// as a move.
	if (!now || !sa_isset(now, SA_ALL))
		return false;
	return !sa_cmp(now, laddr, SA_ALL);
}

bool linesub_closed(const char *module, const char *aor, int err,
		    const struct sip_msg *msg)
{
	char reason[128] = "";
	if (err)
		(void)str_error(err, reason, sizeof(reason));
	_info("%s: subscription for %s closed: %s (%u)\n", module, aor, reason,
	      msg ? msg->scode : 0);
	// An end without a SIP message, such as a local error, is not a refusal.
	return msg && msg->scode >= 400 && msg->scode != 408;
}
