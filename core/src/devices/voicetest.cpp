// The voice test: listens for the user to speak, records the phrase with
// a short lead-in and plays it back. The source's thread appends samples
// and measures 20 ms blocks under the mutex; a 50 ms timer on the core
// thread examines the new blocks and moves the test along.
#include "devices/audiodev.h"
#include "devices/audiosetup.h"

#include "ausrc.h"
#include "cmd.h"
#include "conf.h"
#include "corefeatures.h"
#include "events.h"
#include "play.h"
#include "svua.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t DEFAULT_RATE = 48000;
// Has to outlast the longest test: about 3 s of listening plus 8 s of speech stay below 16 s.
constexpr uint32_t RECORD_S = 16;
constexpr size_t BLOCKS_MAX = 1000;
constexpr uint32_t TICK_MS = 50;
constexpr uint32_t PTIME_DEFAULT = 20;
constexpr size_t SPEECH_WINDOW = 25;       /* blocks: 0.5 s */
constexpr size_t LEAD_IN = 34;             /* blocks: 0.7 s */
// The limits from here to MAX_SILENT_BLOCKS are compared with ">", so it takes one block more: 35
// quiet blocks (0.7 s) end a phrase of at least 50 blocks (1 s).
constexpr size_t QUIET_END = 34;
constexpr size_t MIN_BLOCKS = 49;
constexpr size_t MAX_SPEECH_BLOCKS = 399;  /* 8 s */
constexpr size_t MAX_SILENT_BLOCKS = 199;  /* 4 s */
constexpr uint64_t LISTEN_MS = 3000;
constexpr size_t PEAK_BINS = 120;
constexpr size_t ERROR_MAX = 63;
constexpr double SPEECH_DB = -55.0;

enum phase {
	PHASE_IDLE,
	PHASE_LISTENING,
	PHASE_RECORDING,
	PHASE_PLAYING,
	PHASE_DONE,
};

// Indexed by enum phase, so both must keep the same order.
const char *const phase_names[] = {
	"idle", "listening", "recording", "playing", "done",
};

struct block {
	// Index into rec of the block's first sample.
	size_t start;
	double level_db;
	int peak;
};

struct voice_test {
	enum phase phase = PHASE_IDLE;
	void *src = nullptr;
	std::mutex lock;
	/* Guarded by lock: what the source's thread writes. */
	std::vector<int16_t> rec;
	uint32_t rate = 0;
	// Samples stored in rec. analysed <= written <= rec.size() holds, and the samples between the
	// first two are still short of a full block.
	size_t written = 0;
	size_t analysed = 0;
	std::vector<block> blocks;
	std::string error;
	/* Core thread only. */
	std::string out_driver;
	std::string out_device;
	uint64_t start_ms = 0;
	// Blocks already seen by tick; each is examined once.
	size_t examined = 0;
	size_t voice_start = 0;
	double floor_db = 0;
	size_t quiet = 0;
	bool heard = false;
	std::vector<int16_t> replay;
	uint32_t replay_rate = 0;
	double peaks[PEAK_BINS] = {};
	uint64_t duration_ms = 0;
	struct play *play = nullptr;
	struct tmr tmr;
};

voice_test *vt;
struct svi_cmd_reg cmd_reg;

void frame_h(struct auframe *af, void *arg)
{
	if (af->fmt != SAMPFMT_S16LE || !af->sampv)
		return;
	const size_t ch = af->ch ? af->ch : 1;
	const int16_t *s = (const int16_t *)af->sampv;
	std::lock_guard<std::mutex> lk(vt->lock);
	// The first frame of a test fixes the rate and reserves the whole buffer, so an empty rec is
	// the mark of a new recording. At 48000 Hz that is 768000 samples; later samples that don't
	// fit are dropped.
	if (vt->rec.empty()) {
		vt->rate = af->srate ? af->srate : DEFAULT_RATE;
		vt->rec.resize((size_t)vt->rate * RECORD_S);
	}
	for (size_t i = 0; i < af->sampc / ch && vt->written < vt->rec.size();
	     i++)
		vt->rec[vt->written++] = s[i * ch];

	// Frames need not match blocks: with 10 ms frames every second one completes a block, and a
	// remainder waits for the next frame.
	const size_t len = block_len(vt->rate);
	while (vt->written - vt->analysed >= len &&
	       vt->blocks.size() < BLOCKS_MAX) {
		struct block_level bl;
		block_measure(&bl, &vt->rec[vt->analysed], len, 1);
		vt->blocks.push_back({vt->analysed, bl.level_db, bl.peak});
		vt->analysed += len;
	}
}

