// The delay probe (tap user 2). The per-call tap state is shared by the
// source thread (beep writing), the player thread (detection) and the core
// thread (start, timer, end) under its mutex; each hook holds it for one
// frame's work.
//
// A beep's round trip is measured in audio time: the position of its start
// in the outgoing stream against the position where it is heard in the
// incoming stream. The two streams run on their devices' clocks; each is
// placed on the monotonic clock by its least late hook, since a hook runs
// when its frame is due or later, never earlier. A thread that a loaded
// machine holds back thus moves no result. The first beep waits until
// both directions have played half a second, for enough hooks to go by.
#include "devices/probe.h"
#include "devices/taps.h"

#include "bevent.h"
#include "call.h"
#include "cmd.h"
#include "corefeatures.h"
#include "events.h"
#include "log.h"
#include "ua.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr uint32_t TIMER_MS = 50;
constexpr uint64_t BEEP_MS = 60;
constexpr double BEEP_HZ = 1000.0;
constexpr double BEEP_AMPLITUDE = 8000.0;
constexpr uint64_t LISTEN_AFTER_MS = 20;
constexpr uint64_t GIVE_UP_MS = 2900;
constexpr double MIN_RATIO = 0.5;
constexpr double MIN_RMS = 300.0;
constexpr size_t CALL_ID_MAX = 63;
constexpr uint64_t ANCHOR_BLOCK_US = 500000;

/* One direction's audio time: the microseconds of audio its hook has seen,
 * and the monotonic moment at which that count was zero, estimated by the
 * least late hook of the last one to two blocks of audio (so that a device
 * that stops and restarts is followed within two blocks). */
struct stream_clock {
	uint64_t audio_us;
	uint64_t block_end_us;
	int64_t min_cur = INT64_MAX;
	int64_t min_prev = INT64_MAX;
};

/* Counts a frame whose hook runs now; returns the audio time of its start. */
uint64_t stream_frame(stream_clock *c, const struct auframe *af)
{
	const int64_t offset = (int64_t)mono_us() - (int64_t)c->audio_us;
	if (c->audio_us >= c->block_end_us) {
		c->min_prev = c->min_cur;
		c->min_cur = INT64_MAX;
		c->block_end_us = c->audio_us + ANCHOR_BLOCK_US;
	}
	c->min_cur = std::min(c->min_cur, offset);
	const uint64_t start = c->audio_us;
	c->audio_us += (uint64_t)(af->sampc / af->ch) * 1000000 / af->srate;
	return start;
}

/* The monotonic microsecond at which the stream plays audio time t. */
int64_t stream_mono_us(const stream_clock *c, uint64_t t)
{
	return std::min(c->min_cur, c->min_prev) + (int64_t)t;
}

struct probe_st {
	std::mutex lock;
	/* All guarded by lock. */
	int beeps_left;
	int current;            /* the beep sent or awaited; 0: none */
	uint64_t next_beep_ms;
	uint64_t beep_start_us;  /* outgoing audio time */
	uint64_t heard_us;       /* incoming audio time of the first hit */
	stream_clock out;
	stream_clock in;
	size_t sent;            /* samples of the current beep written */
	uint32_t rate;
	int hits;
	int result_beep;        /* waiting for the timer; 0: none */
	int64_t result_ms;
};

struct probe_job {
	struct le le;
	char call_id[CALL_ID_MAX + 1];
	probe_st *st;
	struct tmr tmr;
	int64_t results[PROBE_BEEPS];
	size_t count;
};

struct list jobs;
struct svi_cmd_reg cmd_reg;

/* ---- audio threads ---- */

int16_t beep_sample(size_t k, uint32_t rate)
{
	const size_t len = rate * BEEP_MS / 1000;
	const size_t fade = rate / 200;
	double gain = 1.0;
	if (k < fade)
		gain = (double)k / fade;
	else if (k >= len - fade)
		gain = (double)(len - k) / fade;
	return (int16_t)(BEEP_AMPLITUDE * gain *
			 std::sin(2 * M_PI * BEEP_HZ * k / rate));
}

/* Whether both directions have played a block of audio, so that their
 * clocks rest on enough hooks to time a beep that starts at audio time at
 * of the outgoing stream. */
bool clocks_settled(const probe_st *st, uint64_t at)
{
	return at >= ANCHOR_BLOCK_US && st->in.audio_us >= ANCHOR_BLOCK_US;
}

bool frame_usable(const struct auframe *af)
{
	return af && af->fmt == SAMPFMT_S16LE && af->ch && af->srate &&
	       af->sampv;
}

