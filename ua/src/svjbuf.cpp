// The RTP jitter buffer. Times are RTP clock units unless named ms; the
// buffer's clock is the media clock in ms times (clock rate / 1000).
#include "svjbuf.h"
#include "log.h"
#include "rtpseq.h"
#include "svassert.h"
#include "svguard.h"

#include <climits>
#include <mutex>

namespace {

enum {
	SKEW_WINDOW_MS = 10000,
	SKEW_LIMIT_MS = 20,
	NEXT_NOT_SUCCESSOR = -100,
};

struct jframe {
	struct le le;
	uint32_t playout;
	struct rtp_header hdr;
	struct mbuf *mb;
};

/* Serial-number order of 16-bit sequence numbers. */
bool seq_less(uint16_t a, uint16_t b)
{
	return (int16_t)(a - b) < 0;
}

} // namespace

struct svjbuf {
	char *id SV_GUARDED_BY(lock);
	struct list pool SV_GUARDED_BY(lock);
	struct list frames SV_GUARDED_BY(lock); /* ascending sequence number */
	uint32_t n SV_GUARDED_BY(lock);         /* records in frames */
	uint32_t min;           /* ms */
	uint32_t max;           /* ms */
	uint32_t size;
	uint16_t seq_put;
	uint16_t seq_get;       /* 0: nothing played */
	struct rtpseq numbering; /* of the packets put */
	uint32_t ssrc;
	uint32_t srate;

	bool tr_min_set;
	uint32_t tr_min;        /* smallest arrival - timestamp */
	bool tr_prev_set;
	uint32_t tr_prev;
	uint32_t jitter;        /* x 16 */
	uint32_t adelay;

	/* The smoothed transit is kept as its signed distance from the
	 * reference, so that transits crossing the 32-bit wrap average right. */
	bool drift_set;
	uint32_t tr_ref;
	int32_t tr_dev;
	uint16_t late_cnt;
	uint64_t win_start;     /* ms */
	int32_t win_max;        /* ms */

	bool running;
	mutable std::mutex lock;
	enum jbuf_type type;
	struct svjbuf_stat stat;
};

namespace {

/* The invariants that the indices of the buffer rely on (lock held): every
 * record is either buffered or in the pool, n counts the buffered ones,
 * and they hold distinct sequence numbers in ascending order. For use in
 * SV_ASSERT only: it walks both lists. */
bool jbuf_sane(const struct svjbuf *jb)
{
	if (list_count(&jb->frames) != jb->n ||
	    jb->n + list_count(&jb->pool) != jb->size)
		return false;
	for (const struct le *le = list_head(&jb->frames); le && le->next;
	     le = le->next) {
		const uint16_t a = ((const struct jframe *)le->data)->hdr.seq;
		const uint16_t b = ((const struct jframe *)le->next->data)->hdr.seq;
		if (!seq_less(a, b))
			return false;
	}
	return true;
}

void jframe_destructor(void *arg)
{
	struct jframe *f = (struct jframe *)arg;
	mem_deref(f->mb);
}

uint32_t units_per_ms(const struct svjbuf *jb)
{
	return jb->srate / 1000;
}

uint32_t clock_now(const struct svjbuf *jb)
{
	return (uint32_t)(media_ms() * units_per_ms(jb));
}

/* Returns a record to the pool (lock held). */
void frame_release(struct svjbuf *jb, struct jframe *f)
{
	list_unlink(&f->le);
	f->mb = (struct mbuf *)mem_deref(f->mb);
	list_append(&jb->pool, &f->le, f);
	--jb->n;
	jb->stat.c_packets = jb->n;
}

/* Back to the state before the first packet, statistics aside: the
 * buffered packets go and the timing starts again (lock held). */
void playout_reset(struct svjbuf *jb)
{
	while (!list_isempty(&jb->frames))
		frame_release(jb, (struct jframe *)list_head(&jb->frames)->data);

	jb->running = false;
	jb->seq_get = 0;
	jb->tr_min_set = false;
	jb->tr_min = 0;
	jb->tr_prev_set = false;
	jb->tr_prev = 0;
	jb->jitter = 0;
	jb->adelay = 0;
	jb->drift_set = false;
	jb->tr_ref = 0;
	jb->tr_dev = 0;
	jb->late_cnt = 0;
	jb->win_start = 0;
	jb->win_max = 0;
}

void flush_locked(struct svjbuf *jb)
{
	playout_reset(jb);
	rtpseq_reset(&jb->numbering);

	const uint32_t flushes = jb->stat.n_flush;
	jb->stat = svjbuf_stat{};
	jb->stat.n_flush = flushes + 1;
}

void svjbuf_destructor(void *arg)
{
	struct svjbuf *jb = (struct svjbuf *)arg;

	flush_locked(jb);
	list_flush(&jb->pool);
	mem_deref(jb->id);
	mem_destruct(jb);
}

/* A record for a new packet: from the pool, or the oldest buffered one
 * when the pool is empty (lock held). */
struct jframe *frame_take(struct svjbuf *jb)
{
	/* With the pool empty every record is buffered: there is an oldest
	 * one to give up. */
	SV_ASSERT(!list_isempty(&jb->pool) || jb->n == jb->size);
	if (list_isempty(&jb->pool)) {
		struct jframe *old = (struct jframe *)list_head(&jb->frames)->data;
		++jb->stat.n_overflow;
		_debug("jbuf: drop 1 old frame seq=%u (total dropped %u)\n",
		       old->hdr.seq, jb->stat.n_overflow);
		frame_release(jb, old);
	}

