// The echo unit over webrtc-audio-processing 0.3: the legacy echo canceller
// (extended filter, delay-agnostic), noise suppression and the adaptive
// digital gain control with its limiter. Every audio object gets its own
// processor; played frames feed the far-end side, captured frames are
// replaced by processed ones, always in 10 ms blocks.
#include "echo.h"

#include "audio.h"
#include "log.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

namespace {

using webrtc::AudioProcessing;
using webrtc::StreamConfig;

/* 10 ms at 48 kHz stereo: the largest block. */
constexpr size_t BLOCK_MAX = 960;
constexpr size_t FRAMES_MAX = 480;
/* Seven blocks of the largest size: room for any frame of up to 120 ms at
 * 48 kHz mono plus the leftover of the previous one. */
constexpr size_t QUEUE_MAX = 6720;
constexpr size_t FRAME_MAX = 5760;
/* Capture-to-render delay told to the canceller; its delay-agnostic mode
 * finds the real one, but processing refuses to run without a value. */
constexpr int STREAM_DELAY_MS = 40;

/* Gain control: the target leaves 5 dB of headroom; 30 dB is the most
 * gain the compressor may add to quiet speech. */
constexpr int AGC_TARGET_DBFS = 5;
constexpr int AGC_MAX_GAIN_DB = 30;

struct echo_inst {
	AudioProcessing *apm = nullptr;

	uint32_t ren_rate = 0;
	uint8_t ren_ch = 0;
	size_t ren_blk = 0;
	int16_t ren_buf[BLOCK_MAX] = {};
	size_t ren_fill = 0;
	float ren_f[FRAMES_MAX] = {};

	uint32_t cap_rate = 0;
	uint8_t cap_ch = 0;
	size_t cap_blk = 0;
	int16_t inq[QUEUE_MAX] = {};
	int16_t outq[QUEUE_MAX] = {};
	size_t in_fill = 0;
	size_t out_fill = 0;
	float cap_f[FRAMES_MAX] = {};

