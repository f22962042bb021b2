// Play-back of a voicemail message or greeting: the whole WAV file is
// decoded into memory, played from any position on the call's playback
// device, and its position is told every 250 ms while it plays.
#include "conf.h"
#include "events.h"
#include "play.h"
#include "remau.h"
#include "services/vmstore/vmstore.h"
#include "svua.h"
#include "wavfile.h"

#include <cerrno>

namespace {

enum {
	PROGRESS_MS = 250,
	READ_BLOCK = 4096,
	FIRST_SIZE = 65536,
};

struct {
	char id[48];
	struct mbuf *audio;      /* 16-bit PCM, null when nothing loaded */
	uint32_t rate;
	uint8_t ch;
	uint64_t duration_ms;
	// Where the running player began, or the resting position when none runs.
	uint64_t base_ms;
	uint64_t started;        /* 0: no player runs */
	bool paused;
	struct play *play;
	struct tmr progress;
} st;

// Reckoned from the clock, not asked of the device: with base_ms 2000 and a player started 1500 ms
// ago it is 3500, held to the duration.
uint64_t position(void)
{
	uint64_t pos = st.base_ms;
	if (st.started)
		pos += tmr_jiffies() - st.started;
	return pos < st.duration_ms ? pos : st.duration_ms;
}

void tell(const char *state)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "voicemail.playback"))
		return;
	(void)odict_add_str(ev, "id", st.id);
	(void)odict_add_str(ev, "state", state);
	(void)odict_add_int(ev, "position_ms", (int64_t)position());
	(void)odict_add_int(ev, "duration_ms", (int64_t)st.duration_ms);
	core_event_send(ev);
}

/* Drops the running player without its finish handler. */
void drop_player(void)
{
	// Clearing started makes position fall back to base_ms, so a caller that wants to keep the
	// position must save it first.
	tmr_cancel(&st.progress);
	struct play *p = st.play;
	st.play = nullptr;
	st.started = 0;
	if (p) {
		play_set_finish_handler(p, nullptr, nullptr);
		mem_deref(p);
	}
}

void unload(void)
{
	st.audio = (struct mbuf *)mem_deref(st.audio);
	st.base_ms = 0;
	st.paused = false;
}

// Arms itself again each time, until drop_player or finished cancels it.
void progress(void *arg)
{
	(void)arg;
	tell("playing");
	tmr_start(&st.progress, PROGRESS_MS, progress, nullptr);
}

void finished(struct play *play, void *arg)
{
	(void)play;
	(void)arg;
	tmr_cancel(&st.progress);
	st.play = nullptr;
	st.started = 0;
	// With started at 0, "done" is told at the full duration. The event must precede unload, which
	// resets base_ms.
	st.base_ms = st.duration_ms;
	tell("done");
	unload();
}

/* Plays from p ms on; at or past the end the audio is done. */
int start_at(uint64_t p)
{
	drop_player();
	st.paused = false;
	st.base_ms = p;
	// Rounded to whole frames before the bytes are counted, so play never begins inside a sample:
	// 1500 ms at 8000 Hz mono is frame 12000, byte 24000.
	const size_t offset = (size_t)st.ch * (size_t)(p * st.rate / 1000) * 2;
	if (offset >= st.audio->end) {
		st.base_ms = st.duration_ms;
		tell("done");
		unload();
		return 0;
	}
	// The player gets a copy of the remainder, so st.audio stays whole for later seeks.
	struct mbuf *rest = mbuf_alloc(st.audio->end - offset);
	if (!rest)
		return ENOMEM;
	(void)mbuf_write_mem(rest, st.audio->buf + offset,
			     st.audio->end - offset);
	// Writing left the position at the end; reading has to begin at 0.
	rest->pos = 0;
	const struct config *cfg = conf_config();
	const int err = play_tone(&st.play, svua_player(), rest, st.rate,
				  st.ch, 1, cfg ? cfg->audio.play_mod : nullptr,
				  cfg ? cfg->audio.play_dev : nullptr);
	mem_deref(rest);
	if (err)
		return err;
	play_set_finish_handler(st.play, finished, nullptr);
	st.started = tmr_jiffies();
	tmr_start(&st.progress, PROGRESS_MS, progress, nullptr);
	tell("playing");
	return 0;
}

// On an error st.audio may be left partly filled; vmplay_load unloads it.
int read_file(const char *path)
{
	struct wavfile *af = nullptr;
	struct aufile_prm prm = {};
	int err = wavfile_open(&af, &prm, path);
	if (err)
		return err;
	// A rate or channel count of zero would later be a divisor in the duration.
	if (prm.fmt != AUFMT_S16LE || !prm.srate || !prm.channels) {
		mem_deref(af);
		return ENOTSUP;
	}
	st.audio = mbuf_alloc(FIRST_SIZE);
	if (!st.audio)
		err = ENOMEM;
	uint8_t block[READ_BLOCK];
	while (!err) {
		size_t n = sizeof(block);
		err = wavfile_read(af, block, &n);
		if (err || !n)
			break;
		err = mbuf_write_mem(st.audio, block, n);
	}
	mem_deref(af);
	if (err)
		return err;
	st.rate = prm.srate;
	st.ch = (uint8_t)prm.channels;
	const uint64_t frames = st.audio->end / ((size_t)st.ch * 2);
	st.duration_ms = frames * 1000 / st.rate;
	return 0;
}

} // namespace

void vmplay_stop(bool event)
{
	const bool had = st.audio || st.play;
	// Fixed before the player is dropped, so that "stopped" tells the place reached.
	st.base_ms = position();
	drop_player();
	if (had && event)
		tell("stopped");
	unload();
}

int vmplay_load(const char *path, const char *id, const char **error)
{
	// Comes before the new id is stored, so that "stopped" still carries the old one.
	vmplay_stop(true);
	str_ncpy(st.id, id, sizeof(st.id));
	st.duration_ms = 0;
	// error is set on success as well; it means something only when the result is not 0.
	int err = read_file(path);
	*error = "unsupported";
	if (!err) {
		err = start_at(0);
		*error = "device_error";
	}
	if (err) {
		drop_player();
		unload();
	}
	return err;
}

int vmplay_pause(void)
{
	if (!st.audio)
		return ENOENT;
	if (st.paused)
		return 0;
	st.base_ms = position();
	drop_player();
	st.paused = true;
	tell("paused");
	return 0;
}

int vmplay_resume(void)
{
	if (!st.audio)
		return ENOENT;
	// Resuming what already plays changes nothing and succeeds.
	return st.paused ? start_at(st.base_ms) : 0;
}

int vmplay_seek(int64_t position_ms)
{
	if (!st.audio)
		return ENOENT;
	uint64_t p = position_ms < 0 ? 0 : (uint64_t)position_ms;
	if (p > st.duration_ms)
		p = st.duration_ms;
	// While paused only the position moves, and "paused" is told again with it; otherwise a new
	// player starts there.
	if (st.paused) {
		st.base_ms = p;
		tell("paused");
		return 0;
	}
	return start_at(p);
}

// st.id outlives the audio, so the audio decides whether it still counts.
const char *vmplay_current(void)
{
	return st.audio ? st.id : "";
}

bool vmplay_loaded(void)
{
	return st.audio != nullptr;
}
