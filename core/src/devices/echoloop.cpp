// The "echoloop" audio driver: a source and a player joined by one ring, so
// that everything a call plays comes back into its microphone after a set
// delay and with a set gain, as from a loudspeaker next to the microphone.
// The source may mix in a speech file once; the player may record what it
// plays. 48 kHz mono 16-bit only.
//
// Positions in the ring are sample indexes on a common 48 kHz time line
// counted from the driver's start; each frame's index comes from the
// moment it is due, not from when its thread got to run. Positions before
// the start hold nothing and read as silence.
//
// A source takes a frame only once every running player has played the
// moments it covers: a player's thread that runs late (a loaded machine)
// delays the microphone, as it would delay a loudspeaker, instead of
// playing into moments the source has already heard, where nothing would
// ever hear it.
#include "corefeatures.h"

#include "auplay.h"
#include "ausrc.h"
#include "log.h"
#include "remau.h"
#include "svua.h"
#include "wavfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t LOOP_RATE = 48000;
constexpr uint32_t SAMPLES_PER_MS = LOOP_RATE / 1000;
constexpr int64_t RING_SAMPLES = 4 * LOOP_RATE;
constexpr uint32_t PTIME_DEFAULT = 20;
constexpr int64_t DELAY_MS_DEFAULT = 60;
constexpr double GAIN_DB_DEFAULT = -6.0;
constexpr unsigned MAX_SLEEP_US = 20000;
constexpr size_t FILE_CHUNK = 4096;

struct loop_play_st;

struct loop_ring {
	std::mutex lock;
	int16_t samples[RING_SAMPLES];   /* guarded by lock */
	std::vector<loop_play_st *> players;  /* running; guarded by lock */
	std::condition_variable played;  /* a player stored a frame */
	uint64_t epoch_us;
	int64_t delay;                   /* samples */
	double gain;
};

loop_ring ring;
struct ausrc *loop_src;
struct auplay *loop_play;

/* The ring index of the first sample of the frame due at deadline_ms. */
int64_t frame_base(uint64_t deadline_ms)
{
	const int64_t us = (int64_t)(deadline_ms * 1000 - ring.epoch_us);
	return us * LOOP_RATE / 1000000;
}

/* Ring slot of a time-line position; positions before the start have
 * none (nothing was played there). */
int16_t *ring_slot(int64_t pos)
{
	return pos < 0 ? nullptr : &ring.samples[pos % RING_SAMPLES];
}

bool format_ok(uint32_t srate, uint8_t ch, enum sample_fmt fmt)
{
	return srate == LOOP_RATE && ch == 1 && fmt == SAMPFMT_S16LE;
}

/* What both directions share: the frame clock and the thread. */
struct loop_dev {
	uint32_t ptime;
	size_t sampc;
	uint64_t deadline;               /* ms, of the next frame; the
					    thread's alone once it runs */
	std::atomic<bool> run;
	std::thread thr;
	std::vector<int16_t> frame;
};

/* The deadlines fall on packet-time boundaries of the common time line,
 * so every source and player of the loop runs in step; the first is the
 * next boundary from now. */
void dev_start(loop_dev *d, uint32_t ptime)
{
	d->ptime = ptime ? ptime : PTIME_DEFAULT;
	d->sampc = (size_t)d->ptime * SAMPLES_PER_MS;
	d->frame.assign(d->sampc, 0);
	const uint64_t epoch_ms = ring.epoch_us / 1000;
	const uint64_t since = mono_ms() - epoch_ms;
	d->deadline = epoch_ms + (since + d->ptime - 1) / d->ptime * d->ptime;
	d->run = true;
}

void dev_stop(loop_dev *d)
{
	d->run = false;
	if (d->thr.joinable())
		d->thr.join();
}

/* Calls frame_h(deadline) once per packet time from the due moment on. */
template <class F> void dev_run(loop_dev *d, F frame_h)
{
	while (d->run) {
		const uint64_t now = mono_ms();
		if (now < d->deadline) {
			sys_usleep((unsigned)std::min<uint64_t>(
				(d->deadline - now) * 1000, MAX_SLEEP_US));
			continue;
		}
		frame_h(d->deadline);
		d->deadline += d->ptime;
	}
}

/* Starts the thread of a device that dev_start set up, which calls
 * frame_h per frame; ENOMEM when no thread could be made. */