	std::atomic<bool> render_seen{false};
	std::atomic<bool> warned{false};
	std::atomic<bool> failed{false};
	std::atomic<uint32_t> cap_block{0};
	std::atomic<uint32_t> ren_block{0};
	std::atomic<uint64_t> cap_frames{0};
	std::atomic<uint64_t> queued_frames{0};
	std::atomic<uint64_t> cap_resets{0};
};

/* The hook slot's reference-counted handle. */
struct echo_handle {
	echo_inst *inst;
};

struct echo_switches switches;
std::atomic<int> ns_level{ECHO_NS_MODERATE};
std::atomic<bool> gain_on{true};

std::mutex reg_lock;
std::set<echo_inst *> registry;

bool ns_active(int level)
{
	return switches.noise_suppression && level != ECHO_NS_OFF;
}

bool agc_active(bool gain)
{
	return switches.auto_gain && gain;
}

webrtc::NoiseSuppression::Level ns_map(int level)
{
	switch (level) {
	case ECHO_NS_VERY_HIGH: return webrtc::NoiseSuppression::kVeryHigh;
	case ECHO_NS_HIGH:      return webrtc::NoiseSuppression::kHigh;
	default:                return webrtc::NoiseSuppression::kModerate;
	}
}

/* Sets every component from the switches and the tune values; the
 * processor's own error code, 0 when all settings took. */
int apply_config(AudioProcessing *apm, int level, bool gain)
{
	int err = 0;

	webrtc::EchoCancellation *ec = apm->echo_cancellation();
	err |= ec->enable_drift_compensation(false);
	err |= ec->set_suppression_level(
		webrtc::EchoCancellation::kModerateSuppression);
	err |= ec->enable_metrics(switches.echo_cancel);
	err |= ec->enable_delay_logging(switches.echo_cancel);
	err |= ec->Enable(switches.echo_cancel);

	webrtc::NoiseSuppression *ns = apm->noise_suppression();
	err |= ns->set_level(ns_map(level));
	err |= ns->Enable(ns_active(level));

	webrtc::GainControl *gc = apm->gain_control();
	err |= gc->set_mode(webrtc::GainControl::kAdaptiveDigital);
	err |= gc->set_target_level_dbfs(AGC_TARGET_DBFS);
	err |= gc->set_compression_gain_db(AGC_MAX_GAIN_DB);
	err |= gc->enable_limiter(true);
	err |= gc->Enable(agc_active(gain));

	err |= apm->high_pass_filter()->Enable(false);

	return err;
}

const char *ns_text(int level)
{
	if (!ns_active(level))
		return "";
	switch (level) {
	case ECHO_NS_VERY_HIGH: return ", noise suppression (max)";
	case ECHO_NS_HIGH:      return ", noise suppression (strong)";
	default:                return ", noise suppression";
	}
}

void handle_destructor(void *arg)
{
	struct echo_handle *h = (struct echo_handle *)arg;
	if (!h->inst)
		return;
	{
		std::lock_guard<std::mutex> lk(reg_lock);
		registry.erase(h->inst);
	}
	delete h->inst->apm;
	delete h->inst;
}

/* Whether the hooks process this frame; the first refused frame of an
 * instance logs why. */
bool frame_ok(echo_inst *e, const struct auframe *af, const char *side)
{
	const bool ok = af->fmt == SAMPFMT_S16LE &&
		(af->ch == 1 || af->ch == 2) &&
		af->srate >= 8000 && af->srate <= 48000 &&
		af->srate % 100 == 0 &&
		af->sampc % af->ch == 0 &&
		(af->sampv || !af->sampc);
	if (!ok && !e->warned.exchange(true))
		_warning("echo: %s %s %u Hz %u ch not handled\n", side,
			 sampfmt_name(af->fmt), af->srate, (unsigned)af->ch);
	return ok;
}

void warn_failed(echo_inst *e, const char *side, int err)
{
	if (!e->failed.exchange(true))
		_warning("echo: %s processing failed (%d)\n", side, err);
}

/* Mono float view of one interleaved block: the processor runs on one
 * channel for both directions. */
void to_float(float *dst, const int16_t *src, size_t frames, uint8_t ch)
{
	for (size_t i = 0; i < frames; i++) {
		int32_t sum = 0;
		for (uint8_t c = 0; c < ch; c++)
			sum += src[i * ch + c];
		dst[i] = (float)sum / (32768.0f * (float)ch);
	}
}

void from_float(int16_t *dst, const float *src, size_t frames, uint8_t ch)
{
	for (size_t i = 0; i < frames; i++) {
		const float v = std::clamp(src[i] * 32768.0f, -32768.0f,
					   32767.0f);
		const int16_t s = (int16_t)std::lrint(v);
		for (uint8_t c = 0; c < ch; c++)
			dst[i * ch + c] = s;
	}
}

void process_render(echo_inst *e)
{
	const size_t frames = e->ren_rate / 100;
	const StreamConfig cfg((int)e->ren_rate, 1);
	float *chan[1] = {e->ren_f};

	to_float(e->ren_f, e->ren_buf, frames, e->ren_ch);
	const int err = e->apm->ProcessReverseStream(chan, cfg, cfg, chan);
	if (err)
		warn_failed(e, "player", err);
}

/* Processes one capture block in place. */
void process_capture(echo_inst *e, int16_t *blk)
{
	const size_t frames = e->cap_rate / 100;
	const StreamConfig cfg((int)e->cap_rate, 1);
	float *chan[1] = {e->cap_f};

	to_float(e->cap_f, blk, frames, e->cap_ch);
	(void)e->apm->set_stream_delay_ms(STREAM_DELAY_MS);
	const int err = e->apm->ProcessStream(chan, cfg, cfg, chan);
	if (err) {
		warn_failed(e, "source", err);
		return;
	}
	from_float(blk, e->cap_f, frames, e->cap_ch);
}

int echo_alloc(void **statep, void *arg)
{
	(void)arg;
	if (!statep)
		return EINVAL;
	*statep = nullptr;

	if (!switches.echo_cancel && !switches.noise_suppression &&
	    !switches.auto_gain)
		return 0;

	struct echo_handle *h = (struct echo_handle *)mem_zalloc(
		sizeof(*h), handle_destructor);
	if (!h)
		return ENOMEM;

	h->inst = new (std::nothrow) echo_inst;
	if (!h->inst) {
		mem_deref(h);
		return ENOMEM;
	}

	webrtc::Config wcfg;
	wcfg.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
	wcfg.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
	h->inst->apm = AudioProcessing::Create(wcfg);

	const int level = ns_level.load();
	const bool gain = gain_on.load();
	if (!h->inst->apm || apply_config(h->inst->apm, level, gain)) {
		mem_deref(h);
		return ENODEV;
	}

	{
		/* A tune that ran while the processor was built is not lost:
		 * the values current under the lock are applied again. */
		std::lock_guard<std::mutex> lk(reg_lock);
		registry.insert(h->inst);
		const int now_level = ns_level.load();
		const bool now_gain = gain_on.load();
		if (now_level != level || now_gain != gain)
			(void)apply_config(h->inst->apm, now_level, now_gain);
	}

	_info("echo: %s%s%s\n",
	      switches.echo_cancel ? "echo canceller (AEC3)" : "",
	      ns_text(level),
	      agc_active(gain) ? ", automatic gain (AGC2)" : "");

	*statep = h;
	return 0;
}

void echo_play(void *state, const struct auframe *af)
{
	struct echo_handle *h = (struct echo_handle *)state;
	if (!h || !af)
		return;
	echo_inst *e = h->inst;
	if (!frame_ok(e, af, "player"))
		return;

	if (af->srate != e->ren_rate || af->ch != e->ren_ch) {
		e->ren_rate = af->srate;
		e->ren_ch = af->ch;
		e->ren_blk = (size_t)af->ch * af->srate / 100;
		e->ren_fill = 0;
	}
	e->ren_block.store((uint32_t)af->sampc, std::memory_order_relaxed);

	const int16_t *src = (const int16_t *)af->sampv;
	size_t left = af->sampc;
	while (left) {
		const size_t n = std::min(left, e->ren_blk - e->ren_fill);
		memcpy(e->ren_buf + e->ren_fill, src, n * sizeof(*src));
		e->ren_fill += n;
		src += n;
		left -= n;
		if (e->ren_fill == e->ren_blk) {
			process_render(e);
			e->ren_fill = 0;
		}
	}
	e->render_seen.store(true, std::memory_order_relaxed);
}

/* Frames that are not whole blocks: processed through the queues, the
 * outgoing audio delayed by what the queues hold. */
void capture_queued(echo_inst *e, struct auframe *af)
{
	e->queued_frames.fetch_add(1, std::memory_order_relaxed);
	int16_t *smp = (int16_t *)af->sampv;
	const size_t blk = e->cap_blk;

	if (af->sampc > FRAME_MAX || e->in_fill + af->sampc > QUEUE_MAX) {
		e->cap_resets.fetch_add(1, std::memory_order_relaxed);
		e->in_fill = 0;
		e->out_fill = 0;
		return;
	}

	/* Entering the queue path: one block of silence in front keeps the
	 * output queue ahead of every later frame, so the delay is paid once
	 * at the start instead of as a gap in each frame. */
	if (!e->in_fill && !e->out_fill) {
		memset(e->outq, 0, blk * sizeof(*smp));
		e->out_fill = blk;
	}

	memcpy(e->inq + e->in_fill, smp, af->sampc * sizeof(*smp));
	e->in_fill += af->sampc;

	size_t used = 0;
	while (e->in_fill - used >= blk && e->out_fill + blk <= QUEUE_MAX) {
		int16_t *dst = e->outq + e->out_fill;
		memcpy(dst, e->inq + used, blk * sizeof(*dst));
		process_capture(e, dst);
		e->out_fill += blk;
		used += blk;
	}
	memmove(e->inq, e->inq + used, (e->in_fill - used) * sizeof(*smp));
	e->in_fill -= used;

	const size_t n = std::min(e->out_fill, af->sampc);
	const size_t pad = af->sampc - n;
	memset(smp, 0, pad * sizeof(*smp));
	memcpy(smp + pad, e->outq, n * sizeof(*smp));
	memmove(e->outq, e->outq + n, (e->out_fill - n) * sizeof(*smp));
	e->out_fill -= n;
}

void echo_capture(void *state, struct auframe *af)
{
	struct echo_handle *h = (struct echo_handle *)state;
	if (!h || !af)
		return;
	echo_inst *e = h->inst;
	if (!frame_ok(e, af, "source"))
		return;

	if (af->srate != e->cap_rate || af->ch != e->cap_ch) {
		e->cap_rate = af->srate;
		e->cap_ch = af->ch;
		e->cap_blk = (size_t)af->ch * af->srate / 100;
		e->in_fill = 0;
		e->out_fill = 0;
	}
	e->cap_block.store((uint32_t)af->sampc, std::memory_order_relaxed);
	e->cap_frames.fetch_add(1, std::memory_order_relaxed);

	if (af->sampc % e->cap_blk == 0 && !e->in_fill && !e->out_fill) {
		int16_t *smp = (int16_t *)af->sampv;
		for (size_t i = 0; i < af->sampc; i += e->cap_blk)
			process_capture(e, smp + i);
		return;
	}

	capture_queued(e, af);
}

const struct echo_hooks hooks = {
	echo_alloc,
	echo_play,
	echo_capture,
	nullptr,
};

/* The canceller's own measurements, only those it has: 0.3 reports echo
 * return loss and its enhancement once its metrics have settled, and the
 * median delay once it has estimated one. */
int add_measurements(AudioProcessing *apm, struct odict *o)
{
	webrtc::EchoCancellation *ec = apm->echo_cancellation();
	if (!ec->is_enabled())
		return 0;

	int err = 0;
	webrtc::EchoCancellation::Metrics m;
	if (ec->GetMetrics(&m) == AudioProcessing::kNoError) {
		/* -100 dB is the canceller's mark for "not measured yet". */
		if (m.echo_return_loss.instant > -100)
			err |= odict_add_dbl(o, "erl_db",
					     m.echo_return_loss.instant);
		if (m.echo_return_loss_enhancement.instant > -100)
			err |= odict_add_dbl(o, "erle_db",
				m.echo_return_loss_enhancement.instant);
	}

	int median = 0, stddev = 0;
	float poor = 0.0f;
	if (ec->GetDelayMetrics(&median, &stddev, &poor) ==
	    AudioProcessing::kNoError && median >= 0)
		err |= odict_add_int(o, "delay_ms", median);

	return err;
}

} // namespace

