// The "coreaudio" source: an input queue of three buffers of one packet
// time each; every filled buffer goes to the read handler with its time
// and is enqueued again.
#include "cahandler.h"
#include "coreaudio.h"

namespace {

// Turns filled input buffers into timed audio frames for the read handler. The allocator fills in
// the object and its handler before it opens the queue, because the callback gets that object as
// its argument. On release the handler is cleared before the queue goes, so a callback that finds
// none returns at once and leaves its buffer out of the queue.
struct ca_rec {
	struct caq *queue;
	struct caq_buf *buf[COREAUDIO_REC_BUFFERS];
	struct ausrc_prm prm;
	enum sample_fmt fmt;
	size_t sampsz;
	struct ca_handler rh;
};

void rec_destructor(void *arg)
{
	struct ca_rec *st = (struct ca_rec *)arg;
	ca_handler_clear(&st->rh);
	mem_deref(st->queue);
	mem_destruct(st);
}

void rec_callback(void *arg, struct caq *q, struct caq_buf *buf)
{
	struct ca_rec *st = (struct ca_rec *)arg;
	void *harg;
	ausrc_read_h *rh = ca_handler_get(&st->rh, &harg);
	if (!rh)
		return;

	struct auframe af;
	auframe_init(&af, st->fmt, buf->data, buf->size / st->sampsz,
		     st->prm.srate, st->prm.ch);
	// Sample position to microseconds: position 960 at 48000 Hz gives 20000. Multiplying before
	// dividing keeps the fraction of a second.
	af.timestamp = buf->sample_time * 1000000 / st->prm.srate;
	rh(&af, harg);
	buf->size = 0;
	(void)caq_enqueue(q, buf);
}

} // namespace

int coreaudio_recorder_alloc(void **stp, const struct ausrc *as,
			     struct ausrc_prm *prm, const char *device,
			     ausrc_read_h *rh, ausrc_error_h *errh, void *arg)
{
	if (!stp || !as || !prm)
		return EINVAL;
	const size_t sampsz = sampfmt_size(prm->fmt);
	struct cab_desc desc;
	if (cab_desc_make(&desc, prm->srate, prm->ch, prm->fmt,
			  coreaudio_aufmt_to_formatflags(prm->fmt)))
		return ENOTSUP;

	struct ca_rec *st = mem_new<struct ca_rec>(rec_destructor);
	if (!st)
		return ENOMEM;
	st->prm = *prm;
	st->fmt = prm->fmt;
	st->sampsz = sampsz;
	ca_handler_set(&st->rh, rh, arg);

	const int err = coreaudio_queue_open(&st->queue, CAB_INPUT, &desc,
					     device, st->buf, COREAUDIO_REC_BUFFERS,
					     prm->ptime, rec_callback, st);
	// Dropping the object runs rec_destructor, and *stp stays untouched.
	if (err)
		mem_deref(st);
	else
		*stp = st;
	return err;
}
