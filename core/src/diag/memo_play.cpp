// Playing a memo clip back, once, on the call playback device: one
// playback for all memos, reported as "memo.playback".
#include "memo.h"

#include "conf.h"
#include "events.h"
#include "memo_ogg.h"
#include "play.h"
#include "svua.h"

namespace {

// Plays one memo clip at a time and reports its progress as events. memo_play decodes the clip,
// stops the current playback, starts the new one and then records its id; play_finished or
// memo_play_stop later clears the id and reports the end. The player and the id are shared state,
// and an empty id means that no end is left to report.
struct {
	struct play *play;
	std::string playing;
} p;

void emit_playback(const std::string &clip, const char *state)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "memo.playback"))
		return;
	if (odict_add_str(ev, "clip", clip.c_str()) ||
	    odict_add_str(ev, "state", state))
		mem_deref(ev);
	else
		core_event_send(ev);
}

void play_finished(struct play *play, void *arg)
{
	(void)play;
	(void)arg;
	// Copied and cleared before the event goes out, so memo_playing already gives an empty id to
	// whoever handles it.
	const std::string clip = p.playing;
	p.playing.clear();
	if (!clip.empty())
		emit_playback(clip, "done");
}

} // namespace

const std::string &memo_playing(void)
{
	return p.playing;
}

void memo_play_stop(void)
{
	if (p.play) {
		// With the handler removed first, releasing the player can't report the clip as done as
		// well as stopped.
		play_set_finish_handler(p.play, nullptr, nullptr);
		p.play = (struct play *)mem_deref(p.play);
	}
	const std::string clip = p.playing;
	p.playing.clear();
	if (!clip.empty())
		emit_playback(clip, "stopped");
}

int memo_play(const char *id, enum memo_voices voices, uint32_t *ms,
	      const char **error)
{
	char path[1024];
	if (memo_clip_file(id, path, sizeof(path))) {
		*error = "not_found";
		return ENOENT;
	}
	std::vector<int16_t> pcm;
	int err = memo_ogg_read(path, voices, pcm);
	// The extra byte keeps the size above zero for a clip without samples.
	struct mbuf *mb = err ? nullptr
		: mbuf_alloc(pcm.size() * sizeof(int16_t) + 1);
	if (!err && !mb)
		err = ENOMEM;
	if (err) {
		*error = "bad_file";
		return err;
	}
	(void)mbuf_write_mem(mb, (const uint8_t *)pcm.data(),
			     pcm.size() * sizeof(int16_t));
	// Writing moved the position to the end; playback has to read from the start.
	mb->pos = 0;

	// Only now that the new clip has decoded: a missing or bad file leaves the current playback
	// running.
	memo_play_stop();
	const struct config *cfg = conf_config();
	err = play_tone(&p.play, svua_player(), mb, MEMO_RATE, 1, 0,
			cfg ? cfg->audio.play_mod : nullptr,
			cfg ? cfg->audio.play_dev : nullptr);
	mem_deref(mb);
	if (err) {
		*error = "device_error";
		return err;
	}
	play_set_finish_handler(p.play, play_finished, nullptr);
	p.playing = id;
	emit_playback(p.playing, "playing");
	*ms = (uint32_t)(pcm.size() * 1000 / MEMO_RATE);
	return 0;
}
