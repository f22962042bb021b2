// Tone and file playback: every playback holds its whole sound in memory
// and feeds its player instance from it; a 40 ms timer on the core thread
// releases it once its last repetition has played.
#include "play.h"
#include "auplay.h"
#include "conf.h"
#include "log.h"
#include "remau.h"
#include "svua.h"
#include "wavfile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

// Plays sounds from memory: play_file decodes a WAV file into a buffer and hands it to play_tone,
// which starts a player that pulls its frames through write_handler. The read position, the repeat
// count and the pause state move on as frames are pulled, under the playback's lock. write_handler
// only raises the ended flag; tmr_handler polls it and has the playback released on the core
// thread, where the destructor stops the player before it frees what the player reads.
enum {
	PLAY_PTIME = 40,          /* ms per player frame and timer period */
	FOLDER_MAX = 1024,
	READ_BLOCK = 4096,
	LOAD_START = 1024,
};

struct player {
	struct list playl;
	char folder[FOLDER_MAX];
};

struct play {
	struct le le;
	// The caller's handle, or NULL. It has to stay valid as long as the playback, because the
	// destructor writes NULL through it.
	struct play **playp;
	std::mutex lock;
	struct mbuf *mb;
	size_t start;             /* where the sound starts in mb */
	void *auplay_st;
	struct tmr tmr;
	// Plays still to go, counted down by write_handler; a negative count is left alone and so
	// loops.
	int repeat;
	uint64_t pause;           /* ms */
	uint64_t pause_end;       /* ms; 0: none */
	bool pausing;
	bool ended;
	play_finish_h *fh;
	void *arg;
};

