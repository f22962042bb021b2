// The audio checks of the diagnostics page: a level meter on a
// microphone, a test tone on the speaker or the ringing device, and a
// sound file looping on the ringing device. The meter's sums are written
// on the source's thread and read by its timer, under one mutex.
#include "devices/audiodev.h"
#include "diag/diagtests.h"

#include "ausrc.h"
#include "cmd.h"
#include "conf.h"
#include "events.h"
#include "log.h"
#include "play.h"
#include "svua.h"

#include <cmath>
#include <mutex>

namespace {

constexpr uint32_t METER_MS = 100;
constexpr uint32_t TONE_RATE = 48000;
// In samples: 960 / 48000 = 0.02 s.
constexpr uint32_t TONE_FADE = 960;
constexpr double TONE_HZ = 1000.0;
constexpr double TONE_SCALE = 8192.0;
constexpr int64_t TONE_S_DEFAULT = 2;
// Stands for a level of zero, whose logarithm would be minus infinity.
constexpr double SILENT_DB = -120.0;

// One instance lives from diagaudio_init to diagaudio_close. src and tmr are handled outside the
// lock, which covers the three sums alone.
struct meter {
	void *src = nullptr;
	std::mutex lock;
	/* Guarded by lock. */
	double sumsq = 0;
	uint64_t count = 0;
	int peak = 0;
	struct tmr tmr;
};

meter *mt;
struct play *tone_play;
struct play *ring_play;
struct svi_cmd_reg cmd_reg;

// Adds one frame to the sums. The frame must be 16-bit samples, the format cmd_mic_start asks for;
// others are ignored, since the cast below would misread them.
void meter_frame(struct auframe *af, void *arg)
{
	if (af->fmt != SAMPFMT_S16LE || !af->sampv)
		return;
	const int16_t *s = (const int16_t *)af->sampv;
	// Held for the whole frame, so a tick sees all of it or nothing of it.
	std::lock_guard<std::mutex> lk(mt->lock);
	for (size_t i = 0; i < af->sampc; i++) {
		const int v = s[i];
		// Negative values fold onto 0..32767: -32768 counts as 32767, which meter_db reports as
		// -0.1, and -1 counts as 0.
		mt->peak = std::max(mt->peak, v < 0 ? -v - 1 : v);
		mt->sumsq += (double)v * v;
	}
	mt->count += af->sampc;
}

// Reports a source failure under the same event name as the levels; a listener tells the two apart
// by the "error" key.
void meter_error(int err, const char *str, void *arg)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "diag.mic_level"))
		return;
	int e = odict_add_str(ev, "error", str_isset(str) ? str
			      : "device_error");
	// The codes are only ORed to learn whether something failed; a half-filled event is dropped,
	// not sent.
	e |= odict_add_int(ev, "code", err);
	if (e)
		mem_deref(ev);
	else
		core_event_send(ev);
}

// Level relative to 32768, rounded down to a tenth of a dB: 16384 gives 200 * log10(0.5) = -60.2,
// floored to -61, so -6.1.
double meter_db(double value)
{
	return value > 0 ? std::floor(200 * std::log10(value / 32768)) / 10
			 : SILENT_DB;
}

// Takes the sums and clears them in one locked step, so each report covers just the frames since
// the last one. The maths and the event come after the lock is released and don't hold up the
// source's thread.
void meter_tick(void *arg)
{
	double sumsq;
	uint64_t count;
	int peak;
	{
		std::lock_guard<std::mutex> lk(mt->lock);
		sumsq = mt->sumsq;
		count = mt->count;
		peak = mt->peak;
		mt->sumsq = 0;
		mt->count = 0;
		mt->peak = 0;
	}
	// Without a frame since the last tick the count is 0; the test avoids 0 / 0 and the report
	// reads -120 with "samples" 0.
	const double rms = count ? std::sqrt(sumsq / count) : 0;
	struct odict *ev = nullptr;
	if (!core_event_alloc(&ev, "diag.mic_level")) {
		int err = odict_add_dbl(ev, "rms_db", meter_db(rms));
		err |= odict_add_dbl(ev, "peak_db", meter_db(peak));
		err |= odict_add_int(ev, "samples", (int64_t)count);
		if (err)
			mem_deref(ev);
		else
			core_event_send(ev);
	}
	// The timer fires once per start, so each tick has to arm the next.
	tmr_start(&mt->tmr, METER_MS, meter_tick, nullptr);
}