void error_h(int err, const char *str, void *arg)
{
	if (!err)
		return;
	// Only noted here, as this may run off the core thread; the next tick reports it and ends the
	// test.
	std::lock_guard<std::mutex> lk(vt->lock);
	vt->error = str_isset(str) ? std::string(str).substr(0, ERROR_MAX)
				   : "device_error";
}

// Call without holding the lock: frame_h takes it, so releasing a source that waits for its thread
// would deadlock.
void capture_stop(void)
{
	tmr_cancel(&vt->tmr);
	vt->src = mem_deref(vt->src);
}

void recording_free(void)
{
	std::lock_guard<std::mutex> lk(vt->lock);
	// The swap gives the memory back, which clear() would not, and leaves rec empty for the next
	// test's first frame.
	std::vector<int16_t>().swap(vt->rec);
	vt->blocks.clear();
	vt->written = vt->analysed = 0;
	vt->rate = 0;
	vt->error.clear();
}

void send(struct odict *ev)
{
	if (ev)
		core_event_send(ev);
}

struct odict *event_phase(const char *phase)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "audio.voice_test"))
		return nullptr;
	if (odict_add_str(ev, "phase", phase))
		ev = (struct odict *)mem_deref(ev);
	return ev;
}

void fail(const char *error)
{
	capture_stop();
	vt->phase = PHASE_IDLE;
	struct odict *ev = event_phase("error");
	if (ev && odict_add_str(ev, "error", error))
		ev = (struct odict *)mem_deref(ev);
	send(ev);
}

// Adds the values as an array whose entries are keyed "0", "1" and so on. The dictionary holds its
// own reference, so the local one is dropped on success and failure alike.
int numbers_add(struct odict *o, const char *key, const double *v, size_t n)
{
	struct odict *arr = nullptr;
	int err = odict_alloc(&arr, 16);
	for (size_t i = 0; i < n && !err; i++) {
		char k[16];
		re_snprintf(k, sizeof(k), "%zu", i);
		err = odict_add_dbl(arr, k, v[i]);
	}
	if (!err)
		err = odict_add_arr(o, key, arr);
	mem_deref(arr);
	return err;
}

void replay_done(struct play *play, void *arg)
{
	// The player is ending by itself, so a later stop must not find it here.
	vt->play = nullptr;
	vt->phase = PHASE_DONE;
	send(event_phase("done"));
}

int replay_start(void)
{
	audiodev_play_stop(&vt->play);
	struct mbuf *mb = mbuf_alloc(vt->replay.size() * 2);
	if (!mb)
		return ENOMEM;
	for (int16_t v : vt->replay)
		(void)mbuf_write_u16(mb, (uint16_t)v);
	// Writing moved the position to the end; playback reads from it.
	mb->pos = 0;
	int err = play_tone(&vt->play, svua_player(), mb, vt->replay_rate, 1, 0,
			    vt->out_driver.c_str(), vt->out_device.c_str());
	mem_deref(mb);
	if (err)
		return err;
	play_set_finish_handler(vt->play, replay_done, nullptr);

	vt->phase = PHASE_PLAYING;
	struct odict *ev = event_phase("playing");
	err = ev ? numbers_add(ev, "peaks", vt->peaks, PEAK_BINS) : ENOMEM;
	if (!err) {
		err = odict_add_int(ev, "duration_ms", (int64_t)vt->duration_ms);
		err |= odict_add_bool(ev, "heard", vt->heard);
	}
	// Playback already runs, so an event that can't be built is dropped and the call still
	// succeeds.
	if (err)
		mem_deref(ev);
	else
		send(ev);
	return 0;
}

