// The file player: writes everything the audio path plays into a WAV file,
// one packet per packet time from the shared packet clock (svclock).
#include "aufile_drv.h"
#include "log.h"
#include "remau.h"
#include "svclock.h"

namespace {

struct aufile_play {
	struct aufile *file;
	struct auplay_prm prm;
	size_t sampc;
	void *sampv;
	auplay_write_h *wh;
	void *arg;
	struct svclock_ticker *ticker;
};

void play_destructor(void *arg)
{
	struct aufile_play *st = (struct aufile_play *)arg;

	svclock_remove(st->ticker);
	mem_deref(st->file);
	mem_deref(st->sampv);
	mem_destruct(st);
}

/* One packet per tick, until the file cannot be written. */
bool play_tick(uint64_t t, void *arg)
{
	struct aufile_play *st = (struct aufile_play *)arg;

	struct auframe af;
	auframe_init(&af, st->prm.fmt, st->sampv, st->sampc, st->prm.srate,
		     st->prm.ch);
	af.timestamp = t;
	st->wh(&af, st->arg);

	return !aufile_write(st->file, (const uint8_t *)st->sampv,
			     auframe_size(&af));
}

} // namespace

int aufile_play_alloc(void **stp, const struct auplay *ap,
		      struct auplay_prm *prm, const char *device,
		      auplay_write_h *wh, void *arg)
{
	/* Without an owner nobody could stop the player's ticking. */
	if (!stp || !prm || !wh || !prm->srate || !prm->ch || !prm->ptime)
		return EINVAL;

	const char *path = str_isset(device) ? device : "speaker.wav";
	const int remfmt = sampfmt_to_rem(prm->fmt);
	if (remfmt < 0)
		return ENOTSUP;

	struct aufile_play *st = mem_new<struct aufile_play>(play_destructor);
	if (!st)
		return ENOMEM;
	st->prm = *prm;
	st->wh = wh;
	st->arg = arg;

	struct aufile_prm fprm = {prm->srate, prm->ch, (enum aufmt)remfmt};
	int err = aufile_open(&st->file, &fprm, path, AUFILE_WRITE);
	if (err) {
		_warning("aufile: could not open %s for writing\n", path);
		goto out;
	}
	_info("aufile: writing speaker audio to %s\n", path);

	st->sampc = (size_t)prm->srate * prm->ch * prm->ptime / 1000;
	st->sampv = mem_zalloc(st->sampc * sampfmt_size(prm->fmt) + 1, nullptr);
	if (!st->sampv) {
		err = ENOMEM;
		goto out;
	}

	err = svclock_add(&st->ticker, st->prm.ptime, play_tick, st);

 out:
	if (err)
		mem_deref(st);
	else
		*stp = st;
	return err;
}
