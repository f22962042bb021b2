// The core's programming interface and its thread: start, command queue,
// shutdown and tear-down.
#include "svilo.h"

#include "cmd.h"
#include "conf.h"
#include "core.h"
#include "events.h"
#include "corefeatures.h"
#include "echo.h"
#include "rxengine.h"
#include "services/net/http.h"
#include "services/net/trust.h"
#include "svassert.h"
#include "log.h"
#include "logsettings.h"
#include "module.h"
#include "svua.h"
#include "ua.h"

#define DEBUG_MODULE "svilo"
#define DEBUG_LEVEL 0
#include <re_dbg.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <strings.h>

namespace {

enum {
	MQ_COMMAND = 1,
	MQ_QUIT = 2,
	SHUTDOWN_GUARD_MS = 3000,
	QUIT_RETRY_MS = 5,
};

/* The project's version, from its build description. */
const char core_version[] = SVILO_VERSION;

/* Start handshake: done, running, the result and the queue are read and
 * written only under core_lock. */
std::mutex core_lock;
std::condition_variable core_cond;
bool core_done;
bool core_running;
int core_result_code;
struct mqueue *core_mq;
std::thread core_thread;
/* Set by the core thread while it runs. */
std::atomic<std::thread::id> core_thread_id;

/* Every queued command until the core thread takes it: libre's queue
 * forgets what it still holds when it is released, so what is left here at
 * tear-down is released with it. Guarded by core_lock. */
struct queued_cmd {
	struct le le;
	char *text; /* stored right after the record */
};
struct list core_pending = LIST_INIT;

struct core_conf cconf;
struct odict *core_opts;
bool stopping;
bool agents_stopped;
bool sms_closed;
struct tmr tmr_guard;
struct tmr tmr_stats;
struct log core_log;
struct mbuf *conf_buf;

void report_start(int err)
{
	std::lock_guard<std::mutex> lk(core_lock);
	core_result_code = err;
	core_done = true;
	core_running = (err == 0);
	core_cond.notify_all();
}

bool start_reported(void)
{
	std::lock_guard<std::mutex> lk(core_lock);
	return core_done;
}

void send_ready(void)
{
	struct odict *ev;
	if (core_event_alloc(&ev, "core.ready"))
		return;
	odict_add_str(ev, "version", core_version);
	odict_add_int(ev, "api", 0);
	odict_add_str(ev, "svua", svua_version());
	odict_add_str(ev, "audio_driver", cconf.audio_driver);
	core_event_send(ev);
}

void send_failed(int err)
{
	struct odict *ev;
	char msg[128];
	if (core_event_alloc(&ev, "core.failed"))
		return;
	odict_add_str(ev, "message", str_error(err, msg, sizeof(msg)));
	core_event_send(ev);
}

void stats_handler(void *arg)
{
	calls_emit_stats();
	tmr_start(&tmr_stats, cconf.stats_interval * 1000ull, stats_handler,
		  nullptr);
}

void stop_loop_when_done(void)
{
	if (agents_stopped && sms_closed)
		re_cancel();
}

void sms_closed_handler(void)
{
	sms_closed = true;
	stop_loop_when_done();
}

void agents_exit_handler(void *arg)
{
	agents_stopped = true;
	stop_loop_when_done();
}

void guard_handler(void *arg)
{
	_warning("svilo: user agents did not stop in time, stopping them now\n");
	ua_stop_all(true);
	re_cancel();
}

void queue_handler(int id, void *data, void *arg)
{
	switch (id) {
	case MQ_COMMAND: {
		struct queued_cmd *qc = (struct queued_cmd *)data;
		{
			std::lock_guard<std::mutex> lk(core_lock);
			list_unlink(&qc->le);
		}
		if (!stopping)
			cmd_dispatch(qc->text);
		break;
	}
	case MQ_QUIT:
		core_shutdown();
		break;
	default:
		break;
	}
	mem_deref(data);
}

/* libre's own diagnostics join the engine log (and so the core log, with
 * credentials masked) instead of going to the process's standard error. */
void libre_dbg_handler(int level, const char *p, size_t len, void *arg)
{
	if (level <= DBG_WARNING)
		_warning("%b", p, len);
	else
		_debug("%b", p, len);
}

int print_conf_buf(void)
{
	conf_buf = mbuf_alloc(1024);
	if (!conf_buf)
		return ENOMEM;
	struct re_printf pf = {[](const char *p, size_t size, void *arg) {
		return mbuf_write_mem((struct mbuf *)arg, (const uint8_t *)p,
				      size);
	}, conf_buf};
	return core_conf_print(&pf, &cconf);
}

/* Starts everything in order; the first failure ends the start. */
int core_run_start(bool *svua_started)
{
	int err;

	log_enable_stdout(false);
	core_log.h = core_log_handler;
	log_register_handler(&core_log);
	dbg_handler_set(libre_dbg_handler, nullptr);
	log_level_set(core_log_level_of(cconf.log_level));

	/* Before anything listens: the loop watches every descriptor that
	 * the process may open, not libre's first 1024 only. */
	err = fd_setsize_nofile();
	if (err)
		_warning("core: descriptors past 1024 cannot be watched (%m)\n",
			 err);
	else
		_info("core: watching up to %d descriptors\n", fd_loop_limit());

	/* Judged once, before the SIP stack or a service client reads it:
	 * a file that can't be used never stops the start; one that can is
	 * trusted as read now for the whole run. */
	core_conf_drop_unusable_cafile(&cconf);

	err = print_conf_buf();
	if (err)
		return err;
	err = conf_configure_buf(conf_buf->buf, conf_buf->end);
	if (err)
		return err;

	core_jbuf_tune();

	err = re_thread_async_init(2);
	if (err)
		return err;

	err = svua_init(conf_config());
	if (err)
		return err;
	*svua_started = true;

	err = ua_init(cconf.user_agent, true, true, true);
	if (err)
		return err;
	uag_set_exit_handler(agents_exit_handler, nullptr);
	core_net_start();

	err = conf_modules();
	if (err)
		return err;

	if (!str_casecmp(cconf.audio_driver, "echoloop")) {
		err = echoloop_init();
		if (err)
			return err;
	}

	err = events_init();
	if (err)
		return err;

	err = features_init();
	if (err)
		return err;

	err = mqueue_alloc(&core_mq, queue_handler, nullptr);
	if (err)
		return err;

	if (!str_casecmp(cconf.jbuf_type, "neteq"))
		(void)rxengine_init((int32_t)cconf.rx_min_ms,
				    (int32_t)cconf.rx_max_ms,
				    (int32_t)cconf.rx_start_ms,
				    (int32_t)cconf.opus_decoder_complexity);

	const struct echo_switches sw = {cconf.echo_cancel,
					 cconf.noise_suppression,
					 cconf.auto_gain};
	err = echo_init(&sw);
	if (err)
		return err;
	core_audio_tune();

	err = callrec_init();
	if (err)
		return err;
	core_tune_follow();
	core_log_follow();

	quality_init(cconf.adaptive,
		     cconf.opus_dred && str_casecmp(cconf.jbuf_type, "neteq"),
		     cconf.opus_bitrate);

	if (cconf.stats_interval)
		tmr_start(&tmr_stats, cconf.stats_interval * 1000ull,
			  stats_handler, nullptr);

	return 0;
}

void core_teardown(bool svua_started)
{
	{
		std::lock_guard<std::mutex> lk(core_lock);
		core_running = false;
		core_mq = (struct mqueue *)mem_deref(core_mq);
		list_flush(&core_pending);
	}
	tmr_cancel(&tmr_guard);
	tmr_cancel(&tmr_stats);
	core_net_close();
	features_close();
	quality_close();
	rxengine_close();
	echo_close();
	echoloop_close();
	cmd_close();
	endtone_close();
	events_close();
	core_opts = (struct odict *)mem_deref(core_opts);
	accounts_close();
	ua_close();
	core_tune_unfollow();
	core_log_unfollow();
	callrec_close();
	module_app_unload();
	conf_close();
	if (svua_started)
		svua_close();
	mod_close();
	re_thread_async_close();
	dbg_handler_set(nullptr, nullptr);
	log_unregister_handler(&core_log);
	conf_buf = (struct mbuf *)mem_deref(conf_buf);
	net_trust_forget();
	/* libre 1.1.0 keeps no allocation statistics (mem_get_stat answers
	 * ENOSYS), so no leak report is made here. */
	libre_close();
}

void core_thread_main(void)
{
	core_thread_id.store(std::this_thread::get_id());
	int err = libre_init();
	if (err) {
		report_start(err);
		return;
	}
	sigpipe_ignore();

	bool svua_started = false;
	err = core_run_start(&svua_started);
	if (err) {
		if (!start_reported()) {
			send_failed(err);
			report_start(err ? err : EINVAL);
		}
	}
	else {
		report_start(0);
		send_ready();
		(void)re_main(nullptr);
	}

	core_teardown(svua_started);
	core_thread_id.store(std::thread::id());
}

} // namespace

