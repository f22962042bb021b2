// The audio frame buffer.
#include "svaubuf.h"
#include "svassert.h"

#include <cstring>
#include <mutex>

namespace {

enum { POOL_INITIAL = 25 };

/* One queued frame. Records live in the buffer's pool between uses; a
 * record keeps the storage it copied a frame into, so that steady audio
 * reuses it instead of allocating. */
struct frame {
	struct le le;
	struct mbuf *mb;   /* the frame's bytes while queued */
	struct mbuf *own;  /* storage for copied frames, kept across uses */
	struct auframe af;
};

} // namespace

struct svaubuf {
	struct list frames;  /* ascending timestamp */
	struct list pool;
	char *id;
	mutable std::mutex lock;
	size_t wish_sz;
	size_t cur_sz;
	size_t max_sz;
	size_t fill_sz;
	size_t pkt_sz;       /* size of the last appended frame */
	size_t wr_sz;        /* bytes appended since the last flush */
	bool started;
	uint64_t overrun;
	uint64_t underrun;
};

namespace {

void frame_destructor(void *arg)
{
	struct frame *f = (struct frame *)arg;
	mem_deref(f->mb);
	mem_deref(f->own);
}

int pool_extend(struct svaubuf *ab, size_t n)
{
	for (size_t i = 0; i < n; i++) {
		struct frame *f = (struct frame *)mem_zalloc(sizeof(*f),
							     frame_destructor);
		if (!f)
			return ENOMEM;
		list_append(&ab->pool, &f->le, f);
	}
	return 0;
}

/* A record for a new frame (lock held). */
struct frame *pool_take(struct svaubuf *ab)
{
	if (list_isempty(&ab->pool) && pool_extend(ab, 1))
		return nullptr;
	struct frame *f = (struct frame *)list_head(&ab->pool)->data;
	list_unlink(&f->le);
	return f;
}

/* Unlinks a frame and returns its record to the pool (lock held). */
void pool_give(struct svaubuf *ab, struct frame *f)
{
	list_unlink(&f->le);
	if (f->mb != f->own)
		mem_deref(f->mb);
	f->mb = nullptr;
	list_append(&ab->pool, &f->le, f);
}

void frames_clear(struct svaubuf *ab)
{
	while (!list_isempty(&ab->frames))
		pool_give(ab, (struct frame *)list_head(&ab->frames)->data);
}

void svaubuf_destructor(void *arg)
{
	struct svaubuf *ab = (struct svaubuf *)arg;

	frames_clear(ab);
	list_flush(&ab->pool);
	mem_deref(ab->id);
	mem_destruct(ab);
}

/* The byte count matches the queued frames (for SV_ASSERT: it walks
 * them all). */
bool counts_sane(const struct svaubuf *ab)
{
	size_t sum = 0;
	for (struct le *le = ab->frames.head; le; le = le->next)
		sum += mbuf_get_left(((const struct frame *)le->data)->mb);
	return sum == ab->cur_sz;
}

/* Queues a frame record whose bytes are set (lock held). */
void frame_queue(struct svaubuf *ab, struct frame *f, const struct auframe *af)
{
	const size_t sz = mbuf_get_left(f->mb);

	if (af)
		f->af = *af;
	else
		f->af = auframe{};

	ab->pkt_sz = sz;
	if (ab->fill_sz >= sz)
		ab->fill_sz -= sz;

	if (!f->af.timestamp && f->af.srate && f->af.ch)
		f->af.timestamp = auframe_bytes_to_timestamp(&f->af, ab->wr_sz);

	/* After the last queued frame whose timestamp is not greater: equal
	 * timestamps keep their arrival order. */
	struct le *le = ab->frames.tail;
	while (le && ((struct frame *)le->data)->af.timestamp > f->af.timestamp)
		le = le->prev;
	if (le)
		list_insert_after(&ab->frames, le, &f->le, f);
	else
		list_prepend(&ab->frames, &f->le, f);

	ab->cur_sz += sz;
	ab->wr_sz += sz;

	if (ab->max_sz && ab->cur_sz > ab->max_sz) {
		struct frame *old = (struct frame *)list_head(&ab->frames)->data;
		++ab->overrun;
		ab->cur_sz -= mbuf_get_left(old->mb);
		pool_give(ab, old);
	}
	SV_ASSERT(counts_sane(ab));
}

/* Drops whole frames from the front so that the first delivering read
 * starts at most wish_sz behind the newest audio, but never below one
 * read of n bytes: a trim that emptied the buffer would hand the reader
 * nothing while telling it that it got audio. */
void first_read_trim(struct svaubuf *ab, size_t n)
{
	while (ab->cur_sz > ab->wish_sz && !list_isempty(&ab->frames)) {
		struct frame *f = (struct frame *)list_head(&ab->frames)->data;
		const size_t sz = mbuf_get_left(f->mb);
		SV_ASSERT(sz <= ab->cur_sz);
		if (ab->cur_sz - sz < n)
			break;
		ab->cur_sz -= sz;
		pool_give(ab, f);
	}
}

/* Copies n bytes (or what there is) from the front into the reader's
 * frame, which takes the metadata of the first frame read (lock held). */
void frames_copy(struct svaubuf *ab, struct auframe *af, size_t n)
{
	uint8_t *p = (uint8_t *)af->sampv;
	bool first = true;

	while (n && !list_isempty(&ab->frames)) {
		struct frame *f = (struct frame *)list_head(&ab->frames)->data;
		const size_t left = mbuf_get_left(f->mb);
		const size_t k = left < n ? left : n;

		if (first) {
			af->fmt = f->af.fmt;
			af->srate = f->af.srate;
			af->ch = f->af.ch;
			af->id = f->af.id;
			af->timestamp = f->af.timestamp;
			first = false;
		}

		SV_ASSERT(k <= ab->cur_sz);
		(void)mbuf_read_mem(f->mb, p, k);
		p += k;
		n -= k;
		ab->cur_sz -= k;

		if (k == left) {
			pool_give(ab, f);
		}
		else if (f->af.srate && f->af.ch && sampfmt_size(f->af.fmt)) {
			f->af.timestamp += auframe_bytes_to_timestamp(&f->af, k);
		}
	}
}

} // namespace