void tap_capture(void *state, const struct auframe *af, bool processed)
{
	probe_st *st = (probe_st *)state;
	if (!processed || !frame_usable(af))
		return;
	const uint64_t now = mono_ms();
	std::lock_guard<std::mutex> lk(st->lock);
	const uint64_t at = stream_frame(&st->out, af);
	if (!st->current) {
		if (!st->beeps_left || now < st->next_beep_ms ||
		    !clocks_settled(st, at))
			return;
		st->current = PROBE_BEEPS + 1 - st->beeps_left--;
		st->next_beep_ms = now + PROBE_INTERVAL_MS;
		st->beep_start_us = at;
		st->sent = 0;
		st->rate = af->srate;
		st->hits = 0;
	}
	if (af->srate != st->rate)
		return;

	const size_t len = st->rate * BEEP_MS / 1000;
	const size_t frames = af->sampc / af->ch;
	int16_t *s = (int16_t *)af->sampv;
	for (size_t i = 0; i < frames && st->sent < len; i++, st->sent++) {
		const int16_t v = beep_sample(st->sent, st->rate);
		for (uint8_t c = 0; c < af->ch; c++)
			s[i * af->ch + c] = v;
	}
}

/* The share of the first channel's energy at 1 kHz, and its rms. */
void tone_measure(const struct auframe *af, double *ratio, double *rms)
{
	const size_t n = af->sampc / af->ch;
	const int16_t *s = (const int16_t *)af->sampv;
	const double c = 2 * std::cos(2 * M_PI * BEEP_HZ / af->srate);
	double s1 = 0, s2 = 0, energy = 0;
	for (size_t i = 0; i < n; i++) {
		const double x = s[i * af->ch];
		const double s0 = x + c * s1 - s2;
		s2 = s1;
		s1 = s0;
		energy += x * x;
	}
	const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
	*ratio = energy > 0 ? power / (n * energy / 2) : 0;
	*rms = n ? std::sqrt(energy / n) : 0;
}

void tap_play(void *state, const struct auframe *af)
{
	probe_st *st = (probe_st *)state;
	if (!frame_usable(af) || af->sampc < af->ch)
		return;
	std::lock_guard<std::mutex> lk(st->lock);
	const uint64_t at = stream_frame(&st->in, af);
	if (!st->current)
		return;
	/* How long after the beep's start this frame plays. */
	const int64_t after_us = stream_mono_us(&st->in, at) -
		stream_mono_us(&st->out, st->beep_start_us);
	if (after_us < (int64_t)LISTEN_AFTER_MS * 1000)
		return;
	if (after_us > (int64_t)GIVE_UP_MS * 1000) {
		st->result_beep = st->current;
		st->result_ms = -1;
		st->current = 0;
		return;
	}

	double ratio, rms;
	tone_measure(af, &ratio, &rms);
	if (ratio < MIN_RATIO || rms < MIN_RMS) {
		st->hits = 0;
		return;
	}
	if (!st->hits++)
		st->heard_us = at;
	if (st->hits < 2)
		return;
	const int64_t us = after_us - (int64_t)(at - st->heard_us);
	st->result_beep = st->current;
	st->result_ms = std::max<int64_t>(0, (us + 500) / 1000);
	st->current = 0;
}

void state_destructor(void *arg)
{
	mem_destruct((probe_st *)arg);
}

int tap_alloc(void **statep, struct audio *au, void *arg)
{
	probe_st *st = mem_new<probe_st>(state_destructor);
	if (!st)
		return ENOMEM;
	*statep = st;
	return 0;
}

const tap_user probe_tap = {
	tap_alloc, nullptr, nullptr, nullptr, tap_play, tap_capture, nullptr,
};

/* ---- core thread ---- */

void job_destructor(void *arg)
{
	probe_job *job = (probe_job *)arg;
	tmr_cancel(&job->tmr);
	list_unlink(&job->le);
	{
		std::lock_guard<std::mutex> lk(job->st->lock);
		job->st->beeps_left = 0;
		job->st->current = 0;
	}
	mem_deref(job->st);
}

probe_job *job_find(const char *call_id)
{
	for (struct le *le = list_head(&jobs); le; le = le->next) {
		probe_job *job = (probe_job *)le->data;
		if (!str_cmp(job->call_id, call_id))
			return job;
	}
	return nullptr;
}

void result_send(const probe_job *job, int beep, int64_t ms, bool done)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "call.delay_probe"))
		return;
	int err = odict_add_str(ev, "call", job->call_id);
	err |= odict_add_int(ev, "beep", beep);
	err |= odict_add_int(ev, "of", PROBE_BEEPS);
	err |= odict_add_int(ev, "ms", ms);
	err |= odict_add_bool(ev, "done", done);
	if (done)
		err |= odict_add_int(ev, "median_ms",
				     probe_median(job->results, job->count));
	if (err)
		mem_deref(ev);
	else
		core_event_send(ev);
}