// Also works on a meter that isn't running: the timer is initialised at start-up and src is null.
// The lock is taken only after the source is released, because meter_frame needs it: a release
// that waits for the source's thread would otherwise hang. Clearing last keeps the old source's
// sums out of the next run.
void meter_stop(void)
{
	tmr_cancel(&mt->tmr);
	mt->src = mem_deref(mt->src);
	std::lock_guard<std::mutex> lk(mt->lock);
	mt->sumsq = 0;
	mt->count = 0;
	mt->peak = 0;
}

// Only a missing value falls back to the default; an empty string counts as given.
const char *arg_text(const struct odict *args, const char *key,
		     const char *dflt)
{
	const char *v = odict_get_str(args, key);
	return v ? v : dflt;
}

int cmd_mic_start(const struct odict *args, struct odict **data,
		  const char **error)
{
	// A second start replaces the running source instead of leaking it.
	meter_stop();
	const struct config_audio *a = &conf_config()->audio;
	// 48 kHz mono in 20 ms frames, 960 samples each.
	struct ausrc_prm prm = {48000, 1, 20, SAMPFMT_S16LE, 0};
	const int err = ausrc_alloc(&mt->src, svua_ausrcl(),
				    arg_text(args, "driver", a->src_mod), &prm,
				    arg_text(args, "device", a->src_dev),
				    meter_frame, meter_error, nullptr);
	if (err) {
		*error = "device_error";
		return err;
	}
	tmr_start(&mt->tmr, METER_MS, meter_tick, nullptr);
	return 0;
}

int cmd_mic_stop(const struct odict *args, struct odict **data,
		 const char **error)
{
	meter_stop();
	return 0;
}

/* A 1 kHz tone at a quarter of full scale with 20 ms fades. */
struct mbuf *tone_make(uint32_t seconds)
{
	// Sized for the whole tone, 2 s being 96000 samples or 192000 bytes, so the writes below need
	// no more memory and their results are ignored.
	const size_t n = (size_t)seconds * TONE_RATE;
	struct mbuf *mb = mbuf_alloc(n * 2);
	if (!mb)
		return nullptr;
	// The gain climbs from 0 at the first sample through 0.5 at sample 480 to 1 at 960, and falls
	// to 1/960 at the last, which avoids clicks at both ends.
	for (size_t i = 0; i < n; i++) {
		double g = 1.0;
		if (i < TONE_FADE)
			g = (double)i / TONE_FADE;
		else if (n - i < TONE_FADE)
			g = (double)(n - i) / TONE_FADE;
		const double v = std::sin(2 * M_PI * TONE_HZ * i / TONE_RATE) *
			g * TONE_SCALE;
		(void)mbuf_write_u16(mb, (uint16_t)(int16_t)v);
	}
	// Writing left the position at the end, where a reader would find no samples.
	mb->pos = 0;
	return mb;
}

void tone_done(struct play *play, void *arg)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "diag.tone"))
		return;
	if (odict_add_bool(ev, "done", true))
		mem_deref(ev);
	else
		core_event_send(ev);
}

