// The sound-system layer over PulseAudio (or PipeWire's PulseAudio
// service): each stream has its own threaded main loop and connection,
// so that one stream's stop never waits for another's callbacks. The
// callbacks run with the loop's lock held; closing takes that lock, so a
// running callback finishes before the stream goes.
//
// A stream stays on the device it opened on while that device is there:
// the server moves streams by itself to a device plugged in (a headset
// made the default as it comes), which would take a call to a device the
// user has not chosen; such a move is undone. A move the user makes (in
// the system mixer, or by choosing another default among the devices
// there) is kept. While a device the server made the default as it was
// plugged in stays the default, a stream of the default opens where the
// default was before it, whether or not a stream was open at the plug.
#include "cabackend.h"
#include "log.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <deque>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

enum {
	PERIOD_DEFAULT_MS = 10,
};

struct cab_stream {
	pa_threaded_mainloop *ml;
	pa_context *ctx;
	pa_stream *s;
	enum cab_dir dir;
	cab_io_h *ioh;
	void *arg;
	size_t period;
	size_t frame_bytes;
	uint64_t frames;
	std::vector<uint8_t> block;   /* one period */
	size_t fill;                  /* captured bytes in block */
	bool named;                   /* opened on a device of its own */
	std::string home;             /* the device it stays on */
	uint32_t newest;              /* the newest device's index at open */
};