	SV_ASSERT(!list_isempty(&jb->pool));
	struct jframe *f = (struct jframe *)list_head(&jb->pool)->data;
	list_unlink(&f->le);
	++jb->n;
	jb->stat.c_packets = jb->n;
	return f;
}

/* Links the record into the sequence order; EALREADY for a duplicate. */
int frame_insert(struct svjbuf *jb, struct jframe *f, uint16_t seq)
{
	struct le *tail = list_tail(&jb->frames);

	if (!tail || seq_less(((struct jframe *)tail->data)->hdr.seq, seq)) {
		list_append(&jb->frames, &f->le, f);
		return 0;
	}

	for (struct le *le = tail; le; le = le->prev) {
		const uint16_t s = ((struct jframe *)le->data)->hdr.seq;
		if (s == seq) {
			++jb->stat.n_dups;
			--jb->n;
			jb->stat.c_packets = jb->n;
			list_append(&jb->pool, &f->le, f);
			return EALREADY;
		}
		if (seq_less(s, seq)) {
			++jb->stat.n_oos;
			list_insert_after(&jb->frames, le, &f->le, f);
			return 0;
		}
	}

	++jb->stat.n_oos;
	list_prepend(&jb->frames, &f->le, f);
	return 0;
}

/* Extra delay of the adaptive type, from the transit jitter. */
uint32_t adaptive_delay(struct svjbuf *jb, uint32_t d)
{
	uint32_t extra = 0;

	if (jb->tr_prev_set) {
		const int32_t diff = (int32_t)(d - jb->tr_prev);
		const uint32_t dd = diff < 0 ? (uint32_t)-(int64_t)diff
					     : (uint32_t)diff;
		if ((uint64_t)dd * 1000 / jb->srate > jb->min / 2) {
			jb->jitter = (uint32_t)((int64_t)jb->jitter + dd -
						((jb->jitter + 8) >> 4));
			jb->stat.c_jitter = (uint32_t)(
				(uint64_t)(jb->jitter >> 4) * 1000 / jb->srate);
		}
		if (jb->late_cnt > 2) {
			jb->late_cnt = 0;
			jb->adelay = 2 * (jb->jitter >> 4);
		}
		extra = jb->adelay;
	}
	jb->tr_prev = d;
	jb->tr_prev_set = true;
	return extra;
}

uint32_t playout_time(struct svjbuf *jb, const struct rtp_header *hdr,
		      uint32_t d)
{
	if (!jb->tr_min_set || (int32_t)(d - jb->tr_min) < 0) {
		jb->tr_min = d;
		jb->tr_min_set = true;
	}

	const uint32_t extra = jb->type == JBUF_ADAPTIVE
		? adaptive_delay(jb, d) : 0;
	const uint32_t lo = jb->min * units_per_ms(jb);
	const uint32_t hi = jb->max * units_per_ms(jb);
	const uint32_t delay = extra < lo ? lo : (extra > hi ? hi : extra);

	jb->stat.c_delay = (uint32_t)((uint64_t)delay * 1000 / jb->srate);
	return jb->tr_min + hdr->ts + delay;
}

enum drift_result { DRIFT_NONE, DRIFT_FAST, DRIFT_SLOW };

/* Follows the skew between the sender's clock and ours over windows of
 * 10 s; a window whose skew passed 20 ms re-bases the transit. */
enum drift_result drift_track(struct svjbuf *jb, uint32_t d)
{
	const uint64_t now = media_ms();

	if (!jb->drift_set) {
		jb->drift_set = true;
		jb->tr_ref = d;
		jb->tr_dev = 0;
		jb->win_max = INT_MIN;
		jb->win_start = now;
		return DRIFT_NONE;
	}

	const int32_t dev = (int32_t)(d - jb->tr_ref);
	jb->tr_dev = (int32_t)(((int64_t)jb->tr_dev * 31 + dev) >> 5);

	const int32_t skew = (int32_t)((int64_t)-jb->tr_dev * 1000 /
				       (int64_t)jb->srate);
	jb->stat.c_skew = skew;
	if (skew > jb->win_max)
		jb->win_max = skew;