void job_tick(void *arg)
{
	probe_job *job = (probe_job *)arg;
	int beep;
	int64_t ms;
	{
		std::lock_guard<std::mutex> lk(job->st->lock);
		beep = job->st->result_beep;
		ms = job->st->result_ms;
		job->st->result_beep = 0;
	}
	if (!beep || job->count >= PROBE_BEEPS) {
		tmr_start(&job->tmr, TIMER_MS, job_tick, job);
		return;
	}

	job->results[job->count++] = ms;
	if (ms >= 0)
		_info("probe: %s beep %d/%d back after %lld ms\n", job->call_id,
		      beep, PROBE_BEEPS, (long long)ms);
	else
		_info("probe: %s beep %d/%d not heard back\n", job->call_id,
		      beep, PROBE_BEEPS);
	const bool done = job->count == PROBE_BEEPS;
	if (done)
		_info("probe: %s round trip %lld ms (median)\n", job->call_id,
		      (long long)probe_median(job->results, job->count));
	result_send(job, beep, ms, done);
	if (!done) {
		tmr_start(&job->tmr, TIMER_MS, job_tick, job);
		return;
	}
	mem_deref(job);
}

struct call *call_by_id(const char *id)
{
	for (struct le *le = list_head(uag_list()); le; le = le->next) {
		struct call *call = call_find_id(ua_calls((struct ua *)le->data),
						 id);
		if (call)
			return call;
	}
	return nullptr;
}

int cmd_probe(const struct odict *args, struct odict **data,
	      const char **error)
{
	const char *id = odict_get_str(args, "call");
	struct call *call = str_isset(id) ? call_by_id(id) : nullptr;
	if (!call || call_state(call) != CALL_STATE_ESTABLISHED) {
		*error = "no_call";
		return ENOENT;
	}
	const int err = probe_run(id, call_audio(call));
	if (err == EBUSY)
		*error = "busy";
	else if (err == ENOENT)
		*error = "no_audio";
	return err;
}

void bus_handler(enum bevent_ev ev, struct bevent *event, void *arg)
{
	if (ev != BEVENT_CALL_CLOSED)
		return;
	const struct call *call = bevent_get_call(event);
	if (call)
		mem_deref(job_find(call_id(call)));
}

const struct svi_cmd cmd_table[] = {
	{"call.delay_probe", cmd_probe},
};

} // namespace

int64_t probe_median(const int64_t *results, size_t n)
{
	int64_t heard[PROBE_BEEPS];
	size_t k = 0;
	for (size_t i = 0; i < n && k < PROBE_BEEPS; i++)
		if (results[i] >= 0)
			heard[k++] = results[i];
	if (!k)
		return -1;
	std::sort(heard, heard + k);
	return k % 2 ? heard[k / 2] : (heard[k / 2 - 1] + heard[k / 2]) / 2;
}

int probe_run(const char *call_id, const struct audio *au)
{
	if (!str_isset(call_id))
		return EINVAL;
	if (job_find(call_id))
		return EBUSY;
	probe_st *st = (probe_st *)taps_state(au, TAP_SLOT_PROBE);
	if (!st)
		return ENOENT;

	probe_job *job = (probe_job *)mem_zalloc(sizeof(*job), job_destructor);
	if (!job)
		return ENOMEM;
	str_ncpy(job->call_id, call_id, sizeof(job->call_id));
	job->st = (probe_st *)mem_ref(st);
	{
		std::lock_guard<std::mutex> lk(st->lock);
		st->beeps_left = PROBE_BEEPS;
		st->result_beep = 0;
		st->next_beep_ms = mono_ms();
	}
	tmr_init(&job->tmr);
	list_append(&jobs, &job->le, job);
	tmr_start(&job->tmr, TIMER_MS, job_tick, job);
	_info("probe: %s %d beeps, %d ms apart\n", call_id, PROBE_BEEPS,
	      PROBE_INTERVAL_MS);
	return 0;
}

int probe_init(void)
{
	taps_register(TAP_SLOT_PROBE, &probe_tap);
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return bevent_register(bus_handler, nullptr);
}

void probe_close(void)
{
	bevent_unregister(bus_handler);
	svi_cmd_unregister(&cmd_reg);
	taps_register(TAP_SLOT_PROBE, nullptr);
	list_flush(&jobs);
}