int cmd_tone(const struct odict *args, struct odict **data,
	     const char **error)
{
	const struct config_audio *a = &conf_config()->audio;
	const bool alert = !str_cmp(odict_get_str(args, "target"), "alert");
	int64_t seconds = TONE_S_DEFAULT;
	// A length out of range is not clamped but replaced: 11 plays 2 seconds, not 10.
	if (!odict_get_i64(args, "seconds", &seconds) || seconds < 1 ||
	    seconds > 10)
		seconds = TONE_S_DEFAULT;

	// Made before the old tone is stopped, so running out of memory leaves that one playing.
	struct mbuf *mb = tone_make((uint32_t)seconds);
	if (!mb)
		return ENOMEM;
	audiodev_play_stop(&tone_play);
	const int err = play_tone(&tone_play, svua_player(), mb, TONE_RATE, 1,
				  0, alert ? a->alert_mod : a->play_mod,
				  alert ? a->alert_dev : a->play_dev);
	mem_deref(mb);
	if (err) {
		*error = "device_error";
		return err;
	}
	play_set_finish_handler(tone_play, tone_done, nullptr);
	return 0;
}

/* The reply's "failed": the ring device that could not be opened. */
int ring_failed_add(struct odict **data, const struct config_audio *a)
{
	struct odict *failed = nullptr;
	int err = odict_alloc(data, 2);
	err |= odict_alloc(&failed, 2);
	err |= odict_add_str(failed, "driver", a->alert_mod);
	err |= odict_add_str(failed, "name", a->alert_dev);
	if (!err)
		err = odict_add_obj(*data, "failed", failed);
	// The reply holds its own reference to the object, so the local one goes on success and
	// failure alike.
	mem_deref(failed);
	if (err)
		*data = (struct odict *)mem_deref(*data);
	return err;
}

// Stops the current ring before looking at the arguments, so even a request refused as "invalid"
// ends it.
int cmd_ring(const struct odict *args, struct odict **data,
	     const char **error)
{
	audiodev_play_stop(&ring_play);
	bool stop = false;
	if (odict_get_bool(args, "stop", &stop) && stop)
		return 0;
	const char *file = odict_get_str(args, "file");
	if (!str_isset(file)) {
		*error = "invalid";
		return EINVAL;
	}
	const struct config_audio *a = &conf_config()->audio;
	int err = play_file(&ring_play, svua_player(), file, -1, a->alert_mod,
			    a->alert_dev);
	// The retry passes an empty device name, so with an empty one configured it would only repeat
	// the first attempt; "default" in any letter case is treated alike.
	if (err && err != ENOENT && str_isset(a->alert_dev) &&
	    str_casecmp(a->alert_dev, "default")) {
		/* A call coming in rings somewhere: on the driver's default
		 * device when the chosen one can't be opened (pulled out),
		 * and the reply names the one that failed. */
		_warning("ring: %s/%s can't ring (%m): ringing on the default"
			 " device\n", a->alert_mod, a->alert_dev, err);
		err = play_file(&ring_play, svua_player(), file, -1,
				a->alert_mod, "");
		// Added only when the second attempt rings. If building it fails the ring still counts as
		// a success, just without "failed".
		if (!err)
			(void)ring_failed_add(data, a);
	}
	if (err)
		*error = "device_error";
	return err;
}

const struct svi_cmd cmd_table[] = {
	{"diag.mic_start", cmd_mic_start},
	{"diag.mic_stop", cmd_mic_stop},
	{"diag.tone", cmd_tone},
	{"audio.ring", cmd_ring},
};

} // namespace

int diagaudio_init(void)
{
	// Must exist, with its timer initialised, before the commands are registered: their handlers
	// use mt unchecked.
	mt = new (std::nothrow) meter;
	if (!mt)
		return ENOMEM;
	tmr_init(&mt->tmr);
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return 0;
}

void diagaudio_close(void)
{
	if (!mt)
		return;
	// The commands go first, so none can start the meter or a sound again during the teardown. The
	// meter stops before the delete because its frame and timer handlers read mt.
	svi_cmd_unregister(&cmd_reg);
	meter_stop();
	audiodev_play_stop(&tone_play);
	audiodev_play_stop(&ring_play);
	delete mt;
	mt = nullptr;
}