int svaubuf_alloc(struct svaubuf **abp, size_t min_sz, size_t max_sz)
{
	if (!abp)
		return EINVAL;

	struct svaubuf *ab = mem_new<struct svaubuf>(svaubuf_destructor);
	if (!ab)
		return ENOMEM;

	ab->wish_sz = min_sz;
	ab->fill_sz = min_sz;
	ab->max_sz = max_sz;

	if (pool_extend(ab, POOL_INITIAL)) {
		mem_deref(ab);
		return ENOMEM;
	}

	*abp = ab;
	return 0;
}

int svaubuf_set_id(struct svaubuf *ab, const char *id)
{
	if (!ab)
		return EINVAL;

	char *copy = nullptr;
	if (id) {
		int err = str_dup(&copy, id);
		if (err)
			return err;
	}

	std::lock_guard<std::mutex> lk(ab->lock);
	mem_deref(ab->id);
	ab->id = copy;
	return 0;
}

int svaubuf_resize(struct svaubuf *ab, size_t min_sz, size_t max_sz)
{
	if (!ab)
		return EINVAL;
	{
		std::lock_guard<std::mutex> lk(ab->lock);
		ab->wish_sz = min_sz;
		ab->max_sz = max_sz;
	}
	svaubuf_flush(ab);
	return 0;
}

void svaubuf_flush(struct svaubuf *ab)
{
	if (!ab)
		return;

	std::lock_guard<std::mutex> lk(ab->lock);
	frames_clear(ab);
	ab->fill_sz = ab->wish_sz;
	ab->cur_sz = 0;
	ab->wr_sz = 0;
}

int svaubuf_append_auframe(struct svaubuf *ab, struct mbuf *mb,
			   const struct auframe *af)
{
	if (!ab || !mb)
		return EINVAL;

	std::lock_guard<std::mutex> lk(ab->lock);
	struct frame *f = pool_take(ab);
	if (!f)
		return ENOMEM;
	f->mb = (struct mbuf *)mem_ref(mb);
	frame_queue(ab, f, af);
	return 0;
}

int svaubuf_write_auframe(struct svaubuf *ab, const struct auframe *af)
{
	if (!ab || !af)
		return EINVAL;

	const size_t sz = auframe_size(af);
	if (sz && !af->sampv)
		return EINVAL;

	std::lock_guard<std::mutex> lk(ab->lock);
	struct frame *f = pool_take(ab);
	if (!f)
		return ENOMEM;

	if (!f->own) {
		f->own = mbuf_alloc(sz);
	}
	else if (f->own->size < sz && mbuf_resize(f->own, sz)) {
		f->own = (struct mbuf *)mem_deref(f->own);
	}
	if (!f->own) {
		list_append(&ab->pool, &f->le, f);
		return ENOMEM;
	}

	mbuf_rewind(f->own);
	(void)mbuf_write_mem(f->own, (const uint8_t *)af->sampv, sz);
	f->own->pos = 0;
	f->mb = f->own;
	frame_queue(ab, f, af);
	return 0;
}

bool svaubuf_read_auframe_ur(struct svaubuf *ab, struct auframe *af)
{
	if (!ab || !af)
		return true;

	const size_t n = auframe_size(af);
	bool ur = false;

	std::lock_guard<std::mutex> lk(ab->lock);

	if (ab->fill_sz) {
		auframe_mute(af);
		ur = true;
	}
	else {
		if (ab->cur_sz < n) {
			++ab->underrun;
			auframe_mute(af);
			ab->fill_sz = ab->wish_sz;
			ur = true;
		}
		if (!ab->started && ab->wish_sz)
			first_read_trim(ab, n);
		ab->started = true;
		frames_copy(ab, af, n);
	}

	/* A wish size that is not a multiple of the packet size must not stall
	 * the buffer: the rest smaller than a packet is cleared by reads. */
	if (ab->fill_sz && ab->fill_sz < ab->pkt_sz)
		ab->fill_sz = ab->fill_sz > n ? ab->fill_sz - n : 0;

	return ur;
}

void svaubuf_read_auframe(struct svaubuf *ab, struct auframe *af)
{
	(void)svaubuf_read_auframe_ur(ab, af);
}

size_t svaubuf_cur_size(const struct svaubuf *ab)
{
	if (!ab)
		return 0;

	std::lock_guard<std::mutex> lk(ab->lock);
	return ab->cur_sz;
}

int svaubuf_stats(const struct svaubuf *ab, struct svaubuf_stat *st)
{
	if (!ab || !st)
		return EINVAL;

	std::lock_guard<std::mutex> lk(ab->lock);
	st->wish_sz = ab->wish_sz;
	st->cur_sz = ab->cur_sz;
	st->fill_sz = ab->fill_sz;
	st->started = ab->started;
	st->overrun = ab->overrun;
	st->underrun = ab->underrun;
	return 0;
}