template <class F>
int dev_thread_start(loop_dev *d, const char *name, F frame_h)
{
	try {
		d->thr = std::thread([d, frame_h] { dev_run(d, frame_h); });
		pthread_setname_np(d->thr.native_handle(), name);
	}
	catch (...) {
		d->run = false;
		return ENOMEM;
	}
	return 0;
}

/* ---- players' progress ---- */

struct loop_play_st {
	loop_dev dev;
	auplay_write_h *wh;
	void *arg;
	struct aufile *rec;
	int64_t played_to;               /* ring position; guarded by ring.lock */
};

/* Whether every running player has stored the positions before end; the
 * caller holds the ring's lock. */
bool played_up_to(int64_t end)
{
	return std::all_of(ring.players.begin(), ring.players.end(),
			   [end](const loop_play_st *p) {
				   return p->played_to >= end;
			   });
}

/* ---- source ---- */

struct loop_src_st {
	loop_dev dev;
	ausrc_read_h *rh;
	void *arg;
	std::vector<int16_t> speech;
	size_t speech_pos;
};

void src_frame(loop_src_st *st, uint64_t deadline)
{
	const int64_t n = (int64_t)st->dev.sampc;
	const int64_t base = frame_base(deadline);
	int16_t *out = st->dev.frame.data();
	{
		std::unique_lock<std::mutex> lk(ring.lock);
		while (!played_up_to(base - ring.delay)) {
			if (!st->dev.run)
				return;
			ring.played.wait_for(lk, std::chrono::microseconds(
						     MAX_SLEEP_US));
		}
		for (int64_t j = 0; j < n; j++) {
			int16_t *slot = ring_slot(base + j - n - ring.delay);
			double v = 0;
			if (slot) {
				v = ring.gain * *slot;
				*slot = 0;
			}
			if (st->speech_pos < st->speech.size())
				v += st->speech[st->speech_pos++];
			out[j] = (int16_t)std::clamp(v, -32768.0, 32767.0);
		}
	}

	struct auframe af;
	auframe_init(&af, SAMPFMT_S16LE, out, st->dev.sampc, LOOP_RATE, 1);
	af.timestamp = deadline * 1000;
	st->rh(&af, st->arg);
}

void src_destructor(void *arg)
{
	loop_src_st *st = (loop_src_st *)arg;
	dev_stop(&st->dev);
	mem_destruct(st);
}

/* Reads a speech file to mix in; a file that can't be opened as a WAV
 * file is no speech, a WAV file in another format is refused. */
int speech_load(std::vector<int16_t> &out, const char *path)
{
	struct wavfile *file = nullptr;
	struct aufile_prm prm = {};
	int err = wavfile_open(&file, &prm, path);
	if (err && err != ENOSYS)
		return 0;

	if (err || prm.srate != LOOP_RATE || prm.channels != 1 ||
	    prm.fmt != AUFMT_S16LE) {
		_warning("echoloop: %s is not 48 kHz mono S16\n", path);
		err = EINVAL;
	}
	uint8_t buf[FILE_CHUNK];
	while (!err) {
		size_t sz = sizeof(buf);
		err = wavfile_read(file, buf, &sz);
		if (err || !sz)
			break;
		for (size_t i = 0; i + 1 < sz; i += 2)
			out.push_back((int16_t)(buf[i] | buf[i + 1] << 8));
	}
	mem_deref(file);
	return err;
}

int src_alloc(void **stp, const struct ausrc *as, struct ausrc_prm *prm,
	      const char *device, ausrc_read_h *rh, ausrc_error_h *errh,
	      void *arg)
{
	(void)as;
	(void)errh;
	if (!stp || !prm || !rh)
		return EINVAL;
	if (!format_ok(prm->srate, prm->ch, prm->fmt))
		return ENOTSUP;

	loop_src_st *st = mem_new<loop_src_st>(src_destructor);
	if (!st)
		return ENOMEM;
	st->rh = rh;
	st->arg = arg;
	int err = str_isset(device) ? speech_load(st->speech, device) : 0;
	if (err)
		goto out;

	dev_start(&st->dev, prm->ptime);
	err = dev_thread_start(&st->dev, "echoloop src",
			       [st](uint64_t t) { src_frame(st, t); });
 out:
	if (err)
		mem_deref(st);
	else
		*stp = st;
	return err;
}

/* ---- player ---- */