/* Copies the recording from the voice start to the end block. */
void recording_take(size_t end)
{
	std::lock_guard<std::mutex> lk(vt->lock);
	// The source may have added blocks since tick took its copy, so the indexes are checked
	// against the current list. One past its end means the end of the written samples, and block
	// end itself is left out.
	const size_t from = vt->voice_start < vt->blocks.size()
		? vt->blocks[vt->voice_start].start : vt->written;
	const size_t to = end < vt->blocks.size() ? vt->blocks[end].start
						   : vt->written;
	vt->replay.assign(vt->rec.begin() + from,
			  vt->rec.begin() + std::max(from, to));
	vt->replay_rate = vt->rate;

	const size_t n = vt->replay.size();
	for (size_t b = 0; b < PEAK_BINS; b++) {
		int peak = 0;
		// Integer bounds spread all n samples without gaps: 96000 samples give 800 per bin. Below
		// 120 samples some bins stay empty, with peak 0.
		for (size_t i = b * n / PEAK_BINS; i < (b + 1) * n / PEAK_BINS;
		     i++) {
			const int v = vt->replay[i];
			peak = std::max(peak, v < 0 ? std::min(-v, 32767) : v);
		}
		vt->peaks[b] = diag_round(peak / 32768.0, 100);
	}
}

void finish(size_t end)
{
	recording_take(end);
	capture_stop();
	// Also guards the division below: the rate is 0 only when no frame came, and then the replay
	// is empty.
	if (vt->replay.empty()) {
		fail("no_audio");
		return;
	}
	vt->duration_ms = (uint64_t)vt->replay.size() * 1000 / vt->replay_rate;
	if (replay_start())
		fail("device_error");
}

/* Examines block i; true when the recording should stop there. */
bool block_examine(const std::vector<block> &blocks, size_t i)
{
	// The quietest block so far, listening included, stands for the room's noise.
	vt->floor_db = std::min(vt->floor_db, blocks[i].level_db);
	if (vt->phase == PHASE_LISTENING) {
		if (i + 1 < SPEECH_WINDOW)
			return false;
		double levels[SPEECH_WINDOW];
		for (size_t k = 0; k < SPEECH_WINDOW; k++)
			levels[k] = blocks[i + 1 - SPEECH_WINDOW + k].level_db;
		if (!levels_speech(levels, SPEECH_WINDOW))
			return false;
		// Goes back to catch the start of the phrase: speech found at block 40 starts the
		// recording at block 6. Near the beginning it is clamped to 0, since the subtraction is
		// unsigned.
		vt->voice_start = i > LEAD_IN ? i - LEAD_IN : 0;
		vt->phase = PHASE_RECORDING;
		vt->heard = true;
		vt->quiet = 0;
		return false;
	}
	if (vt->phase != PHASE_RECORDING || i < vt->voice_start)
		return false;

	const size_t recorded = i - vt->voice_start + 1;
	if (!vt->heard)
		return recorded > MAX_SILENT_BLOCKS;
	// Loud means 10 dB above the floor, but never less than -55 dB: a floor of -70 gives -55, a
	// floor of -40 gives -30. One loud block restarts the quiet count.
	if (blocks[i].level_db > std::max(vt->floor_db + 10, SPEECH_DB))
		vt->quiet = 0;
	else
		vt->quiet++;
	return (vt->quiet > QUIET_END && recorded > MIN_BLOCKS) ||
	       recorded > MAX_SPEECH_BLOCKS;
}

void tick(void *arg)
{
	std::vector<block> blocks;
	std::string error;
	{
		// Works on a copy, so that examining and sending events don't hold up the source's thread.
		std::lock_guard<std::mutex> lk(vt->lock);
		blocks = vt->blocks;
		error = vt->error;
	}
	if (!error.empty()) {
		fail(error.c_str());
		return;
	}

	std::vector<double> levels;
	bool stop = false;
	size_t end = blocks.size();
	for (; vt->examined < blocks.size() && !stop; vt->examined++) {
		levels.push_back(diag_round(
			blocks[vt->examined].peak / 32768.0, 100));
		stop = block_examine(blocks, vt->examined);
		if (stop)
			end = vt->examined;
	}
	// No speech within 3 s: records anyway from the next block on, and with heard false
	// block_examine stops it after 4 s.
	if (vt->phase == PHASE_LISTENING &&
	    mono_ms() - vt->start_ms >= LISTEN_MS) {
		vt->phase = PHASE_RECORDING;
		vt->heard = false;
		vt->voice_start = blocks.size();
	}

	struct odict *ev = event_phase(phase_names[vt->phase]);
	int err = ev ? numbers_add(ev, "levels", levels.data(), levels.size())
		     : ENOMEM;
	if (!err && vt->phase == PHASE_RECORDING)
		err = odict_add_bool(ev, "heard", vt->heard);
	if (err)
		mem_deref(ev);
	else
		send(ev);

	// The timer fires once, so each tick arms the next one. finish also runs when the block list
	// is nearly full.
	if (!stop && blocks.size() < BLOCKS_MAX - 1)
		tmr_start(&vt->tmr, TICK_MS, tick, nullptr);
	else
		finish(end);
}

