// The framing checks of every incoming request; see sipcheck.h.
#include "sipcheck.h"

#include "log.h"
#include "ua.h"

namespace {

/* The reason to refuse the request, or nullptr. */
const char *framing_fault(const struct sip_msg *msg)
{
	if (!pl_isset(&msg->callid))
		return "Missing Call-ID";

	if (!pl_isset(&msg->clen))
		return nullptr;
	for (size_t i = 0; i < msg->clen.l; i++)
		if (msg->clen.p[i] < '0' || msg->clen.p[i] > '9')
			return "Bad Content-Length";
	if (msg->tp == SIP_TRANSP_UDP &&
	    (msg->clen.l > 9 || pl_u32(&msg->clen) > mbuf_get_left(msg->mb)))
		return "Content-Length Too Large";
	return nullptr;
}

} // namespace

bool sipcheck_refused(const struct sip_msg *msg)
{
	if (!msg || !msg->req || !pl_strcmp(&msg->met, "ACK"))
		return false;
	const char *fault = framing_fault(msg);
	if (!fault)
		return false;
	_info("sip: %r from %J refused: %s\n", &msg->met, &msg->src, fault);
	(void)sip_treply(nullptr, uag_sip(), msg, 400, fault);
	return true;
}
