// The INVITEs of libre's sessions, on their way between the session and
// its SIP stack (see compat_sipsess.h): the link hands every sip_drequestf
// here; an INVITE in an established dialog gets its responses through
// reinvite_resp_h, which shows the final one to the re-INVITE watcher
// before libre's own handler, and the INVITE that opens a session through
// invite_resp_h, which shows a 3xx to the redirect watcher.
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
sipsess_redirect_h *redirect_watcher;
/* libre's handlers of re-INVITE responses and of responses to the INVITE
 * that opens a session (one function each for every session), whose
 * argument is the session. */
sip_resp_h *libre_resph;
sip_resp_h *libre_invite_resph;

void reinvite_resp_h(int err, const struct sip_msg *msg, void *arg)
{
	const bool final = err || msg->scode >= 200;
	if (final && watcher &&
	    watcher((const struct sipsess *)arg, err, msg))
		return;
	libre_resph(err, msg, arg);
}

void invite_resp_h(int err, const struct sip_msg *msg, void *arg)
{
	if (!err && msg->scode >= 300 && msg->scode < 400 &&
	    redirect_watcher &&
	    redirect_watcher((const struct sipsess *)arg, msg))
		return;
	libre_invite_resph(err, msg, arg);
}

/* resph, or the handler that goes before it when it is libre's (kept in
 * *libre_h, the same function every time). */
sip_resp_h *watched(sip_resp_h *resph, sip_resp_h **libre_h,
		    sip_resp_h *before)
{
	if (resph == before)
		return resph;
	SV_ASSERT(!*libre_h || *libre_h == resph);
	*libre_h = resph;
	return before;
}

} // namespace

int __wrap_sip_drequestf(struct sip_request **reqp, struct sip *sip,
			 bool stateful, const char *met,
			 struct sip_dialog *dlg, uint32_t cseq,
			 struct sip_auth *auth, sip_send_h *sendh,
			 sip_resp_h *resph, void *arg, const char *fmt, ...)
{
	if (resph && dlg && !str_cmp(met, "INVITE")) {
		if (sip_dialog_established(dlg))
			resph = watched(resph, &libre_resph, reinvite_resp_h);
		else
			resph = watched(resph, &libre_invite_resph,
					invite_resp_h);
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

void sipsess_redirect_watch(sipsess_redirect_h *h)
{
	redirect_watcher = h;
}

uint32_t sipsess_glare_wait_ms(bool owner, uint32_t rnd)
{
	if (owner)
		return OWNER_MIN_MS +
		       rnd % ((OWNER_MAX_MS - OWNER_MIN_MS) / STEP_MS + 1) *
			       STEP_MS;
	return rnd % (OTHER_MAX_MS / STEP_MS + 1) * STEP_MS;
}