	if (now - jb->win_start <= SKEW_WINDOW_MS)
		return DRIFT_NONE;

	const int32_t m = jb->win_max;
	jb->win_start = now;
	jb->win_max = INT_MIN;
	if (m <= SKEW_LIMIT_MS && m >= -SKEW_LIMIT_MS)
		return DRIFT_NONE;

	jb->tr_ref += (uint32_t)jb->tr_dev;
	jb->tr_dev = 0;
	jb->tr_min_set = false;
	return m > 0 ? DRIFT_FAST : DRIFT_SLOW;
}

} // namespace

int svjbuf_alloc(struct svjbuf **jbp, uint32_t min_ms, uint32_t max_ms,
		 uint32_t size)
{
	if (!jbp || !size)
		return EINVAL;

	struct svjbuf *jb = mem_new<struct svjbuf>(svjbuf_destructor);
	if (!jb)
		return ENOMEM;

	jb->min = min_ms;
	jb->max = max_ms;
	jb->size = size;
	jb->type = JBUF_FIXED;

	for (uint32_t i = 0; i < size; i++) {
		struct jframe *f = (struct jframe *)mem_zalloc(
			sizeof(*f), jframe_destructor);
		if (!f) {
			mem_deref(jb);
			return ENOMEM;
		}
		list_append(&jb->pool, &f->le, f);
	}

	*jbp = jb;
	return 0;
}

void svjbuf_set_srate(struct svjbuf *jb, uint32_t srate)
{
	if (!jb)
		return;
	std::lock_guard<std::mutex> lk(jb->lock);
	jb->srate = srate;
}

int svjbuf_set_id(struct svjbuf *jb, const char *id)
{
	if (!jb || !id)
		return EINVAL;

	char *copy;
	int err = str_dup(&copy, id);
	if (err)
		return err;

	std::lock_guard<std::mutex> lk(jb->lock);
	mem_deref(jb->id);
	jb->id = copy;
	return 0;
}

int svjbuf_set_type(struct svjbuf *jb, enum jbuf_type type)
{
	if (!jb)
		return EINVAL;
	jb->type = type;
	return 0;
}

int svjbuf_put(struct svjbuf *jb, const struct rtp_header *hdr,
	       uint64_t arrival_ms, struct mbuf *mb)
{
	if (!jb || !hdr)
		return EINVAL;
	if (!arrival_ms) {
		_debug("jbuf: invalid ts_arrive header!\n");
		return EINVAL;
	}

	std::lock_guard<std::mutex> lk(jb->lock);

	if (jb->ssrc && hdr->ssrc != jb->ssrc)
		flush_locked(jb);

	if (!jb->srate) {
		_warning("jbuf: no clock srate set!\n");
		return EINVAL;
	}
	jb->ssrc = hdr->ssrc;

	const uint16_t seq = hdr->seq;
	switch (rtpseq_update(&jb->numbering, seq)) {
	case RTPSEQ_JUMP:
		_debug("jbuf: seq=%u jumps from %u: waiting for the next\n",
		       seq, jb->numbering.max_seq);
		return ERANGE;
	case RTPSEQ_RESTART:
		_debug("jbuf: sequence restarts at %u, %u packets dropped\n",
		       seq, jb->n);
		playout_reset(jb);
		break;
	default:
		break;
	}

	if (jb->running && jb->seq_get && !seq_less(jb->seq_get, seq)) {
		++jb->stat.n_late_lost;
		++jb->late_cnt;
		return ETIMEDOUT;
	}

	++jb->stat.n_put;
	struct jframe *f = frame_take(jb);
	int err = frame_insert(jb, f, seq);
	if (err)
		return err;

	jb->running = true;
	jb->seq_put = seq;
	f->hdr = *hdr;
	f->mb = (struct mbuf *)mem_ref(mb);

	const uint32_t d = (uint32_t)(arrival_ms * units_per_ms(jb)) - hdr->ts;
	const struct le *prev = f->le.prev;
	if (prev && ((struct jframe *)prev->data)->hdr.ts == hdr->ts)
		f->playout = ((struct jframe *)prev->data)->playout;
	else
		f->playout = playout_time(jb, hdr, d);

	switch (drift_track(jb, d)) {
	case DRIFT_FAST:
		/* The sender is ahead: dropping this packet catches up. */
		frame_release(jb, f);
		return ETIME;
	case DRIFT_SLOW:
		return 0;
	case DRIFT_NONE:
		break;
	}

	if ((int32_t)(f->playout - clock_now(jb)) < 0) {
		++jb->stat.n_late;
		++jb->late_cnt;
	}
	SV_ASSERT(jbuf_sane(jb));
	return 0;
}