namespace {

/* A connection: a started loop whose lock the caller holds. */
struct conn {
	pa_threaded_mainloop *ml;
	pa_context *ctx;
};

void context_state(pa_context *c, void *arg)
{
	pa_threaded_mainloop_signal((pa_threaded_mainloop *)arg, 0);
}

void conn_close(struct conn *cn)
{
	if (cn->ctx) {
		pa_context_set_state_callback(cn->ctx, nullptr, nullptr);
		pa_context_disconnect(cn->ctx);
		pa_context_unref(cn->ctx);
		cn->ctx = nullptr;
	}
	if (cn->ml) {
		pa_threaded_mainloop_unlock(cn->ml);
		pa_threaded_mainloop_stop(cn->ml);
		pa_threaded_mainloop_free(cn->ml);
		cn->ml = nullptr;
	}
}

/* Connects to the server without starting one; on success the loop's
 * lock is held. ECONNREFUSED when no server answers. */
int conn_open(struct conn *cn)
{
	*cn = {};
	cn->ml = pa_threaded_mainloop_new();
	if (!cn->ml)
		return ENOMEM;
	cn->ctx = pa_context_new(pa_threaded_mainloop_get_api(cn->ml), "svilo");
	if (!cn->ctx) {
		pa_threaded_mainloop_free(cn->ml);
		cn->ml = nullptr;
		return ENOMEM;
	}
	pa_context_set_state_callback(cn->ctx, context_state, cn->ml);

	pa_threaded_mainloop_lock(cn->ml);
	if (pa_threaded_mainloop_start(cn->ml) < 0) {
		pa_threaded_mainloop_unlock(cn->ml);
		pa_context_unref(cn->ctx);
		pa_threaded_mainloop_free(cn->ml);
		*cn = {};
		return ENOMEM;
	}
	if (pa_context_connect(cn->ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN,
			       nullptr) < 0) {
		conn_close(cn);
		return ECONNREFUSED;
	}
	for (;;) {
		const pa_context_state_t st = pa_context_get_state(cn->ctx);
		if (st == PA_CONTEXT_READY)
			return 0;
		if (!PA_CONTEXT_IS_GOOD(st)) {
			conn_close(cn);
			return ECONNREFUSED;
		}
		pa_threaded_mainloop_wait(cn->ml);
	}
}

/* Waits for an operation (loop lock held). */
void op_wait(struct conn *cn, pa_operation *op)
{
	if (!op)
		return;
	while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
		pa_threaded_mainloop_wait(cn->ml);
	pa_operation_unref(op);
}

struct dev_list {
	pa_threaded_mainloop *ml;
	std::vector<std::pair<std::string, std::string>> devs;
};

/* Sink and source infos alike: name and description. */
template <typename Info>
void dev_info(pa_context *c, const Info *i, int eol, void *arg)
{
	struct dev_list *dl = (struct dev_list *)arg;
	if (i)
		dl->devs.emplace_back(i->description ? i->description : i->name,
				      i->name);
	pa_threaded_mainloop_signal(dl->ml, 0);
}

void watch_ensure(void);

int pulse_devices(enum cab_dir dir, cab_device_h *h, void *arg)
{
	watch_ensure();
	struct conn cn;
	int err = conn_open(&cn);
	if (err)
		return err;

	struct dev_list dl = {cn.ml, {}};
	op_wait(&cn, dir == CAB_OUTPUT
		? pa_context_get_sink_info_list(cn.ctx, dev_info, &dl)
		: pa_context_get_source_info_list(cn.ctx, dev_info, &dl));
	conn_close(&cn);

	for (const auto &d : dl.devs) {
		err = h(d.first.c_str(), d.second.c_str(), arg);
		if (err)
			return err;
	}
	return 0;
}

struct rate_query {
	pa_threaded_mainloop *ml;
	enum cab_dir dir;
	std::string name;
	uint32_t rate;
};

void server_info(pa_context *c, const pa_server_info *i, void *arg)
{
	struct rate_query *q = (struct rate_query *)arg;
	const char *name = !i ? nullptr : q->dir == CAB_OUTPUT
		? i->default_sink_name : i->default_source_name;
	if (name)
		q->name = name;
	pa_threaded_mainloop_signal(q->ml, 0);
}

template <typename Info>
void dev_rate(pa_context *c, const Info *i, int eol, void *arg)
{
	struct rate_query *q = (struct rate_query *)arg;
	if (i)
		q->rate = i->sample_spec.rate;
	pa_threaded_mainloop_signal(q->ml, 0);
}

int pulse_default_rate(enum cab_dir dir, double *srate)
{
	if (!srate)
		return EINVAL;
	struct conn cn;
	const int err = conn_open(&cn);
	if (err)
		return err;

	struct rate_query q = {cn.ml, dir, {}, 0};
	op_wait(&cn, pa_context_get_server_info(cn.ctx, server_info, &q));
	if (!q.name.empty())
		op_wait(&cn, dir == CAB_OUTPUT
			? pa_context_get_sink_info_by_name(cn.ctx, q.name.c_str(),
							   dev_rate, &q)
			: pa_context_get_source_info_by_name(cn.ctx, q.name.c_str(),
							     dev_rate, &q));
	conn_close(&cn);
	if (!q.rate)
		return ENODEV;
	*srate = q.rate;
	return 0;
}

bool sample_format(const struct cab_desc *d, pa_sample_format_t *f)
{
	if (d->format_id != CAB_FORMAT_LPCM)
		return false;
	if ((d->flags & CAB_FLAG_FLOAT) && d->bits == 32)
		*f = PA_SAMPLE_FLOAT32LE;
	else if (!(d->flags & CAB_FLAG_SIGNED_INT))
		return false;
	else if (d->bits == 16)
		*f = PA_SAMPLE_S16LE;
	else if (d->bits == 24)
		*f = PA_SAMPLE_S24LE;
	else
		return false;
	return true;
}

void stream_state(pa_stream *s, void *arg)
{
	pa_threaded_mainloop_signal((pa_threaded_mainloop *)arg, 0);
}

void write_cb(pa_stream *s, size_t nbytes, void *arg)
{
	struct cab_stream *st = (struct cab_stream *)arg;

	/* Whole periods only, at least one per request. */
	do {
		st->ioh(st->block.data(), st->period, st->frames, st->arg);
		st->frames += st->period / st->frame_bytes;
		if (pa_stream_write(s, st->block.data(), st->period, nullptr, 0,
				    PA_SEEK_RELATIVE) < 0)
			return;
		nbytes = nbytes > st->period ? nbytes - st->period : 0;
	} while (nbytes >= st->period);
}

void read_cb(pa_stream *s, size_t nbytes, void *arg)
{
	struct cab_stream *st = (struct cab_stream *)arg;

	while (pa_stream_readable_size(s) > 0) {
		const void *data = nullptr;
		size_t n = 0;
		if (pa_stream_peek(s, &data, &n) < 0 || !n)
			return;

		/* A hole in the recording is heard as silence. */
		size_t pos = 0;
		while (pos < n) {
			const size_t k = std::min(n - pos, st->period - st->fill);
			if (data)
				memcpy(st->block.data() + st->fill,
				       (const uint8_t *)data + pos, k);
			else
				memset(st->block.data() + st->fill, 0, k);
			st->fill += k;
			pos += k;
			if (st->fill == st->period) {
				st->ioh(st->block.data(), st->period, st->frames,
					st->arg);
				st->frames += st->period / st->frame_bytes;
				st->fill = 0;
			}
		}
		pa_stream_drop(s);
	}
}

/* The largest index of a sink or source listed (indices only grow: a
 * device plugged in later has a larger one). */
struct newest_query {
	pa_threaded_mainloop *ml;
	uint32_t index;
};

template <typename Info>
void dev_index(pa_context *c, const Info *i, int eol, void *arg)
{
	struct newest_query *q = (struct newest_query *)arg;
	if (i && (q->index == PA_INVALID_INDEX || i->index > q->index))
		q->index = i->index;
	pa_threaded_mainloop_signal(q->ml, 0);
}

/* The default a stream of the default was kept on, away from a device
 * plugged in since that the server made the default, per direction. */
struct kept_default {
	std::string from;  /* where the default was */
	std::string to;    /* the device plugged in */
};
std::mutex kept_lock;
kept_default kept[2];  /* GUARDED_BY(kept_lock), by cab_dir */

/* Where a stream of the default opens: the default of before while the
 * device plugged in since is still the default and the one of before is
 * there; empty: the default itself (loop lock held). */
std::string default_kept(struct conn *cn, enum cab_dir dir)
{
	struct rate_query q = {cn->ml, dir, {}, 0};
	op_wait(cn, pa_context_get_server_info(cn->ctx, server_info, &q));
	std::string from;
	{
		std::lock_guard<std::mutex> lk(kept_lock);
		kept_default &k = kept[dir == CAB_OUTPUT];
		if (q.name.empty() || q.name != k.to)
			k = {};
		from = k.from;
	}
	if (from.empty())
		return from;
	q.rate = 0;
	op_wait(cn, dir == CAB_OUTPUT
		? pa_context_get_sink_info_by_name(cn->ctx, from.c_str(),
						   dev_rate, &q)
		: pa_context_get_source_info_by_name(cn->ctx, from.c_str(),
						     dev_rate, &q));
	return q.rate ? from : std::string();
}

/* The defaults' watch: a connection of its own, while the driver is
 * loaded, that follows the server's changes, so that a device the server
 * made the default as it was plugged in (module-switch-on-connect) is
 * known as such even when no stream was open for the server to move: the
 * next stream of the default opens where the default was before it.
 *
 * The server tells what one of its steps changed together: a change is
 * followed by a question (the defaults), and what it tells before the
 * answer is one step. A default that changes to a device plugged in in
 * that step is the server's doing; any other change is the user's. */
struct default_change {
	enum cab_dir dir;
	std::string was;
	std::vector<uint32_t> plugged;  /* devices of the step */
};

struct default_watch {
	struct conn cn;
	/* The loop's thread only: */
	std::string dflt[2];               /* the defaults last read */
	std::vector<uint32_t> step[2];     /* devices plugged in this step */
	bool asked = false;                /* the step's question is out */
	std::deque<default_change> looked; /* new defaults looked up */
};
std::mutex watch_lock;
bool watch_wanted;             /* GUARDED_BY(watch_lock) */
default_watch *watch;          /* GUARDED_BY(watch_lock) */

/* One new default looked up: kept from the one before when the server
 * made it the default as it was plugged in. */
template <typename Info>
void watch_looked(pa_context *c, const Info *i, int eol, void *arg)
{
	default_watch *w = (default_watch *)arg;
	if (w->looked.empty())
		return;
	const default_change &ch = w->looked.front();
	if (i && std::count(ch.plugged.begin(), ch.plugged.end(), i->index)) {
		std::string from;
		{
			std::lock_guard<std::mutex> lk(kept_lock);
			kept_default &k = kept[ch.dir == CAB_OUTPUT];
			k = {k.to == ch.was && !k.from.empty() ? k.from : ch.was,
			     i->name};
			from = k.from;
		}
		_info("cab_pulse: '%s' became the default as it was plugged"
		      " in: streams of the default stay on '%s'\n", i->name,
		      from.c_str());
	}
	if (eol)
		w->looked.pop_front();
}

/* One direction's default is now `now` (loop lock held). */
void watch_default(default_watch *w, enum cab_dir dir, const std::string &now,
		   std::vector<uint32_t> plugged)
{
	const std::string was = w->dflt[dir];
	w->dflt[dir] = now;
	{
		std::lock_guard<std::mutex> lk(kept_lock);
		kept_default &k = kept[dir == CAB_OUTPUT];
		if (k.to != now)
			k = {};
	}
	if (was.empty() || plugged.empty())
		return;
	pa_operation *op = dir == CAB_OUTPUT
		? pa_context_get_sink_info_by_name(w->cn.ctx, now.c_str(),
						   watch_looked<pa_sink_info>, w)
		: pa_context_get_source_info_by_name(w->cn.ctx, now.c_str(),
						     watch_looked<pa_source_info>,
						     w);
	if (!op)
		return;
	pa_operation_unref(op);
	w->looked.push_back({dir, was, std::move(plugged)});
}

/* The answer that ends a step. */
void watch_server(pa_context *c, const pa_server_info *i, void *arg)
{
	default_watch *w = (default_watch *)arg;
	w->asked = false;
	std::vector<uint32_t> step[2] = {std::move(w->step[0]),
					 std::move(w->step[1])};
	w->step[0].clear();
	w->step[1].clear();
	if (!i)
		return;
	const char *names[2] = {i->default_sink_name, i->default_source_name};
	for (const enum cab_dir dir : {CAB_OUTPUT, CAB_INPUT})
		if (names[dir] && w->dflt[dir] != names[dir])
			watch_default(w, dir, names[dir], std::move(step[dir]));
}

void watch_ask(default_watch *w)
{
	if (w->asked)
		return;
	pa_operation *op = pa_context_get_server_info(w->cn.ctx, watch_server, w);
	if (!op)
		return;
	pa_operation_unref(op);
	w->asked = true;
}

void watch_event(pa_context *c, pa_subscription_event_type_t t, uint32_t idx,
		 void *arg)
{
	default_watch *w = (default_watch *)arg;
	const unsigned facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
	if ((t & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_NEW &&
	    (facility == PA_SUBSCRIPTION_EVENT_SINK ||
	     facility == PA_SUBSCRIPTION_EVENT_SOURCE))
		w->step[facility == PA_SUBSCRIPTION_EVENT_SINK ? CAB_OUTPUT
							      : CAB_INPUT]
			.push_back(idx);
	watch_ask(w);
}

void watch_free(default_watch *w)
{
	pa_threaded_mainloop_lock(w->cn.ml);
	pa_context_set_subscribe_callback(w->cn.ctx, nullptr, nullptr);
	conn_close(&w->cn);
	delete w;
}

/* Starts the watch, or starts it again when its connection broke (a
 * server that stopped, or that answers only now). */
void watch_ensure(void)
{
	std::lock_guard<std::mutex> lk(watch_lock);
	if (!watch_wanted)
		return;
	if (watch) {
		pa_threaded_mainloop_lock(watch->cn.ml);
		const bool good = PA_CONTEXT_IS_GOOD(
			pa_context_get_state(watch->cn.ctx));
		pa_threaded_mainloop_unlock(watch->cn.ml);
		if (good)
			return;
		watch_free(watch);
		watch = nullptr;
	}
	default_watch *w = new (std::nothrow) default_watch{};
	if (!w)
		return;
	if (conn_open(&w->cn)) {
		delete w;
		return;
	}
	pa_context_set_subscribe_callback(w->cn.ctx, watch_event, w);
	pa_operation *op = pa_context_subscribe(
		w->cn.ctx, (pa_subscription_mask_t)(PA_SUBSCRIPTION_MASK_SINK |
						    PA_SUBSCRIPTION_MASK_SOURCE |
						    PA_SUBSCRIPTION_MASK_SERVER),
		nullptr, nullptr);
	if (op)
		pa_operation_unref(op);
	watch_ask(w);
	pa_threaded_mainloop_unlock(w->cn.ml);
	watch = w;
}

/* A move back that the server refused (the device went meanwhile): the
 * stream stays where it is now. */
void moved_back(pa_context *c, int success, void *arg)
{
	struct cab_stream *st = (struct cab_stream *)arg;
	const char *now = pa_stream_get_device_name(st->s);
	if (!success && now)
		st->home = now;
}

/* The server moved the stream (loop lock held). A move to a device whose
 * arrival the server told already is the user's (in the system mixer, or
 * by choosing another default): the stream stays there. A move to a
 * device not told yet came with the device, the server's own doing as it
 * was plugged in: the stream goes back, and while that device is the
 * default, the next streams of the default open where this one was. */
void moved_cb(pa_stream *s, void *arg)
{
	struct cab_stream *st = (struct cab_stream *)arg;
	const char *now = pa_stream_get_device_name(s);
	if (!now || st->home == now)
		return;
	const uint32_t at = pa_stream_get_device_index(s);
	if (at != PA_INVALID_INDEX && at <= st->newest) {
		_info("cab_pulse: %s stream moved to '%s': it stays there\n",
		      st->dir == CAB_OUTPUT ? "playback" : "capture", now);
		st->home = now;
		return;
	}
	if (!st->named) {
		std::lock_guard<std::mutex> lk(kept_lock);
		kept[st->dir == CAB_OUTPUT] = {st->home, now};
	}
	_info("cab_pulse: %s stream moved to '%s' by the server: back to"
	      " '%s'\n", st->dir == CAB_OUTPUT ? "playback" : "capture", now,
	      st->home.c_str());
	const uint32_t idx = pa_stream_get_index(s);
	pa_operation *op = st->dir == CAB_OUTPUT
		? pa_context_move_sink_input_by_name(st->ctx, idx,
						     st->home.c_str(),
						     moved_back, st)
		: pa_context_move_source_output_by_name(st->ctx, idx,
							st->home.c_str(),
							moved_back, st);
	if (op)
		pa_operation_unref(op);
	else
		st->home = now;
}

/* A device of the stream's direction arrived (loop lock held). */
void arrived_cb(pa_context *c, pa_subscription_event_type_t t, uint32_t idx,
		void *arg)
{
	struct cab_stream *st = (struct cab_stream *)arg;
	if ((t & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_NEW &&
	    (st->newest == PA_INVALID_INDEX || idx > st->newest))
		st->newest = idx;
}

/* Notes where the stream opened, and from then on keeps it there
 * (loop lock held). */
void home_keep(struct cab_stream *st, const char *uid)
{
	const char *dev = pa_stream_get_device_name(st->s);
	st->named = uid != nullptr;
	st->home = dev ? dev : "";
	if (st->home.empty())
		return;
	/* Told of arrivals first, so that none falls between the list and
	 * the telling. */
	st->newest = PA_INVALID_INDEX;
	pa_context_set_subscribe_callback(st->ctx, arrived_cb, st);
	pa_operation *op = pa_context_subscribe(
		st->ctx, st->dir == CAB_OUTPUT ? PA_SUBSCRIPTION_MASK_SINK
					       : PA_SUBSCRIPTION_MASK_SOURCE,
		nullptr, nullptr);
	if (op)
		pa_operation_unref(op);
	struct newest_query q = {st->ml, PA_INVALID_INDEX};
	struct conn cn = {st->ml, st->ctx};
	op_wait(&cn, st->dir == CAB_OUTPUT
		? pa_context_get_sink_info_list(st->ctx, dev_index, &q)
		: pa_context_get_source_info_list(st->ctx, dev_index, &q));
	if (q.index != PA_INVALID_INDEX &&
	    (st->newest == PA_INVALID_INDEX || q.index > st->newest))
		st->newest = q.index;
	pa_stream_set_moved_callback(st->s, moved_cb, st);
}

void resumed(pa_context *c, int success, void *arg)
{
	pa_threaded_mainloop_signal((pa_threaded_mainloop *)arg, 0);
}

/* A device the server keeps suspended (told to sleep, not idle) plays and
 * records nothing however long a stream waits on it: a ring there would
 * be heard by nobody. It is woken (loop lock held). */
void awake_keep(struct cab_stream *st)
{
	if (pa_stream_is_suspended(st->s) != 1)
		return;
	const uint32_t at = pa_stream_get_device_index(st->s);
	_info("cab_pulse: '%s' is suspended: woken for the %s stream\n",
	      pa_stream_get_device_name(st->s),
	      st->dir == CAB_OUTPUT ? "playback" : "capture");
	struct conn cn = {st->ml, st->ctx};
	op_wait(&cn, st->dir == CAB_OUTPUT
		? pa_context_suspend_sink_by_index(st->ctx, at, 0, resumed, st->ml)
		: pa_context_suspend_source_by_index(st->ctx, at, 0, resumed,
						     st->ml));
}

/* Logs what the server granted (loop lock held). */
void latency_note(struct cab_stream *st, const pa_sample_spec *ss,
		  const char *uid)
{
	const pa_buffer_attr *ba = pa_stream_get_buffer_attr(st->s);
	if (!ba)
		return;
	auto ms = [ss](uint32_t bytes) {
		return (unsigned)(pa_bytes_to_usec(bytes, ss) / 1000);
	};
	if (st->dir == CAB_OUTPUT)
		_info("cab_pulse: playback on '%s': buffer %u ms, requests of"
		      " %u ms\n", uid ? uid : "default", ms(ba->tlength),
		      ms(ba->minreq));
	else
		_info("cab_pulse: capture on '%s': fragments of %u ms\n",
		      uid ? uid : "default", ms(ba->fragsize));
}

void stream_free(struct cab_stream *st)
{
	struct conn cn = {st->ml, st->ctx};
	if (st->s) {
		pa_stream_set_state_callback(st->s, nullptr, nullptr);
		pa_stream_set_write_callback(st->s, nullptr, nullptr);
		pa_stream_set_read_callback(st->s, nullptr, nullptr);
		pa_stream_set_moved_callback(st->s, nullptr, nullptr);
		pa_context_set_subscribe_callback(st->ctx, nullptr, nullptr);
		pa_stream_disconnect(st->s);
		pa_stream_unref(st->s);
	}
	conn_close(&cn);
	delete st;
}

int pulse_open(struct cab_stream **sp, enum cab_dir dir, const char *uid,
	       const struct cab_desc *desc, size_t period, cab_io_h *ioh,
	       void *arg)
{
	pa_sample_spec ss;
	if (!sp || !desc || !ioh || !desc->bytes_per_frame || !desc->channels)
		return EINVAL;
	if (!sample_format(desc, &ss.format))
		return ENOTSUP;
	ss.rate = (uint32_t)desc->srate;
	ss.channels = (uint8_t)desc->channels;
	if (!pa_sample_spec_valid(&ss))
		return EINVAL;

	if (!period)
		period = pa_usec_to_bytes(PERIOD_DEFAULT_MS * 1000, &ss);
	period -= period % desc->bytes_per_frame;
	if (!period)
		return EINVAL;
	/* Blocks of half a period, whole frames. */
	size_t block = period / 2;
	block -= block % desc->bytes_per_frame;
	if (!block)
		block = period;

	watch_ensure();
	struct conn cn;
	int err = conn_open(&cn);
	if (err)
		return err;

	const std::string keep = uid ? std::string() : default_kept(&cn, dir);
	const char *dev = keep.empty() ? uid : keep.c_str();
	if (!keep.empty())
		_info("cab_pulse: the default of before a device plugged in:"
		      " '%s'\n", dev);

	struct cab_stream *st = new (std::nothrow) cab_stream{};
	if (!st) {
		conn_close(&cn);
		return ENOMEM;
	}
	st->ml = cn.ml;
	st->ctx = cn.ctx;
	st->dir = dir;
	st->ioh = ioh;
	st->arg = arg;
	st->period = block;
	st->frame_bytes = desc->bytes_per_frame;
	st->block.resize(block);

	st->s = pa_stream_new(st->ctx, dir == CAB_OUTPUT ? "playback" : "capture",
			      &ss, nullptr);
	if (!st->s) {
		stream_free(st);
		return ENOMEM;
	}
	pa_stream_set_state_callback(st->s, stream_state, st->ml);

	/* The server's buffer fits the packet time (one period): blocks of
	 * half a packet, a playback buffer of three blocks (one and a half
	 * packets) and capture fragments of one block, so that a packet is
	 * handed on about as soon as it is captured and plays about a packet
	 * after it was pulled. */
	pa_buffer_attr ba;
	ba.maxlength = (uint32_t)-1;
	ba.tlength = (uint32_t)(3 * st->period);
	ba.prebuf = (uint32_t)st->period;
	ba.minreq = (uint32_t)st->period;
	ba.fragsize = (uint32_t)st->period;
	const pa_stream_flags_t flags = (pa_stream_flags_t)(
		PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
	int r;
	if (dir == CAB_OUTPUT) {
		pa_stream_set_write_callback(st->s, write_cb, st);
		r = pa_stream_connect_playback(st->s, dev, &ba, flags, nullptr,
					       nullptr);
	}
	else {
		pa_stream_set_read_callback(st->s, read_cb, st);
		r = pa_stream_connect_record(st->s, dev, &ba, flags);
	}
	for (;;) {
		const pa_stream_state_t ps = r < 0 ? PA_STREAM_FAILED
						   : pa_stream_get_state(st->s);
		if (ps == PA_STREAM_READY)
			break;
		if (!PA_STREAM_IS_GOOD(ps)) {
			_warning("cab_pulse: %s stream on '%s': %s\n",
				 dir == CAB_OUTPUT ? "playback" : "capture",
				 uid ? uid : "default",
				 pa_strerror(pa_context_errno(st->ctx)));
			stream_free(st);
			return ENODEV;
		}
		pa_threaded_mainloop_wait(st->ml);
	}
	latency_note(st, &ss, uid);
	awake_keep(st);
	home_keep(st, uid);
	pa_threaded_mainloop_unlock(st->ml);
	*sp = st;
	return 0;
}

void pulse_close(struct cab_stream *st)
{
	if (!st)
		return;
	pa_threaded_mainloop_lock(st->ml);
	stream_free(st);
}

} // namespace

void cab_pulse_watch(bool on)
{
	default_watch *w;
	{
		std::lock_guard<std::mutex> lk(watch_lock);
		watch_wanted = on;
		w = on ? nullptr : watch;
		if (!on)
			watch = nullptr;
	}
	if (w)
		watch_free(w);
	else if (on)
		watch_ensure();
}

const struct cab_ops cab_pulse = {
	"pulse", pulse_devices, pulse_default_rate, pulse_open, pulse_close,
};
