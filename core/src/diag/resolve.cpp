// Name resolution for "diag.dns" and "diag.stun": the system resolver on
// one of the core's worker threads, its distinct addresses in order.
#include "diag.h"

#include <netdb.h>
#include <sys/socket.h>

namespace {

// A lookup has two steps: diag_resolve queues resolve_work, which blocks in getaddrinfo and fills
// the job, then resolve_done hands the job to the handler on the event loop's thread. The record
// linking them is freed in resolve_done, or in diag_resolve if queueing fails. The job must stay
// alive until resolve_done has run.
struct resolution {
	struct diag_job *job;
	diag_resolved_h *done;
};

bool known(const struct diag_job *job, const struct sa *sa)
{
	for (size_t i = 0; i < job->addrc; i++)
		if (sa_cmp(&job->addrv[i], sa, SA_ADDR))
			return true;
	return false;
}

/* Worker thread: writes only the job's result, addresses and count. */
int resolve_work(void *arg)
{
	struct diag_job *job = ((struct resolution *)arg)->job;
	struct addrinfo hints = {}, *res = nullptr;
	hints.ai_family = AF_UNSPEC;
	// With one socket type set, getaddrinfo does not list an address once per type.
	hints.ai_socktype = SOCK_DGRAM;

	job->res_err = getaddrinfo(job->host, nullptr, &hints, &res);
	if (job->res_err)
		return 0;
	for (struct addrinfo *ai = res; ai && job->addrc < DIAG_ADDR_MAX;
	     ai = ai->ai_next) {
		struct sa sa;
		if (sa_set_sa(&sa, ai->ai_addr) || known(job, &sa))
			continue;
		job->addrv[job->addrc++] = sa;
	}
	freeaddrinfo(res);
	return 0;
}

void resolve_done(int err, void *arg)
{
	struct resolution *r = (struct resolution *)arg;
	struct diag_job *job = r->job;
	diag_resolved_h *done = r->done;
	mem_deref(r);

	// A cancelled job is released only here, because the worker may have been writing to it until
	// now.
	if (job->cancelled) {
		mem_deref(job);
		return;
	}
	if (err && !job->res_err)
		job->res_err = err;
	done(job);
}

} // namespace

int diag_resolve(struct diag_job *job, diag_resolved_h *done)
{
	struct resolution *r = (struct resolution *)mem_zalloc(sizeof(*r),
							       nullptr);
	if (!r)
		return ENOMEM;
	r->job = job;
	r->done = done;
	// On failure the handler is not called and the job stays with the caller.
	int err = re_thread_async(resolve_work, resolve_done, r);
	if (err)
		mem_deref(r);
	return err;
}

int diag_add_addresses(struct odict *ev, const struct diag_job *job)
{
	struct odict *arr = nullptr;
	int err = odict_alloc(&arr, DIAG_ADDR_MAX);
	for (size_t i = 0; !err && i < job->addrc; i++) {
		// The key has room for three digits and the terminator, so indices up to 999 fit.
		char key[4], ip[64];
		(void)re_snprintf(key, sizeof(key), "%zu", i);
		err = sa_ntop(&job->addrv[i], ip, sizeof(ip));
		if (!err)
			err = odict_add_str(arr, key, ip);
	}
	if (!err)
		err = odict_add_arr(ev, "addresses", arr);
	mem_deref(arr);
	return err;
}