namespace {

void play_destructor(void *arg)
{
	struct play *play = (struct play *)arg;

	list_unlink(&play->le);
	tmr_cancel(&play->tmr);
	{
		/* A frame the driver asks for before it stops is silence. */
		std::lock_guard<std::mutex> lk(play->lock);
		play->ended = true;
	}
	// Done without the lock, which write_handler takes: a stop that waits for a running callback
	// would hang otherwise. The buffer goes after the player because the callback reads from it.
	mem_deref(play->auplay_st);
	mem_deref(play->mb);
	if (play->playp)
		*play->playp = nullptr;
	// The handle is cleared by now, so the finish handler can start a new playback with it. The
	// pointer it receives is about to be freed and must not be kept.
	if (play->fh)
		play->fh(play, play->arg);
	mem_destruct(play);
}

void player_destructor(void *arg)
{
	struct player *player = (struct player *)arg;
	list_flush(&player->playl);
}

/* Copies what is left of the sound into the frame; bytes copied. */
size_t sound_copy(struct play *play, uint8_t *dst, size_t n)
{
	const size_t k = std::min(n, mbuf_get_left(play->mb));
	memcpy(dst, mbuf_buf(play->mb), k);
	play->mb->pos += k;
	return k;
}

// Fills one frame. At 8000 Hz mono a frame is 320 samples or 640 bytes, so a sound of 1000 bytes
// gives one full frame, then 360 bytes and 280 of silence. A sound that ends exactly with a frame
// is found to be over only in the next one, which stays silent.
void write_handler(struct auframe *af, void *arg)
{
	struct play *play = (struct play *)arg;
	uint8_t *p = (uint8_t *)af->sampv;
	const size_t n = auframe_size(af);
	size_t pos = 0;

	std::lock_guard<std::mutex> lk(play->lock);
	while (!play->ended && pos < n) {
		pos += sound_copy(play, p + pos, n - pos);
		if (pos == n)
			break;

		// Frames stay silent until the pause is over; then the sound is rewound and starts within
		// this same frame.
		if (play->pausing) {
			if (media_ms() < play->pause_end)
				break;
			play->pausing = false;
			play->mb->pos = play->start;
			continue;
		}

		/* The end of one play: the rest of this frame is silence. */
		if (play->repeat > 0 && --play->repeat == 0) {
			play->ended = true;
			break;
		}
		play->pausing = true;
		// With a pause of 0 the rest of this frame is still silent, and the next frame starts the
		// sound again.
		play->pause_end = media_ms() + play->pause;
		break;
	}
	// Every way out of the loop ends here. After the end pos is still 0, so the whole frame is
	// zeroed.
	memset(p + pos, 0, n - pos);
}

void complete_handler(void *arg)
{
	struct play *play = (struct play *)arg;
	_debug("play: player complete.\n");
	mem_deref(play);
}

void tmr_handler(void *arg)
{
	struct play *play = (struct play *)arg;
	bool ended;
	{
		std::lock_guard<std::mutex> lk(play->lock);
		ended = play->ended;
	}
	if (ended)
		tmr_start(&play->tmr, 1, complete_handler, play);
	else
		tmr_start(&play->tmr, PLAY_PTIME, tmr_handler, play);
}

/* The file name as it is, or under the sound folder. */
bool path_absolute(const struct pl *name)
{
	if (!name->l)
		return false;
	if (name->p[0] == '/' || name->p[0] == '\\')
		return true;
	// A drive letter, as in "C:".
	if (name->l >= 2 && isalpha((unsigned char)name->p[0]) &&
	    name->p[1] == ':')
		return true;
	for (const char *scheme : {"https://", "http://", "file://"})
		if (memmem(name->p, name->l, scheme, strlen(scheme)))
			return true;
	return false;
}

/* The name and the options of "name,repeat,pause". */
void options_parse(const char *filename, struct pl *name, int *repeat,
		   uint64_t *pause)
{
	struct pl rep = PL_INIT, pse = PL_INIT;
	const size_t len = strlen(filename);

	// re_regex returns 0 on a match, so the two-field pattern is tried only when the three-field
	// one fails, and the whole text becomes the name when both do.
	if (re_regex(filename, len, "[^,]+,[ ]*[^,]+,[ ]*[^,]+", name, nullptr,
		     &rep, nullptr, &pse) &&
	    re_regex(filename, len, "[^,]+,[ ]*[^,]+", name, nullptr, &rep))
		pl_set_str(name, filename);

	if (rep.l) {
		// A count in the name replaces the caller's: "3" gives 3, "-1" gives -1, and "x" gives 0,
		// which play_tone takes as once.
		bool digits = true;
		for (size_t i = 0; i < rep.l; i++)
			digits = digits && isdigit((unsigned char)rep.p[i]);
		*repeat = digits ? (int)pl_u32(&rep)
				 : (rep.p[0] == '-' ? -1 : 0);
	}
	if (pse.l)
		*pause = pl_u32(&pse);
}

/* The whole file as 16-bit samples in host order. */
int wav_load(struct mbuf **mbp, struct aufile_prm *prm, const char *path)
{
	struct wavfile *af = nullptr;
	int err = wavfile_open(&af, prm, path);
	if (err) {
		/* A file in a format that cannot be read is a load failure;
		 * a missing file is only its error. */
		if (err == ENOSYS || err == EBADMSG)
			_warning("play: could not load %s (%m)\n", path, err);
		return err;
	}

	struct mbuf *mb = mbuf_alloc(LOAD_START);
	if (!mb) {
		mem_deref(af);
		return ENOMEM;
	}

	for (;;) {
		uint8_t buf[READ_BLOCK];
		// In: the room in buf. Out: the bytes read, 0 at the end of the file.
		size_t n = sizeof(buf);
		err = wavfile_read(af, buf, &n);
		if (err || !n)
			break;

		switch (prm->fmt) {
		case AUFMT_S16LE:
			for (size_t i = 0; i + 1 < n && !err; i += 2)
				err = mbuf_write_u16(mb, sys_ltohs(
					(uint16_t)(buf[i] | buf[i + 1] << 8)));
			break;
		case AUFMT_PCMA:
			for (size_t i = 0; i < n && !err; i++)
				err = mbuf_write_u16(mb,
					(uint16_t)g711_alaw2pcm(buf[i]));
			break;
		case AUFMT_PCMU:
			for (size_t i = 0; i < n && !err; i++)
				err = mbuf_write_u16(mb,
					(uint16_t)g711_ulaw2pcm(buf[i]));
			break;
		default:
			err = ENOSYS;
			break;
		}
		if (err)
			break;
	}
	mem_deref(af);

	if (err) {
		_warning("play: could not load %s (%m)\n", path, err);
		mem_deref(mb);
		return err;
	}
	// play_tone starts at the buffer's position, which the writes have left at the end.
	mb->pos = 0;
	*mbp = mb;
	return 0;
}

} // namespace

