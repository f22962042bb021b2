// Stand-alone SIP requests of a user agent, outside any dialog: sent
// through the user agent's outbound proxy, digest challenges answered
// with the account's credentials, the final answer handed to the caller
// exactly once.
#include "ua.h"
#include "account.h"
#include "log.h"

#include <cstdarg>

namespace {

struct sip_req {
	struct sip_loopstate ls;
	struct sip_dialog *dlg;
	struct sip_auth *auth;
	struct sip_request *req;
	char *method;
	char *text;
	sip_req_resp_h *resph;
	void *arg;
};

void req_destructor(void *arg)
{
	struct sip_req *sr = (struct sip_req *)arg;
	mem_deref(sr->req);
	mem_deref(sr->auth);
	mem_deref(sr->dlg);
	mem_deref(sr->method);
	mem_deref(sr->text);
}

void resp_handler(int err, const struct sip_msg *msg, void *arg);

int send_req(struct sip_req *sr)
{
	return sip_drequestf(&sr->req, uag_sip(), true, sr->method, sr->dlg,
			     0, sr->auth, nullptr, resp_handler, sr, "%s",
			     sr->text ? sr->text : "");
}

void finish(struct sip_req *sr, int err, const struct sip_msg *msg)
{
	if (sr->resph)
		sr->resph(err, msg, sr->arg);
	mem_deref(sr);
}

void resp_handler(int err, const struct sip_msg *msg, void *arg)
{
	struct sip_req *sr = (struct sip_req *)arg;

	if (err) {
		finish(sr, err, nullptr);
		return;
	}
	if (sip_request_loops(&sr->ls, msg->scode)) {
		finish(sr, 0, msg);
		return;
	}
	if (msg->scode < 200)
		return;

	switch (msg->scode) {
	case 401:
	case 407:
		err = sipauth_authenticate(sr->auth, msg);
		if (!err)
			err = send_req(sr);
		if (!err)
			return;
		finish(sr, err == EAUTH ? 0 : err, err == EAUTH ? msg : nullptr);
		return;
	case 403:
		sipauth_reset(sr->auth);
		break;
	default:
		break;
	}
	finish(sr, 0, msg);
}

} // namespace

int sip_req_send(struct ua *ua, const char *method, const char *uri,
		 sip_req_resp_h *resph, void *arg, const char *fmt, ...)
{
	if (!ua || !method || !uri || !fmt)
		return EINVAL;

	struct account *acc = ua_account(ua);
	const char *route = ua_outbound(ua);
	struct sip_req *sr = (struct sip_req *)mem_zalloc(sizeof(*sr),
							  req_destructor);
	if (!sr)
		return ENOMEM;
	sr->resph = resph;
	sr->arg = arg;

	int err = str_dup(&sr->method, method);
	if (!err) {
		va_list ap;
		va_start(ap, fmt);
		err = re_vsdprintf(&sr->text, fmt, ap);
		va_end(ap);
	}
	if (!err)
		err = sip_dialog_alloc(&sr->dlg, uri, uri, nullptr,
				       account_aor(acc), route ? &route : nullptr,
				       route ? 1 : 0);
	if (!err)
		err = sipauth_alloc(&sr->auth, account_auth_h, acc, true);
	if (!err)
		err = send_req(sr);
	if (err)
		mem_deref(sr);
	return err;
}

int ua_options_send(struct ua *ua, const char *uri, sip_req_resp_h *resph,
		    void *arg)
{
	if (!ua || !str_isset(uri))
		return EINVAL;
	int err = sip_req_send(ua, "OPTIONS", uri, resph, arg,
			       "Accept: application/sdp\r\n"
			       "Content-Length: 0\r\n\r\n");
	if (err)
		_warning("ua: send options: (%m)\n", err);
	return err;
}
