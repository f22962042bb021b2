// The file source: loads a WAV file (16-bit PCM, A-law or µ-law) into an
// audio buffer and hands it to the audio path one packet per packet time
// from the shared packet clock (svclock); the clock's thread tells the
// main loop the end of the file through the module's one message queue (no
// timer ticks on the main loop meanwhile). The queue is made when the
// module starts, on the main loop's thread, so that a source may be opened
// on any thread; sources are released on the main loop's thread.
#include "aufile_drv.h"
#include "log.h"
#include "remau.h"
#include "svaubuf.h"
#include "svclock.h"
#include "wavfile.h"

#include <mutex>

constexpr uint32_t SRC_PTIME_DEFAULT = 20;
constexpr size_t SRC_READ_SIZE = 4096;

namespace {

struct aufile_src {
	struct le le;              /* in the live list */
	int serial;
	ausrc_read_h *rh;
	ausrc_error_h *errh;
	void *arg;
	struct ausrc_prm prm;
	uint32_t ptime;
	size_t sampc;
	int16_t *sampv;
	struct svaubuf *aubuf;
	struct svclock_ticker *ticker;
};

/* The ends of files, to the main loop: a message names its source by
 * serial number, so that one for a source released meanwhile finds
 * nothing. */
struct {
	std::mutex lock;
	struct list live;          /* aufile_src, guarded by lock */
	int serial;                /* guarded by lock */
	struct mqueue *mq;
} eof;

void src_destructor(void *arg)
{
	struct aufile_src *st = (struct aufile_src *)arg;

	svclock_remove(st->ticker);
	{
		std::lock_guard<std::mutex> lk(eof.lock);
		list_unlink(&st->le);
	}
	mem_deref(st->aubuf);
	mem_deref(st->sampv);
	mem_destruct(st);
}

/* One packet per tick, until the buffer is empty. */
bool src_tick(uint64_t t, void *arg)
{
	struct aufile_src *st = (struct aufile_src *)arg;

	struct auframe af;
	auframe_init(&af, SAMPFMT_S16LE, st->sampv, st->sampc, st->prm.srate,
		     st->prm.ch);
	svaubuf_read_auframe(st->aubuf, &af);
	af.timestamp = t;
	st->rh(&af, st->arg);

	if (svaubuf_cur_size(st->aubuf))
		return true;
	(void)mqueue_push(eof.mq, st->serial, nullptr);
	return false;
}

/* The main loop learns the end of a file from the clock's thread. The
 * source cannot go between the look-up and the call: sources are
 * released on this thread. */
void eof_handler(int serial, void *data, void *arg)
{
	struct aufile_src *st = nullptr;
	{
		std::lock_guard<std::mutex> lk(eof.lock);
		for (struct le *le = eof.live.head; le && !st; le = le->next) {
			struct aufile_src *s = (struct aufile_src *)le->data;
			if (s->serial == serial)
				st = s;
		}
	}
	if (!st)
		return;

	_info("aufile: end of file\n");
	if (st->errh)
		st->errh(0, "end of file", st->arg);
}

/* Converts one block of the file to 16-bit samples and queues it. */
int block_load(struct aufile_src *st, enum aufmt fmt, const uint8_t *buf,
	       size_t n)
{
	const size_t sampc = fmt == AUFMT_S16LE ? n / 2 : n;
	struct mbuf *mb = mbuf_alloc(sampc * 2);
	if (!mb)
		return ENOMEM;

	int16_t *out = (int16_t *)mb->buf;
	for (size_t i = 0; i < sampc; i++) {
		switch (fmt) {
		case AUFMT_S16LE:
			out[i] = (int16_t)sys_ltohs(((const uint16_t *)buf)[i]);
			break;
		case AUFMT_PCMA:
			out[i] = g711_A2l[buf[i]];
			break;
		default:
			out[i] = g711_u2l[buf[i]];
			break;
		}
	}
	mb->end = sampc * 2;

	struct auframe af;
	auframe_init(&af, SAMPFMT_S16LE, nullptr, sampc, st->prm.srate,
		     st->prm.ch);
	const int err = svaubuf_append_auframe(st->aubuf, mb, &af);
	mem_deref(mb);
	return err;
}

int file_load(struct aufile_src *st, struct wavfile *file, enum aufmt fmt)
{
	if (fmt != AUFMT_S16LE && fmt != AUFMT_PCMA && fmt != AUFMT_PCMU)
		return ENOSYS;

	int err = svaubuf_alloc(&st->aubuf, 0, 0);
	size_t total = 0;
	uint8_t buf[SRC_READ_SIZE];

	while (!err) {
		size_t n = sizeof(buf);
		err = wavfile_read(file, buf, &n);
		if (err || !n)
			break;
		err = block_load(st, fmt, buf, n);
		total += n;
	}
	if (err)
		return err;

	_info("aufile: read end of file\n");
	_info("aufile: loaded %zu bytes\n", total);
	return 0;
}

} // namespace

int aufile_src_start(void)
{
	return mqueue_alloc(&eof.mq, eof_handler, nullptr);
}

void aufile_src_stop(void)
{
	eof.mq = (struct mqueue *)mem_deref(eof.mq);
}

int aufile_src_alloc(void **stp, const struct ausrc *as,
		     struct ausrc_prm *prm, const char *device,
		     ausrc_read_h *rh, ausrc_error_h *errh, void *arg)
{
	if (!stp || !as || !prm)
		return EINVAL;
	if (prm->fmt != SAMPFMT_S16LE) {
		_warning("aufile: unsupported sample format (%s)\n",
			 sampfmt_name(prm->fmt));
		return ENOTSUP;
	}

	_info("aufile: loading input file '%s'\n", device);

	struct aufile_src *st = mem_new<struct aufile_src>(src_destructor);
	if (!st)
		return ENOMEM;
	st->rh = rh;
	st->errh = errh;
	st->arg = arg;
	st->ptime = prm->ptime ? prm->ptime : SRC_PTIME_DEFAULT;

	struct wavfile *file = nullptr;
	struct aufile_prm fprm;
	int err = wavfile_open(&file, &fprm, device);
	if (err) {
		_warning("aufile: failed to open file '%s' (%m)\n", device, err);
		goto out;
	}
	_info("aufile: %s: %u Hz, %d channels, %s\n", device, fprm.srate,
	      fprm.channels, aufmt_name(fprm.fmt));
	prm->srate = fprm.srate;
	prm->ch = fprm.channels;
	st->prm = *prm;

	if (!rh)
		goto out;

	st->sampc = (size_t)prm->srate * prm->ch * st->ptime / 1000;
	_info("aufile: audio ptime=%u sampc=%zu\n", st->ptime, st->sampc);

	st->sampv = (int16_t *)mem_zalloc(st->sampc * 2 + 2, nullptr);
	err = st->sampv ? file_load(st, file, fprm.fmt) : ENOMEM;
	if (err)
		goto out;

	if (!eof.mq) {
		err = ENODEV;
		goto out;
	}
	{
		std::lock_guard<std::mutex> lk(eof.lock);
		st->serial = ++eof.serial;
		list_append(&eof.live, &st->le, st);
	}
	err = svclock_add(&st->ticker, st->ptime, src_tick, st);

 out:
	mem_deref(file);
	if (err)
		mem_deref(st);
	else
		*stp = st;
	return err;
}
