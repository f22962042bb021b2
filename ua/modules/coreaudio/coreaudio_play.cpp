// The "coreaudio" player: an output queue of one buffer of one packet
// time, which starts full of silence and is filled again by the write
// handler as soon as it was played, in the server's own request: nothing
// waits in the queue ahead of the sound server's buffer.
#include "cahandler.h"
#include "coreaudio.h"

namespace {

struct ca_play {
	struct caq *queue;
	struct caq_buf *buf[COREAUDIO_PLAY_BUFFERS];
	struct ca_handler wh;
	size_t sampsz;
	struct auplay_prm prm;
};

void play_destructor(void *arg)
{
	struct ca_play *st = (struct ca_play *)arg;
	ca_handler_clear(&st->wh);
	mem_deref(st->queue);
	mem_destruct(st);
}

void play_callback(void *arg, struct caq *q, struct caq_buf *buf)
{
	struct ca_play *st = (struct ca_play *)arg;
	void *harg;
	auplay_write_h *wh = ca_handler_get(&st->wh, &harg);
	if (!wh)
		return;

	struct auframe af;
	auframe_init(&af, st->prm.fmt, buf->data, buf->capacity / st->sampsz,
		     st->prm.srate, st->prm.ch);
	wh(&af, harg);
	buf->size = buf->capacity;
	(void)caq_enqueue(q, buf);
}

} // namespace

int coreaudio_player_alloc(void **stp, const struct auplay *ap,
			   struct auplay_prm *prm, const char *device,
			   auplay_write_h *wh, void *arg)
{
	if (!stp || !ap || !prm)
		return EINVAL;
	const size_t sampsz = sampfmt_size(prm->fmt);
	struct cab_desc desc;
	if (cab_desc_make(&desc, prm->srate, prm->ch, prm->fmt,
			  coreaudio_aufmt_to_formatflags(prm->fmt)))
		return ENOTSUP;

	struct ca_play *st = mem_new<struct ca_play>(play_destructor);
	if (!st)
		return ENOMEM;
	ca_handler_set(&st->wh, wh, arg);
	st->sampsz = sampsz;
	st->prm = *prm;

	const int err = coreaudio_queue_open(&st->queue, CAB_OUTPUT, &desc,
					     device, st->buf, COREAUDIO_PLAY_BUFFERS,
					     prm->ptime, play_callback, st);
	if (err)
		mem_deref(st);
	else
		*stp = st;
	return err;
}