void reset(void)
{
	// The source goes first; a late frame would otherwise fill the buffers again after they are
	// freed.
	capture_stop();
	audiodev_play_stop(&vt->play);
	recording_free();
	vt->replay.clear();
	vt->examined = vt->voice_start = vt->quiet = 0;
	vt->floor_db = 0;
	vt->heard = false;
	vt->duration_ms = 0;
	vt->phase = PHASE_IDLE;
}

// The result is borrowed from args or is dflt itself. With empty_counts an empty string is passed
// on as a value, as for device names; otherwise it counts as missing.
const char *arg_or(const struct odict *args, const char *key,
		   const char *dflt, bool empty_counts)
{
	const char *v = odict_get_str(args, key);
	if (!v || (!empty_counts && !*v))
		return dflt;
	return v;
}

int cmd_voice_test(const struct odict *args, struct odict **data,
		   const char **error)
{
	reset();
	const struct config_audio *a = &conf_config()->audio;
	vt->out_driver = arg_or(args, "player_driver", a->play_mod, false);
	vt->out_device = arg_or(args, "player", a->play_dev, true);
	uint32_t ptime = 0;
	if (!odict_get_u32(args, "ptime", &ptime) || ptime < 1 || ptime > 100)
		ptime = PTIME_DEFAULT;

	vt->phase = PHASE_LISTENING;
	// Taken before the device opens, so a slow opening uses up part of the 3 s.
	vt->start_ms = mono_ms();
	struct ausrc_prm prm = {DEFAULT_RATE, 1, ptime, SAMPFMT_S16LE, 0};
	const int err = ausrc_alloc(&vt->src, svua_ausrcl(),
				    arg_or(args, "driver", a->src_mod, false),
				    &prm, arg_or(args, "device", a->src_dev,
						 true),
				    frame_h, error_h, nullptr);
	if (err) {
		vt->phase = PHASE_IDLE;
		*error = "device_error";
		return err;
	}
	send(event_phase("listening"));
	tmr_start(&vt->tmr, TICK_MS, tick, nullptr);
	return 0;
}

int cmd_voice_replay(const struct odict *args, struct odict **data,
		     const char **error)
{
	// Allowed while playing too: replay_start then stops the running playback and begins again.
	if (vt->replay.empty() || vt->phase == PHASE_LISTENING ||
	    vt->phase == PHASE_RECORDING) {
		*error = "no_recording";
		return ENOENT;
	}
	const int err = replay_start();
	if (err)
		*error = "device_error";
	return err;
}

int cmd_voice_stop(const struct odict *args, struct odict **data,
		   const char **error)
{
	capture_stop();
	// Frees the raw recording but not the replay, so a finished phrase can still be replayed after
	// a stop.
	recording_free();
	audiodev_play_stop(&vt->play);
	vt->phase = PHASE_IDLE;
	return 0;
}

const struct svi_cmd cmd_table[] = {
	{"audio.voice_test", cmd_voice_test},
	{"audio.voice_replay", cmd_voice_replay},
	{"audio.voice_stop", cmd_voice_stop},
};

} // namespace

int voicetest_init(void)
{
	vt = new (std::nothrow) voice_test;
	if (!vt)
		return ENOMEM;
	tmr_init(&vt->tmr);
	svi_cmd_register(&cmd_reg, cmd_table, ARRAY_SIZE(cmd_table));
	return 0;
}

void voicetest_close(void)
{
	if (!vt)
		return;
	// Commands go first and then the timer and source, as all of them use vt, which is deleted
	// last.
	svi_cmd_unregister(&cmd_reg);
	capture_stop();
	audiodev_play_stop(&vt->play);
	delete vt;
	vt = nullptr;
}
