// Recording a new greeting from the microphone: mono 16-bit capture of
// at most 120 s, its level told every 100 ms, conditioned into the draft
// when the user stops or the time is up. The source's callbacks run on
// its own thread and meet the core thread under one mutex.
#include "ausrc.h"
#include "conf.h"
#include "events.h"
#include "services/vmstore/condition.h"
#include "services/vmstore/vmstore.h"
#include "svua.h"

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

enum {
	CAPTURE_RATE = 48000,
	CAPTURE_MAX = 5760000,     /* samples: 120 s at 48000 Hz */
	REPORT_MS = 100,
	FRAME_MS = 20,
};

// src doubles as the recording flag: it is set by start() and null again after finish() or
// release(). The source's thread fills the guarded fields, and report() picks them up on the core
// thread.
struct {
	void *src;                 /* the audio source while recording */
	int16_t *buf;
	uint32_t rate;             /* what the source delivers */
	struct tmr report;
	std::mutex lock;           /* guards what follows */
	size_t count;
	int peak;
	bool ended;                /* the source ran out (a file source) */
	char error[64];
} rec;

void tell(const char *state, const char *key, int64_t value,
	  const char *error)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "voicemail.recording"))
		return;
	(void)odict_add_str(ev, "state", state);
	if (key)
		(void)odict_add_int(ev, key, value);
	if (error)
		(void)odict_add_str(ev, "error", error);
	core_event_send(ev);
}

void captured(struct auframe *af, void *arg)
{
	(void)arg;
	if (af->fmt != SAMPFMT_S16LE || !af->sampv)
		return;
	const int16_t *s = (const int16_t *)af->sampv;
	// Samples are interleaved, so stepping by the channel count keeps the first channel only. A
	// count of 0 is taken as 1, or the loop would not advance.
	const size_t ch = af->ch ? af->ch : 1;
	std::lock_guard<std::mutex> lk(rec.lock);
	for (size_t i = 0; i < af->sampc; i += ch) {
		// Once the buffer is full, further samples are dropped until report() sees the full count
		// and finishes.
		if (rec.count < CAPTURE_MAX)
			rec.buf[rec.count++] = s[i];
		rec.peak = std::max(rec.peak, std::abs((int)s[i]));
	}
}

// Only notes the outcome; the next report() acts on it, so the source is not released from inside
// its own callback.
void source_error(int err, const char *str, void *arg)
{
	(void)arg;
	std::lock_guard<std::mutex> lk(rec.lock);
	if (!err)
		rec.ended = true;
	else
		str_ncpy(rec.error, str_isset(str) ? str : "device_error",
			 sizeof(rec.error));
}

/* Stops the source, then drops the capture. */
void release(void)
{
	tmr_cancel(&rec.report);
	// The source goes before the buffer, because captured() writes into the buffer until the
	// source has stopped.
	rec.src = mem_deref(rec.src);
	rec.buf = (int16_t *)mem_deref(rec.buf);
	rec.count = 0;
	rec.peak = 0;
	rec.ended = false;
	rec.error[0] = '\0';
}

void finish(void)
{
	tmr_cancel(&rec.report);
	// With the source gone no callback runs, so the buffer and count can be read without the lock.
	rec.src = mem_deref(rec.src);
	int16_t *out = nullptr;
	size_t n = 0;
	const int err = greeting_condition(rec.buf, rec.count, rec.rate, &out,
					   &n);
	release();
	if (err) {
		tell("error", nullptr, 0, err == ENODATA ? "silence" : "failed");
		return;
	}
	vmgreeting_draft_replace(out, n);
	// 40000 samples at 8000 Hz are told as 5000 ms.
	tell("ready", "duration_ms", (int64_t)(n * 1000 / GREETING_RATE),
	     nullptr);
}

void report(void *arg)
{
	(void)arg;
	char error[sizeof(rec.error)];
	size_t count;
	int peak;
	bool ended;
	{
		// The copies let the work below run without the lock, and the error text outlives
		// release(), which clears rec.error. Resetting the peak makes each level cover only the
		// time since the last report.
		std::lock_guard<std::mutex> lk(rec.lock);
		str_ncpy(error, rec.error, sizeof(error));
		count = rec.count;
		peak = rec.peak;
		rec.peak = 0;
		ended = rec.ended;
	}
	if (error[0]) {
		release();
		tell("error", nullptr, 0, error);
		return;
	}
	if (ended || count >= CAPTURE_MAX) {
		finish();
		return;
	}
	// At 48000 Hz a count of 24000 gives 500 ms elapsed. A peak of 16384 gives level 0.5, and a
	// sample of -32768 gives 1.0.
	struct odict *ev = nullptr;
	if (!core_event_alloc(&ev, "voicemail.recording")) {
		(void)odict_add_str(ev, "state", "recording");
		(void)odict_add_int(ev, "elapsed_ms",
				    (int64_t)(count * 1000 / rec.rate));
		(void)odict_add_dbl(ev, "level", peak / 32768.0);
		core_event_send(ev);
	}
	// The timer fires once, so each report arms the next; the branches that end the recording
	// return before this.
	tmr_start(&rec.report, REPORT_MS, report, nullptr);
}

int start(const char **error)
{
	vmplay_stop(true);
	rec.buf = (int16_t *)mem_alloc(CAPTURE_MAX * sizeof(int16_t), nullptr);
	if (!rec.buf)
		return ENOMEM;
	struct ausrc_prm prm = {CAPTURE_RATE, 1, FRAME_MS, SAMPFMT_S16LE, 0};
	const struct config *cfg = conf_config();
	const int err = ausrc_alloc(&rec.src, svua_ausrcl(),
				    cfg ? cfg->audio.src_mod : nullptr, &prm,
				    cfg ? cfg->audio.src_dev : nullptr,
				    captured, source_error, nullptr);
	// A rate of 0 is refused because report() and its elapsed time divide by it.
	if (err || !prm.srate) {
		release();
		*error = "device_error";
		return err ? err : ENODEV;
	}
	rec.rate = prm.srate;
	tell("recording", nullptr, 0, nullptr);
	tmr_start(&rec.report, REPORT_MS, report, nullptr);
	return 0;
}

} // namespace

int vmgreeting_record(const struct odict *args, struct odict **data,
		      const char **error)
{
	(void)data;
	bool stop = false;
	(void)odict_get_bool(args, "stop", &stop);
	if (!stop) {
		if (rec.src) {
			*error = "busy";
			return EBUSY;
		}
		return start(error);
	}
	if (!rec.src) {
		*error = "not_recording";
		return EINVAL;
	}
	// Silence or a failed conditioning is told as an event, so the stop command returns 0 even
	// then.
	finish();
	return 0;
}

void vmgreeting_record_close(void)
{
	// An unfinished capture is dropped without an event, and the draft stays as it was.
	release();
}
