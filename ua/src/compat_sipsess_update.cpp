// An UPDATE in the dialog of a session (RFC 3311; see compat_sipsess.h).
#include "compat_sipsess.h"
#include "log.h"
#include "ua.h"

enum {
	RETRY_AFTER_MAX_S = 10,
};

namespace {

int reply(const struct sipsess_update_prm *prm, const struct sip_msg *msg,
	  const struct mbuf *desc)
{
	return sip_treplyf(nullptr, nullptr, uag_sip(), msg, false, 200, "OK",
			   "Contact: <sip:%s@%J%s>\r\n"
			   "%H"
			   "%s"
			   "Content-Length: %zu\r\n"
			   "\r\n"
			   "%b",
			   prm->cuser, &msg->dst, sip_transp_param(msg->tp),
			   prm->hdrh, prm->harg,
			   desc ? "Content-Type: application/sdp\r\n" : "",
			   desc ? desc->end : (size_t)0,
			   desc ? desc->buf : nullptr,
			   desc ? desc->end : (size_t)0);
}

/* An offer that may not be taken now, refused as RFC 3311 5.2 says. */
void refuse_offer(enum sipsess_offers offers, const struct sip_msg *msg)
{
	if (offers == SIPSESS_OFFER_OURS) {
		(void)sip_treply(nullptr, uag_sip(), msg, 491,
				 "Request Pending");
		return;
	}
	(void)sip_treplyf(nullptr, nullptr, uag_sip(), msg, false, 500,
			  "Server Internal Error",
			  "Retry-After: %u\r\nContent-Length: 0\r\n\r\n",
			  rand_u32() % (RETRY_AFTER_MAX_S + 1));
}

/* An UPDATE in the early dialog of a caller, of which libre has made no
 * dialog yet. */
bool in_early_dialog(const struct sipsess_update_prm *prm,
		     const struct sip_msg *msg)
{
	return prm->ltag && prm->rtag && !sip_dialog_established(prm->dlg) &&
	       !pl_strcmp(&msg->callid, sip_dialog_callid(prm->dlg)) &&
	       !pl_strcmp(&msg->to.tag, prm->ltag) &&
	       !pl_strcmp(&msg->from.tag, prm->rtag);
}

} // namespace

bool sipsess_update(const struct sipsess_update_prm *prm,
		    const struct sip_msg *msg)
{
	if (!prm || !prm->dlg || !msg)
		return false;
	const bool made = sip_dialog_cmp(prm->dlg, msg);
	if (!made && !in_early_dialog(prm, msg))
		return false;

	if (made && !sip_dialog_rseq_valid(prm->dlg, msg)) {
		(void)sip_treply(nullptr, uag_sip(), msg, 500,
				 "Bad Sequence");
		return true;
	}
	struct mbuf *desc = nullptr;
	if (mbuf_get_left(msg->mb)) {
		if (prm->offers != SIPSESS_OFFERS_DONE) {
			refuse_offer(prm->offers, msg);
			return true;
		}
		const int err = prm->offerh(&desc, msg, prm->arg);
		if (err) {
			_info("call: UPDATE offer refused (%m)\n", err);
			(void)sip_treply(nullptr, uag_sip(), msg, 488,
					 "Not Acceptable Here");
			return true;
		}
	}
	/* A 2xx to this target refresh request moves the dialog's target. */
	if (made && sip_msg_hdr(msg, SIP_HDR_CONTACT))
		(void)sip_dialog_update(prm->dlg, msg);
	const int err = reply(prm, msg, desc);
	if (err)
		_warning("call: reply to UPDATE failed (%m)\n", err);
	mem_deref(desc);
	return true;
}