extern "C" int svilo_start(const char *options_json, svilo_event_h *handler,
			   void *arg)
{
	if (!handler)
		return EINVAL;
	{
		std::lock_guard<std::mutex> lk(core_lock);
		if (core_running || core_done || core_thread.joinable())
			return EALREADY;
	}

	struct core_conf cc;
	struct odict *opts = nullptr;
	int err;

	core_conf_defaults(&cc);
	if (str_isset(options_json))
		err = json_decode_strict(&opts, 16, options_json,
					 str_len(options_json), 8);
	else
		err = odict_alloc(&opts, 16);
	if (err)
		return err;

	err = core_conf_read(&cc, opts);
	if (!err)
		err = core_conf_check(&cc);
	if (err) {
		mem_deref(opts);
		return err;
	}

	cconf = cc;
	mem_deref(core_opts);
	core_opts = opts;
	core_event_handler_set(handler, arg);
	stopping = false;
	tmr_init(&tmr_guard);
	tmr_init(&tmr_stats);

	try {
		core_thread = std::thread(core_thread_main);
	}
	catch (...) {
		return ENOMEM;
	}

	int result;
	{
		std::unique_lock<std::mutex> lk(core_lock);
		core_cond.wait(lk, [] { return core_done; });
		result = core_result_code;
	}
	if (result == 0)
		return 0;

	core_thread.join();
	std::lock_guard<std::mutex> lk(core_lock);
	core_done = false;
	return result;
}

