// The file player: writes everything the audio path plays into a WAV file,
// one packet per packet time from its own thread.
#include "aufile_drv.h"
#include "log.h"
#include "remau.h"
#include "svpace.h"

#include <atomic>
#include <pthread.h>
#include <thread>

namespace {

struct aufile_play {
	struct aufile *file;
	struct auplay_prm prm;
	size_t sampc;
	void *sampv;
	auplay_write_h *wh;
	void *arg;
	std::atomic<bool> run;
	struct svpace pace;        /* one wake-up per packet */
	std::thread thr;
};

void play_destructor(void *arg)
{
	struct aufile_play *st = (struct aufile_play *)arg;

	if (st->run) {
		_debug("aufile: stopping playback thread\n");
		st->run = false;
	}
	svpace_stop(&st->pace);
	if (st->thr.joinable())
		st->thr.join();
	mem_deref(st->file);
	mem_deref(st->sampv);
	mem_destruct(st);
}

/* One packet per packet time, each taken at its deadline. */
void play_thread(struct aufile_play *st)
{
	for (uint64_t t = mono_us(); st->run; t += st->prm.ptime * 1000ull) {
		if (!svpace_sleep_until(&st->pace, t))
			break;

		struct auframe af;
		auframe_init(&af, st->prm.fmt, st->sampv, st->sampc,
			     st->prm.srate, st->prm.ch);
		af.timestamp = t;
		st->wh(&af, st->arg);

		if (aufile_write(st->file, (const uint8_t *)st->sampv,
				 auframe_size(&af)))
			break;
	}
}

} // namespace

int aufile_play_alloc(void **stp, const struct auplay *ap,
		      struct auplay_prm *prm, const char *device,
		      auplay_write_h *wh, void *arg)
{
	/* Without an owner nobody could stop the player's thread. */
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

	st->run = true;
	try {
		st->thr = std::thread(play_thread, st);
		pthread_setname_np(st->thr.native_handle(), "aufile_play");
	}
	catch (...) {
		st->run = false;
		err = ENOMEM;
	}

 out:
	if (err)
		mem_deref(st);
	else
		*stp = st;
	return err;
}
