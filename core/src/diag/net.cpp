// The network tests that need no socket of their own: name resolution
// ("diag.dns"), an HTTP(S) request ("diag.https") and a SIP OPTIONS ping
// ("diag.options").
#include "diag.h"

#include "account.h"
#include "corefeatures.h"
#include "services/net/http.h"
#include "ua.h"

#include <cstring>

namespace {

// Runs three network tests as jobs: a name lookup, an HTTP or HTTPS request and a SIP OPTIONS
// ping. Each command checks its input before it creates a job, starts the work with a callback and
// passes the outcome of the start to diag_job_started. The callback gets the job as its argument,
// builds a result event from it and hands both to diag_result_send, or reports an error through
// diag_fail.
enum { REASON_MAX = 63 };

void dns_done(struct diag_job *job)
{
	struct odict *ev = nullptr;
	// A lookup that succeeds but brings no address is reported as not_found too.
	const bool ok = !job->res_err && job->addrc;
	if (diag_result_alloc(&ev, job, ok)) {
		// The job is handed on even when no event could be made; here and below a null event
		// stands for that.
		diag_result_send(job, nullptr);
		return;
	}
	int err = odict_add_str(ev, "host", job->host);
	if (ok) {
		err |= diag_add_addresses(ev, job);
		err |= odict_add_int(ev, "ms", diag_job_ms(job));
	}
	else {
		err |= odict_add_str(ev, "error", "not_found");
	}
	// The errors are ORed together, so err only tells that something failed. The event is then
	// dropped whole rather than sent half filled.
	if (err)
		ev = (struct odict *)mem_deref(ev);
	diag_result_send(job, ev);
}

bool url_ok(const char *url)
{
	return str_isset(url) && !strpbrk(url, " \r\n\"<>") &&
	       (!strncmp(url, "https://", 8) || !strncmp(url, "http://", 7));
}

/* Any answer is a success: the page judges the status. A refused
 * certificate is a transport failure, as no answer was read; like every
 * failure it is told by its error number, in the system's words. */
void http_resp(const struct net_reply *reply, void *arg)
{
	struct diag_job *job = (struct diag_job *)arg;
	job->http_busy = false;
	// Status 0 means no HTTP answer was read. EPROTO fills in when the reply names no error, so a
	// failure never carries the number 0.
	if (!reply->status) {
		const int err = reply->err ? reply->err : EPROTO;
		diag_fail(job, diag_transport_error(err), err);
		return;
	}
	struct odict *ev = nullptr;
	if (!diag_result_alloc(&ev, job, true) &&
	    (odict_add_int(ev, "status", reply->status) ||
	     odict_add_int(ev, "ms", diag_job_ms(job))))
		ev = (struct odict *)mem_deref(ev);
	diag_result_send(job, ev);
}

void options_resp(int err, const struct sip_msg *msg, void *arg)
{
	struct diag_job *job = (struct diag_job *)arg;
	// A cancelled job sends no result: the callback only drops its reference and must not touch
	// the job afterwards.
	if (job->cancelled) {
		mem_deref(job);
		return;
	}
	// Any SIP answer counts as a success, a 404 too, and its code goes into the event.
	if (err || !msg) {
		err = err ? err : EPROTO;
		diag_fail(job, diag_transport_error(err), err);
		return;
	}
	char reason[REASON_MAX + 1];
	// The reason is a slice of the message without a terminator, so it is copied out, cut to fit
	// the buffer.
	pl_copy_text(&msg->reason, reason, sizeof(reason));

	struct odict *ev = nullptr;
	if (!diag_result_alloc(&ev, job, true) &&
	    (odict_add_int(ev, "code", msg->scode) ||
	     odict_add_str(ev, "reason", reason) ||
	     odict_add_int(ev, "rtt_ms", diag_job_ms(job))))
		ev = (struct odict *)mem_deref(ev);
	diag_result_send(job, ev);
}

} // namespace

int diag_cmd_dns(const struct odict *args, struct odict **data,
		 const char **error)
{
	const char *host = odict_get_str(args, "host");
	if (!diag_host_ok(host)) {
		*error = "invalid";
		return EINVAL;
	}
	struct diag_job *job = nullptr;
	int err = diag_job_new(&job, "dns", data);
	if (err)
		return err;
	// Kept in the job because dns_done puts the host into its result.
	str_ncpy(job->host, host, sizeof(job->host));
	return diag_job_started(job, data, diag_resolve(job, dns_done));
}

int diag_cmd_https(const struct odict *args, struct odict **data,
		   const char **error)
{
	const char *url = odict_get_str(args, "url");
	if (!url_ok(url)) {
		*error = "invalid";
		return EINVAL;
	}
	struct diag_job *job = nullptr;
	int err = diag_job_new(&job, "https", data);
	if (err)
		return err;
	struct net_opts opts = {};
	opts.url = url;
	opts.owner = job;
	err = net_send(diag_net_client(), &opts, http_resp, job);
	job->http_busy = !err;
	return diag_job_started(job, data, err);
}

int diag_cmd_options(const struct odict *args, struct odict **data,
		     const char **error)
{
	struct ua *ua = account_ua(odict_get_str(args, "account"));
	const struct account *acc = ua ? ua_account(ua) : nullptr;
	if (!acc) {
		*error = "no_account";
		return ENOENT;
	}
	/* The line's registrar with its port and transport. */
	char target[DIAG_HOST_MAX + 64];
	// A negative result means the address could not be printed whole. This is checked before a job
	// exists, so nothing has to be undone.
	if (re_snprintf(target, sizeof(target), "%H", account_print_reg_uri,
			acc) < 0) {
		*error = "invalid";
		return EINVAL;
	}
	struct diag_job *job = nullptr;
	int err = diag_job_new(&job, "options", data);
	if (err)
		return err;
	return diag_job_started(job, data,
				ua_options_send(ua, target, options_resp, job));
}