int play_init(struct player **playerp)
{
	if (!playerp)
		return EINVAL;

	struct player *player = (struct player *)mem_zalloc(sizeof(*player),
							    player_destructor);
	if (!player)
		return ENOMEM;
	const struct config *cfg = conf_config();
	if (cfg)
		str_ncpy(player->folder, cfg->audio.audio_path,
			 sizeof(player->folder));
	*playerp = player;
	return 0;
}

int play_tone(struct play **playp, struct player *player, struct mbuf *tone,
	      uint32_t srate, uint8_t ch, int repeat, const char *mod,
	      const char *dev)
{
	if (!player || !tone)
		return EINVAL;
	if (playp && *playp)
		return EALREADY;

	struct play *play = mem_new<struct play>(play_destructor);
	if (!play)
		return ENOMEM;
	tmr_init(&play->tmr);
	// write_handler counts down only positive values, so a 0 left here would loop forever.
	play->repeat = repeat == 0 ? 1 : repeat;
	// The buffer is shared, not copied, and playing moves its position. Two playbacks at once need
	// a buffer each.
	play->mb = (struct mbuf *)mem_ref(tone);
	play->start = tone->pos;

	struct auplay_prm prm = {srate, ch, PLAY_PTIME, SAMPFMT_S16LE};
	// The player may ask for frames as soon as it exists, so buffer, start and repeat count are
	// set before this call.
	const int err = auplay_alloc(&play->auplay_st, svua_auplayl(), mod, &prm,
				     dev, write_handler, play);
	if (err) {
		_warning("play: could not start auplay %s/%s (%m)\n",
			 str_isset(mod) ? mod : "-", str_isset(dev) ? dev : "-",
			 err);
		mem_deref(play);
		return err;
	}

	// List, timer and caller share a single reference: whoever releases the playback ends it for
	// all of them.
	list_append(&player->playl, &play->le, play);
	tmr_start(&play->tmr, PLAY_PTIME, tmr_handler, play);
	if (playp) {
		*playp = play;
		play->playp = playp;
	}
	return 0;
}

int play_file(struct play **playp, struct player *player,
	      const char *filename, int repeat, const char *mod,
	      const char *dev)
{
	if (!player || !filename)
		return EINVAL;
	if (playp && *playp)
		return EALREADY;

	struct pl name;
	uint64_t pause = 0;
	options_parse(filename, &name, &repeat, &pause);

	char *path = nullptr;
	int err = path_absolute(&name)
		? re_sdprintf(&path, "%r", &name)
		: re_sdprintf(&path, "%s/%r", player->folder, &name);
	if (err)
		return err;

	struct mbuf *mb = nullptr;
	struct aufile_prm prm;
	err = wav_load(&mb, &prm, path);
	mem_deref(path);
	if (err)
		return err;

	struct play *play = nullptr;
	err = play_tone(&play, player, mb, prm.srate, prm.channels, repeat, mod,
			dev);
	// The playback holds its own reference to the samples.
	mem_deref(mb);
	if (err)
		return err;

	play->pause = pause;
	// play_tone has stored the address of the local variable above. It must be replaced before
	// returning, or the destructor would write to a dead stack frame.
	play->playp = nullptr;
	if (playp) {
		*playp = play;
		play->playp = playp;
	}
	return 0;
}

void play_set_finish_handler(struct play *play, play_finish_h *fh, void *arg)
{
	if (!play)
		return;
	play->fh = fh;
	play->arg = arg;
}