extern "C" int svilo_command(const char *json)
{
	if (!str_isset(json))
		return EINVAL;

	std::lock_guard<std::mutex> lk(core_lock);
	if (!core_running)
		return ENODEV;
	const size_t len = strlen(json);
	struct queued_cmd *qc = (struct queued_cmd *)mem_zalloc(
		sizeof(*qc) + len + 1, nullptr);
	if (!qc)
		return ENOMEM;
	qc->text = (char *)(qc + 1);
	memcpy(qc->text, json, len + 1);
	int err = mqueue_push(core_mq, MQ_COMMAND, qc);
	if (err)
		mem_deref(qc);
	else
		list_append(&core_pending, &qc->le, qc);
	return err;
}

extern "C" void svilo_stop(void)
{
	/* A full queue refuses the quit message for a moment: it is pushed
	 * again until it is in, since the core thread only ends on it. */
	for (;;) {
		{
			std::lock_guard<std::mutex> lk(core_lock);
			if (!core_running ||
			    !mqueue_push(core_mq, MQ_QUIT, nullptr))
				break;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(
			QUIT_RETRY_MS));
	}
	if (!core_thread.joinable())
		return;
	core_thread.join();
	{
		std::lock_guard<std::mutex> lk(core_lock);
		core_done = false;
	}
	core_event_handler_set(nullptr, nullptr);
}

extern "C" const char *svilo_version(void)
{
	return core_version;
}

const struct core_conf *core_conf_get(void)
{
	return &cconf;
}

const struct odict *core_config(void)
{
	return core_opts;
}

const char *core_data_dir(void)
{
	return cconf.data_dir;
}

const char *core_machine_id(void)
{
	return cconf.machine_id;
}

const char *core_language(void)
{
	return cconf.language;
}

int core_set_language(const char *tag)
{
	if (!core_language_ok(tag))
		return EINVAL;
	str_ncpy(cconf.language, tag, sizeof(cconf.language));
	return 0;
}

const char *core_cafile(void)
{
	return cconf.ca_file_err ? "" : cconf.ca_file;
}

const char *core_cafile_left_out(int *err)
{
	*err = cconf.ca_file_err;
	return cconf.ca_file_err ? cconf.ca_file : nullptr;
}

bool core_thread_is_current(void)
{
	const std::thread::id id = core_thread_id.load();
	return id == std::thread::id() || id == std::this_thread::get_id();
}

bool core_is_stopping(void)
{
	return stopping;
}

void core_shutdown(void)
{
	SV_ASSERT(core_thread_is_current());
	if (stopping)
		return;
	stopping = true;
	tmr_cancel(&tmr_stats);
	/* Before anything goes: no reply of the service (a configuration
	 * that would change the lines, contacts, agents ...) is handled
	 * from now on, and a client's timer sends nothing. */
	net_halt();
	tmr_start(&tmr_guard, SHUTDOWN_GUARD_MS, guard_handler, nullptr);
	agents_stopped = false;
	sms_closed = false;
	sms_shutdown(sms_closed_handler);
	ua_stop_all(false);
	/* The lines' records go with their user agents, which the stop has
	 * freed: a timer that looks a line up finds none. */
	accounts_close();
}
