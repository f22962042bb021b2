// The opening of a call's audio off the core thread: a negotiation chooses
// the codecs and drivers on the core thread, and what takes time (making
// a new encoder or decoder state, opening the player and the source) runs
// on a short-lived thread "audio open". Its end reaches the core thread
// through the audio object's message queue, where the results are put in
// place. Until then the call goes on: packets that arrive are dropped, the
// player (once open) pulls silence, and the source's frames are not sent.
//
// Every later change of the audio first finishes a running opening
// (audio_open_finish), so one opening at most runs per audio object and
// the opener is the only one to touch the object's opening fields.
#include "audio_priv.h"
#include "aucodec.h"
#include "aurecv.h"
#include "log.h"

#include <pthread.h>

namespace {

/* The opener's thread: makes everything, then tells the core thread. */
void open_run(struct audio *a)
{
	const struct aucodec *ac = a->opening.enc;
	if (ac)
		a->opening.enc_err = ac->encupdh(&a->opening.enc_st, ac,
						 &audio_encoder_defaults,
						 a->opening.enc_params);
	aurecv_open_run(a->aur);
	audio_tx_open_run(a);
}

void open_thread(struct audio *a, int serial)
{
	open_run(a);
	(void)mqueue_push(a->mq, serial, nullptr);
}

/* The opener's end, on the core thread. A message of an opening that was
 * finished already finds none running (or a newer one) and does
 * nothing. */
void open_done(int serial, void *data, void *arg)
{
	struct audio *a = (struct audio *)arg;
	if (serial == a->opening.serial)
		(void)audio_open_finish(a);
}

int encoder_install(struct audio *a)
{
	if (!a->opening.enc)
		return 0;

	std::lock_guard<std::mutex> lk(a->tx_lock);
	int err = a->opening.enc_err;
	if (!err && !a->opening.enc_st)
		err = ENOMEM;
	if (err)
		_warning("audio: alloc encoder: %m\n", err);
	else if (a->enc == a->opening.enc && !a->enc_st) {
		a->enc_st = a->opening.enc_st;
		a->opening.enc_st = nullptr;
	}

	a->opening.enc = nullptr;
	a->opening.enc_params = (char *)mem_deref(a->opening.enc_params);
	a->opening.enc_st = mem_deref(a->opening.enc_st);
	a->opening.enc_err = 0;
	return err;
}

/* Puts the results in place (core thread, the opener done). */
int install(struct audio *a)
{
	int err = encoder_install(a);
	const int rerr = aurecv_open_install(a->aur);
	const int serr = audio_tx_open_install(a);
	audio_started_note(a);
	return err ? err : rerr ? rerr : serr;
}

} // namespace

int audio_open_init(struct audio *a)
{
	return mqueue_alloc(&a->mq, open_done, a);
}

void audio_open_start(struct audio *a)
{
	if (!a->opening.enc && !a->opening.ausrcl &&
	    !aurecv_open_pending(a->aur)) {
		audio_started_note(a);
		return;
	}

	const int serial = ++a->opening.serial;
	try {
		a->opening.thr = std::thread(open_thread, a, serial);
		(void)pthread_setname_np(a->opening.thr.native_handle(),
					 "audio open");
	}
	catch (...) {
		/* No thread to be had: open here, as late as it is. */
		open_run(a);
		(void)install(a);
	}
}

int audio_open_finish(struct audio *a)
{
	if (!a || !a->opening.thr.joinable())
		return 0;
	a->opening.thr.join();
	return install(a);
}

void audio_open_release(struct audio *a)
{
	/* What the object belongs to is going: nothing is told to it. */
	a->fallbackh = nullptr;
	(void)audio_open_finish(a);
	a->mq = (struct mqueue *)mem_deref(a->mq);
	a->opening.enc_params = (char *)mem_deref(a->opening.enc_params);
}
