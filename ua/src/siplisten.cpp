// Listeners put first, and the two dispatchers that run them.
#include "siplisten.h"

#include "sipcheck.h"

struct sip_lsnr_first {
	struct le le;
	struct sip_lsnr_first **lsnrp;
	sip_msg_h *msgh;
	void *arg;
	bool req;
};

namespace {

struct {
	struct sip *sip;
	struct sip_lsnr *req;
	struct sip_lsnr *resp;
	struct list lsnrl;
} first;

void lsnr_destructor(void *arg)
{
	struct sip_lsnr_first *lsnr = (struct sip_lsnr_first *)arg;
	list_unlink(&lsnr->le);
	if (lsnr->lsnrp)
		*lsnr->lsnrp = nullptr;
}

bool dispatch(const struct sip_msg *msg, void *arg)
{
	/* Nothing else sees a request whose framing is broken. */
	if (sipcheck_refused(msg))
		return true;

	struct le *le = first.lsnrl.head;
	while (le) {
		struct sip_lsnr_first *lsnr =
			(struct sip_lsnr_first *)le->data;
		le = le->next;
		if (lsnr->req != msg->req)
			continue;
		if (lsnr->msgh(msg, lsnr->arg))
			return true;
	}
	return false;
}

} // namespace

int siplisten_init(struct sip *sip)
{
	if (!sip)
		return EINVAL;
	siplisten_close();

	int err = sip_listen(&first.req, sip, true, dispatch, nullptr);
	if (!err)
		err = sip_listen(&first.resp, sip, false, dispatch, nullptr);
	if (err) {
		siplisten_close();
		return err;
	}
	first.sip = sip;
	return 0;
}

void siplisten_close(void)
{
	list_flush(&first.lsnrl);
	first.req = (struct sip_lsnr *)mem_deref(first.req);
	first.resp = (struct sip_lsnr *)mem_deref(first.resp);
	first.sip = nullptr;
}

int sip_listen_first(struct sip_lsnr_first **lsnrp, struct sip *sip,
		     bool req, sip_msg_h *msgh, void *arg)
{
	if (!sip || !msgh || sip != first.sip)
		return EINVAL;

	struct sip_lsnr_first *lsnr = (struct sip_lsnr_first *)mem_zalloc(
		sizeof(*lsnr), lsnr_destructor);
	if (!lsnr)
		return ENOMEM;
	lsnr->msgh = msgh;
	lsnr->arg = arg;
	lsnr->req = req;
	list_prepend(&first.lsnrl, &lsnr->le, lsnr);
	if (lsnrp) {
		lsnr->lsnrp = lsnrp;
		*lsnrp = lsnr;
	}
	return 0;
}