const struct echo_hooks *echo_table(void)
{
	return &hooks;
}

int echo_init(const struct echo_switches *sw)
{
	if (!sw)
		return EINVAL;
	switches = *sw;
	audio_set_echo(&hooks);
	return 0;
}

void echo_close(void)
{
	audio_set_echo(nullptr);
}

void echo_tune(int noise_level, bool auto_gain)
{
	if (ns_level.load() == noise_level && gain_on.load() == auto_gain)
		return;

	ns_level.store(noise_level);
	gain_on.store(auto_gain);

	std::lock_guard<std::mutex> lk(reg_lock);
	for (echo_inst *e : registry)
		(void)apply_config(e->apm, noise_level, auto_gain);
}

int echo_state_stats(void *state, struct odict *od)
{
	struct echo_handle *h = (struct echo_handle *)state;
	if (!h || !od)
		return EINVAL;
	echo_inst *e = h->inst;

	struct odict *o = nullptr;
	int err = odict_alloc(&o, 16);
	if (err)
		return err;

	const int level = ns_level.load();
	const uint64_t frames = e->cap_frames.load();
	const uint64_t queued = e->queued_frames.load();

	err |= odict_add_bool(o, "aec", switches.echo_cancel);
	err |= odict_add_bool(o, "ns", ns_active(level));
	err |= odict_add_int(o, "ns_level", level);
	err |= odict_add_bool(o, "agc", agc_active(gain_on.load()));
	err |= odict_add_int(o, "cap_block", e->cap_block.load());
	err |= odict_add_int(o, "ren_block", e->ren_block.load());
	err |= odict_add_dbl(o, "cap_fifo_pct",
			     frames ? 100.0 * (double)queued / (double)frames
				    : 0.0);
	err |= odict_add_int(o, "cap_resets",
			     (int64_t)e->cap_resets.load());
	if (e->render_seen.load())
		err |= add_measurements(e->apm, o);

	if (!err)
		err = odict_add_obj(od, "echo", o);
	mem_deref(o);
	return err;
}

int echo_stats(const struct audio *a, struct odict *od)
{
	return echo_state_stats(a ? audio_echo_state(a) : nullptr, od);
}