void play_frame(loop_play_st *st, uint64_t deadline)
{
	int16_t *in = st->dev.frame.data();
	struct auframe af;
	auframe_init(&af, SAMPFMT_S16LE, in, st->dev.sampc, LOOP_RATE, 1);
	af.timestamp = deadline * 1000;
	st->wh(&af, st->arg);

	if (st->rec)
		(void)aufile_write(st->rec, (const uint8_t *)in,
				   st->dev.sampc * 2);

	const int64_t base = frame_base(deadline);
	{
		std::lock_guard<std::mutex> lk(ring.lock);
		for (size_t k = 0; k < st->dev.sampc; k++)
			*ring_slot(base + (int64_t)k) = in[k];
		st->played_to = base + (int64_t)st->dev.sampc;
	}
	ring.played.notify_all();
}

/* The sources wait for the player from its first frame's position on;
 * ENOMEM when it can't be listed. */
int play_enter(loop_play_st *st)
{
	std::lock_guard<std::mutex> lk(ring.lock);
	st->played_to = frame_base(st->dev.deadline);
	try {
		ring.players.push_back(st);
	}
	catch (...) {
		return ENOMEM;
	}
	return 0;
}

void play_leave(loop_play_st *st)
{
	{
		std::lock_guard<std::mutex> lk(ring.lock);
		auto &v = ring.players;
		v.erase(std::remove(v.begin(), v.end(), st), v.end());
	}
	ring.played.notify_all();
}

void play_destructor(void *arg)
{
	loop_play_st *st = (loop_play_st *)arg;
	dev_stop(&st->dev);
	play_leave(st);
	mem_deref(st->rec);
	mem_destruct(st);
}

int play_alloc(void **stp, const struct auplay *ap, struct auplay_prm *prm,
	       const char *device, auplay_write_h *wh, void *arg)
{
	(void)ap;
	if (!stp || !prm || !wh)
		return EINVAL;
	if (!format_ok(prm->srate, prm->ch, prm->fmt))
		return ENOTSUP;

	loop_play_st *st = mem_new<loop_play_st>(play_destructor);
	if (!st)
		return ENOMEM;
	st->wh = wh;
	st->arg = arg;
	int err = 0;
	if (str_isset(device)) {
		struct aufile_prm fprm = {LOOP_RATE, 1, AUFMT_S16LE};
		err = aufile_open(&st->rec, &fprm, device, AUFILE_WRITE);
		if (err)
			goto out;
	}

	dev_start(&st->dev, prm->ptime);
	err = play_enter(st);
	if (!err)
		err = dev_thread_start(&st->dev, "echoloop play",
				       [st](uint64_t t) { play_frame(st, t); });
 out:
	if (err)
		mem_deref(st);
	else
		*stp = st;
	return err;
}

/* The environment's delay in ms and gain in dB, or the defaults. */
void settings_read(void)
{
	int64_t delay_ms = DELAY_MS_DEFAULT;
	const char *d = getenv("SVILO_ECHOLOOP_DELAY_MS");
	char *end = nullptr;
	if (str_isset(d)) {
		const long long v = strtoll(d, &end, 10);
		if (*end == '\0' && v >= 0 && v < 3000)
			delay_ms = v;
	}

	double gain_db = GAIN_DB_DEFAULT;
	const char *g = getenv("SVILO_ECHOLOOP_GAIN_DB");
	if (str_isset(g)) {
		const double v = strtod(g, &end);
		if (*end == '\0' && std::isfinite(v))
			gain_db = v;
	}

	ring.delay = delay_ms * SAMPLES_PER_MS;
	ring.gain = std::pow(10.0, gain_db / 20.0);
}

} // namespace

int echoloop_init(void)
{
	settings_read();
	{
		std::lock_guard<std::mutex> lk(ring.lock);
		std::fill(std::begin(ring.samples), std::end(ring.samples), 0);
		ring.epoch_us = mono_ms() * 1000;
	}

	int err = ausrc_register(&loop_src, svua_ausrcl(), "echoloop",
				 src_alloc);
	err |= auplay_register(&loop_play, svua_auplayl(), "echoloop",
			       play_alloc);
	return err;
}

void echoloop_close(void)
{
	loop_src = (struct ausrc *)mem_deref(loop_src);
	loop_play = (struct auplay *)mem_deref(loop_play);
}
