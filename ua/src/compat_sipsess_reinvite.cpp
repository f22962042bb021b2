// The re-INVITEs of established sessions, on their way between libre's
// session and its SIP stack (see compat_sipsess.h): the link hands every
// sip_drequestf here; an INVITE in an established dialog gets its responses
// through reinvite_resp_h, which shows the final one to the watcher before
// libre's own handler.
#include "compat_sipsess.h"
#include "svassert.h"

#include <cstdarg>

extern "C" {
int __real_sip_drequestf(struct sip_request **reqp, struct sip *sip,
			 bool stateful, const char *met,
			 struct sip_dialog *dlg, uint32_t cseq,
			 struct sip_auth *auth, sip_send_h *sendh,
			 sip_resp_h *resph, void *arg, const char *fmt, ...);
int __wrap_sip_drequestf(struct sip_request **reqp, struct sip *sip,
			 bool stateful, const char *met,
			 struct sip_dialog *dlg, uint32_t cseq,
			 struct sip_auth *auth, sip_send_h *sendh,
			 sip_resp_h *resph, void *arg, const char *fmt, ...);
}

enum {
	OWNER_MIN_MS = 2100,
	OWNER_MAX_MS = 4000,
	OTHER_MAX_MS = 2000,
	STEP_MS = 10,
};

namespace {

/* Everything here runs on the thread of the SIP stack. */
sipsess_reinvite_h *watcher;
/* libre's handler of re-INVITE responses (one function for every
 * session), whose argument is the session. */
sip_resp_h *libre_resph;

void reinvite_resp_h(int err, const struct sip_msg *msg, void *arg)
{
	const bool final = err || msg->scode >= 200;
	if (final && watcher &&
	    watcher((const struct sipsess *)arg, err, msg))
		return;
	libre_resph(err, msg, arg);
}

} // namespace

int __wrap_sip_drequestf(struct sip_request **reqp, struct sip *sip,
			 bool stateful, const char *met,
			 struct sip_dialog *dlg, uint32_t cseq,
			 struct sip_auth *auth, sip_send_h *sendh,
			 sip_resp_h *resph, void *arg, const char *fmt, ...)
{
	if (resph && dlg && !str_cmp(met, "INVITE") &&
	    sip_dialog_established(dlg)) {
		SV_ASSERT(!libre_resph || libre_resph == resph ||
			  resph == reinvite_resp_h);
		if (resph != reinvite_resp_h) {
			libre_resph = resph;
			resph = reinvite_resp_h;
		}
	}

	va_list ap;
	va_start(ap, fmt);
	const int err = __real_sip_drequestf(reqp, sip, stateful, met, dlg,
					     cseq, auth, sendh, resph, arg,
					     "%v", fmt, &ap);
	va_end(ap);
	return err;
}

void sipsess_reinvite_watch(sipsess_reinvite_h *h)
{
	watcher = h;
}

uint32_t sipsess_glare_wait_ms(bool owner, uint32_t rnd)
{
	if (owner)
		return OWNER_MIN_MS +
		       rnd % ((OWNER_MAX_MS - OWNER_MIN_MS) / STEP_MS + 1) *
			       STEP_MS;
	return rnd % (OTHER_MAX_MS / STEP_MS + 1) * STEP_MS;
}
