// The diagnostics module: its command table, the tag counter shared by
// every test, the list of running network tests and the form of their
// "diag.result" events.
#include "diag.h"
#include "diagtests.h"

#include "bevent.h"
#include "core.h"
#include "corefeatures.h"
#include "events.h"
#include "services/net/http.h"

#include <cinttypes>

namespace {

/* Never reset: tags keep increasing across a stop and start of the core
 * in the same process. */
uint64_t tag_counter;

// A network test lives as a job in this list from diag_job_new until diag_result_send or diag_fail
// releases it, and its destructor takes it out again. Handlers create the job and its reply
// together, start the work, and pass the outcome through diag_job_started. The list, the HTTP
// client and the tag counter are shared by all tests without a lock.
struct list jobs;
struct net_client *client;
struct svi_cmd_reg cmd_reg;

const struct svi_cmd cmd_table[] = {
	{"diag.dns", diag_cmd_dns},
	{"diag.https", diag_cmd_https},
	{"diag.options", diag_cmd_options},
	{"diag.lines", diag_cmd_lines},
	{"diag.stun", diag_cmd_stun},
	{"diag.mos", diag_cmd_mos},
};

// Also runs for a job that never reached the list. Cancelling needs the client, so jobs with a
// request must go before the client does.
void job_destructor(void *arg)
{
	struct diag_job *job = (struct diag_job *)arg;
	list_unlink(&job->le);
	if (job->http_busy)
		net_cancel(client, job);
	mem_deref(job->ct);
	mem_deref(job->stun);
	mem_deref(job->us);
}

// True once the job has something its destructor can stop; diag_close leaves other jobs alone, as
// a resolving worker may still write to them.
bool holds_transfer(const struct diag_job *job)
{
	return job->http_busy || job->ct || job->stun;
}

void bus_handler(enum bevent_ev ev, struct bevent *event, void *arg)
{
	(void)arg;
	if (ev == BEVENT_REGISTER_OK || ev == BEVENT_REGISTER_FAIL)
		diag_lines_event(ev, bevent_get_ua(event),
				 bevent_get_text(event));
}

} // namespace

int diag_job_new(struct diag_job **jobp, const char *kind,
		 struct odict **reply)
{
	struct diag_job *job = (struct diag_job *)mem_zalloc(sizeof(*job),
							     job_destructor);
	if (!job)
		return ENOMEM;
	diag_tag_next(job->tag, sizeof(job->tag));
	str_ncpy(job->kind, kind, sizeof(job->kind));
	job->start_ms = mono_ms();

	if (odict_alloc(reply, 2) || odict_add_str(*reply, "tag", job->tag)) {
		*reply = (struct odict *)mem_deref(*reply);
		mem_deref(job);
		return ENOMEM;
	}
	// Listed only once the reply exists, so a failed start leaves no trace but a skipped tag
	// number.
	list_append(&jobs, &job->le, job);
	*jobp = job;
	return 0;
}

// Last step of a command handler. After an error both pointers are dead, and the handler just
// returns err.
int diag_job_started(struct diag_job *job, struct odict **reply, int err)
{
	if (err) {
		mem_deref(job);
		*reply = (struct odict *)mem_deref(*reply);
	}
	return err;
}

int64_t diag_job_ms(const struct diag_job *job)
{
	return (int64_t)(mono_ms() - job->start_ms);
}

int diag_result_alloc(struct odict **ev, const struct diag_job *job, bool ok)
{
	int err = core_event_alloc(ev, "diag.result");
	if (err)
		return err;
	err |= odict_add_str(*ev, "test", job->kind);
	err |= odict_add_str(*ev, "tag", job->tag);
	err |= odict_add_bool(*ev, "ok", ok);
	if (err)
		*ev = (struct odict *)mem_deref(*ev);
	return err;
}

void diag_result_send(struct diag_job *job, struct odict *ev)
{
	// Releases the job before the event goes out, so everything taken from the job must already be
	// in ev.
	mem_deref(job);
	core_event_send(ev);
}

// The job is released even when there is no memory for the event, so callers must not touch it
// afterwards.
void diag_fail(struct diag_job *job, const char *error, int err)
{
	struct odict *ev = nullptr;
	if (!diag_result_alloc(&ev, job, false)) {
		char msg[128];
		int e = odict_add_str(ev, "error", error ? error : "failed");
		if (err)
			e |= odict_add_str(ev, "message",
					   str_error(err, msg, sizeof(msg)));
		if (e)
			ev = (struct odict *)mem_deref(ev);
	}
	diag_result_send(job, ev);
}

const char *diag_transport_error(int err)
{
	return err == ETIMEDOUT ? "timeout" : "unreachable";
}

struct net_client *diag_net_client(void)
{
	return client;
}

// Counts up before printing, so the first tag is "t1". The longest, "t" and 20 digits, fits the 24
// bytes of a job's tag.
void diag_tag_next(char *tag, size_t size)
{
	(void)re_snprintf(tag, size, "t%" PRIu64, ++tag_counter);
}

int diag_init(void)
{
	// The bitwise OR runs both starts even if the first fails; the result tells failure from
	// success but may mix two error codes.
	int err = calltest_init() | diagaudio_init();
	if (err)
		return err;
	err = net_client_alloc(&client, core_cafile());
	if (err)
		return err;
	// The client comes first, so that no command can run without it.
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return bevent_register(bus_handler, nullptr);
}

void diag_close(void)
{
	diagaudio_close();
	calltest_close();
	bevent_unregister(bus_handler);
	// With the commands gone, no new job can join the list during the walk below.
	svi_cmd_unregister(&cmd_reg);

	/* Jobs still resolving are released when their resolution
	 * completes, and then send nothing. */
	struct le *le = jobs.head;
	while (le) {
		struct diag_job *job = (struct diag_job *)le->data;
		// Read before the release, which unlinks the job and frees its link.
		le = le->next;
		job->cancelled = true;
		if (holds_transfer(job))
			mem_deref(job);
	}
	diag_lines_close();
	// Released last, since the destructors above may cancel requests on it.
	client = (struct net_client *)mem_deref(client);
}
