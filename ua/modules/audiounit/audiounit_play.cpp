// The "audiounit" player: the default output device, fed at the player's
// rate (the sound system converts to the device's own), in blocks of the
// system's length.
#include "audiounit.h"
#include "../coreaudio/cahandler.h"
#include "log.h"

#include <cstring>

namespace {

// Plays by letting the sound system ask for samples. The allocation describes the format, stores
// the write handler and opens an output stream that calls render_h with the player's state. Each
// call wraps the system's own block in a frame for the handler to fill, or fills it with silence
// when no handler is set.
struct au_play {
	struct cab_stream *stream;
	struct auplay_prm prm;
	size_t sampsz;
	struct ca_handler wh;
};

void play_destructor(void *arg)
{
	struct au_play *st = (struct au_play *)arg;
	// Cleared before the stream is closed, so that a block requested in the meantime gets silence
	// and no longer reaches the handler's owner.
	ca_handler_clear(&st->wh);
	if (st->stream)
		cab_get()->close(st->stream);
	mem_destruct(st);
}

void render_h(void *data, size_t bytes, uint64_t sample_time, void *arg)
{
	struct au_play *st = (struct au_play *)arg;
	void *harg;
	auplay_write_h *wh = ca_handler_get(&st->wh, &harg);
	if (!wh) {
		memset(data, 0, bytes);
		return;
	}

	struct auframe af;
	// The count covers the samples of all channels: 1024 bytes of 16-bit stereo are 512 samples,
	// or 256 frames.
	auframe_init(&af, st->prm.fmt, data, bytes / st->sampsz, st->prm.srate,
		     st->prm.ch);
	// Converts a position in samples to microseconds: 480 at 48000 Hz is 10000.
	af.timestamp = sample_time * 1000000 / st->prm.srate;
	wh(&af, harg);
}

} // namespace

int audiounit_player_alloc(void **stp, const struct auplay *ap,
			   struct auplay_prm *prm, const char *device,
			   auplay_write_h *wh, void *arg)
{
	if (!stp || !ap || !prm)
		return EINVAL;
	struct cab_desc desc;
	if (cab_desc_make(&desc, prm->srate, prm->ch, prm->fmt,
			  audiounit_aufmt_to_formatflags(prm->fmt)))
		return ENOTSUP;

	struct au_play *st = mem_new<struct au_play>(play_destructor);
	if (!st)
		return ENOMEM;
	st->prm = *prm;
	st->sampsz = sampfmt_size(prm->fmt);
	// Set before the stream is opened, because render_h may need it from its first call.
	ca_handler_set(&st->wh, wh, arg);

	const struct cab_ops *ops = cab_get();
	int err = ops->open(&st->stream, CAB_OUTPUT, nullptr, &desc, 0, render_h,
			    st);
	double hw = 0;
	// The rate is only logged, yet failing to read it fails the player as well.
	if (!err)
		err = ops->default_rate(CAB_OUTPUT, &hw);
	if (err) {
		audiounit_log_status("player", err);
		// The destructor also closes the stream if it had been opened before the error.
		mem_deref(st);
		return ENODEV;
	}
	_debug("audiounit: player hardware sample rate is now at %f Hz\n", hw);
	*stp = st;
	return 0;
}