int svjbuf_get(struct svjbuf *jb, struct rtp_header *hdr, struct mbuf **mbp)
{
	if (!jb || !hdr || !mbp)
		return EINVAL;

	std::lock_guard<std::mutex> lk(jb->lock);
	++jb->stat.n_get;

	struct le *le = list_head(&jb->frames);
	const uint32_t now = clock_now(jb);
	if (!le || (int32_t)(((struct jframe *)le->data)->playout - now) > 0)
		return ENOENT;

	struct jframe *f = (struct jframe *)le->data;
	*hdr = f->hdr;
	*mbp = f->mb;
	f->mb = nullptr;

	if (jb->seq_get) {
		if (seq_less(f->hdr.seq, jb->seq_get)) {
			_debug("jbuf: get: seq=%u too late\n", f->hdr.seq);
		}
		else {
			const uint16_t k = (uint16_t)(f->hdr.seq - jb->seq_get);
			if (k >= 2)
				jb->stat.n_lost += k - 1u;
		}
	}
	jb->seq_get = f->hdr.seq;
	frame_release(jb, f);
	SV_ASSERT(jbuf_sane(jb));

	le = list_head(&jb->frames);
	if (le && (int32_t)(((struct jframe *)le->data)->playout - now) <= 0)
		return EAGAIN;
	return 0;
}

namespace {

/* ms until the frame is due, 0 when due (lock held). */
int due_ms(const struct svjbuf *jb, const struct jframe *f)
{
	const int32_t diff = (int32_t)(f->playout - clock_now(jb));
	if (diff <= 0)
		return 0;
	const int64_t ms = (int64_t)diff * 1000 / jb->srate;
	return ms < 1 ? 1 : (int)ms;
}

} // namespace

int svjbuf_next_play(struct svjbuf *jb)
{
	if (!jb)
		return -EINVAL;

	std::lock_guard<std::mutex> lk(jb->lock);
	const struct le *le = list_head(&jb->frames);
	if (!le)
		return -ENOENT;

	const struct jframe *f = (const struct jframe *)le->data;
	if (f->hdr.seq != (uint16_t)(jb->seq_get + 1))
		return NEXT_NOT_SUCCESSOR;
	return due_ms(jb, f);
}

int svjbuf_next_due(struct svjbuf *jb)
{
	if (!jb)
		return -EINVAL;

	std::lock_guard<std::mutex> lk(jb->lock);
	const struct le *le = list_head(&jb->frames);
	return le ? due_ms(jb, (const struct jframe *)le->data) : -ENOENT;
}

void svjbuf_flush(struct svjbuf *jb)
{
	if (!jb)
		return;
	std::lock_guard<std::mutex> lk(jb->lock);
	flush_locked(jb);
}

int svjbuf_stats(const struct svjbuf *jb, struct svjbuf_stat *st)
{
	if (!jb || !st)
		return EINVAL;
	std::lock_guard<std::mutex> lk(jb->lock);
	*st = jb->stat;
	return 0;
}

int svjbuf_debug(struct re_printf *pf, const struct svjbuf *jb)
{
	if (!jb)
		return 0;

	struct mbuf *mb = mbuf_alloc(512);
	if (!mb)
		return ENOMEM;

	int err;
	{
		std::lock_guard<std::mutex> lk(jb->lock);
		const struct svjbuf_stat *s = &jb->stat;
		const uint32_t ratio = s->n_get ? s->n_put * 100 / s->n_get : 0;
		const uint32_t lost100 = s->n_put
			? (uint32_t)((uint64_t)s->n_lost * 10000 / s->n_put) : 0;

		err = mbuf_printf(mb, "--- jitter buffer debug---\n");
		err |= mbuf_printf(mb, " running=%d", jb->running);
		err |= mbuf_printf(mb, " min=%ums cur=%u max=%ums [packets]\n",
				   jb->min, jb->n, jb->max);
		err |= mbuf_printf(mb, " seq_put=%u\n", jb->seq_put);
		err |= mbuf_printf(mb, " Stat: put=%u", s->n_put);
		err |= mbuf_printf(mb, " get=%u", s->n_get);
		err |= mbuf_printf(mb, " oos=%u", s->n_oos);
		err |= mbuf_printf(mb, " dup=%u", s->n_dups);
		err |= mbuf_printf(mb, " late=%u", s->n_late);
		err |= mbuf_printf(mb, " or=%u", s->n_overflow);
		err |= mbuf_printf(mb, " flush=%u", s->n_flush);
		err |= mbuf_printf(mb, "       put/get_ratio=%u%%", ratio);
		err |= mbuf_printf(mb, " lost=%u (%u.%02u%%)\n", s->n_lost,
				   lost100 / 100, lost100 % 100);
	}
	if (!err)
		err = re_hprintf(pf, "%b", mb->buf, mb->end);

	mem_deref(mb);
	return err;
}
