// Audio queues: the enqueued buffers in order; the stream's blocks are
// copied into or out of the first one until it is done.
#include "caqueue.h"

#include <cstring>
#include <mutex>

struct caq {
	enum cab_dir dir;
	struct cab_desc desc;
	caq_h *h;
	void *arg;
	char *uid;
	struct list bufs;           /* all of them */
	struct list queue;          /* enqueued, in order */
	std::mutex lock;
	struct cab_stream *stream;
	const struct cab_ops *ops;
};

namespace {

struct qbuf {
	struct caq_buf b;
	struct le all;
};

void caq_destructor(void *arg)
{
	struct caq *q = (struct caq *)arg;
	// The stream closes before any buffer goes, as its callback copies through them. The queue
	// list is then only unlinked, because its links sit inside the buffers that flushing bufs
	// releases.
	caq_stop(q);
	list_clear(&q->queue);
	list_flush(&q->bufs);
	mem_deref(q->uid);
	mem_destruct(q);
}

void qbuf_destructor(void *arg)
{
	struct qbuf *qb = (struct qbuf *)arg;
	list_unlink(&qb->all);
	mem_deref(qb->b.data);
}

/* The first enqueued buffer, taken out when done (lock held). */
struct caq_buf *head(struct caq *q)
{
	struct le *le = list_head(&q->queue);
	return le ? (struct caq_buf *)le->data : nullptr;
}

void io_handler(void *data, size_t bytes, uint64_t sample_time, void *arg)
{
	struct caq *q = (struct caq *)arg;
	uint8_t *p = (uint8_t *)data;
	size_t pos = 0;

	// One block may span several buffers: with 1000 bytes wanted and buffers of 640, the first
	// pass copies 640 and hands that buffer back, the second copies 360 and leaves the next buffer
	// at pos 360.
	while (pos < bytes) {
		struct caq_buf *done = nullptr;
		{
			// The lock covers the list and the copy but ends before the handler is called, since
			// the handler may call caq_enqueue, which takes this same non-recursive mutex.
			std::lock_guard<std::mutex> lk(q->lock);
			struct caq_buf *b = head(q);
			if (!b)
				break;
			const size_t left = (q->dir == CAB_OUTPUT ? b->size
								  : b->capacity) - b->pos;
			const size_t k = std::min(left, bytes - pos);
			if (q->dir == CAB_OUTPUT) {
				memcpy(p + pos, (uint8_t *)b->data + b->pos, k);
			}
			else {
				// Stamped only at the buffer's first byte: a block at frame 480, already read up
				// to byte 640 with 4 bytes a frame, gives 480 + 160 = 640.
				if (!b->pos)
					b->sample_time = sample_time +
						pos / q->desc.bytes_per_frame;
				memcpy((uint8_t *)b->data + b->pos, p + pos, k);
			}
			b->pos += (uint32_t)k;
			pos += k;
			if (b->pos == (q->dir == CAB_OUTPUT ? b->size : b->capacity)) {
				list_unlink(&b->le);
				if (q->dir == CAB_INPUT)
					b->size = b->capacity;
				done = b;
			}
		}
		if (done)
			q->h(q->arg, q, done);
	}

	/* Nothing enqueued: silence out, captured audio dropped. */
	if (q->dir == CAB_OUTPUT && pos < bytes)
		memset(p + pos, 0, bytes - pos);
}

} // namespace

int caq_new(struct caq **qp, enum cab_dir dir, const struct cab_desc *desc,
	    caq_h *h, void *arg)
{
	if (!qp || !desc || !h)
		return EINVAL;
	struct caq *q = mem_new<struct caq>(caq_destructor);
	if (!q)
		return ENOMEM;
	q->dir = dir;
	q->desc = *desc;
	q->h = h;
	q->arg = arg;
	*qp = q;
	return 0;
}

int caq_set_device(struct caq *q, const char *uid)
{
	if (!q || q->stream)
		return EINVAL;
	q->uid = (char *)mem_deref(q->uid);
	return uid ? str_dup(&q->uid, uid) : 0;
}

int caq_alloc_buffer(struct caq *q, uint32_t capacity, struct caq_buf **bp)
{
	if (!q || !capacity || !bp)
		return EINVAL;
	struct qbuf *qb = (struct qbuf *)mem_zalloc(sizeof(*qb),
						    qbuf_destructor);
	if (!qb)
		return ENOMEM;
	qb->b.data = mem_zalloc(capacity, nullptr);
	if (!qb->b.data) {
		mem_deref(qb);
		return ENOMEM;
	}
	qb->b.capacity = capacity;
	list_append(&q->bufs, &qb->all, qb);
	*bp = &qb->b;
	return 0;
}

int caq_enqueue(struct caq *q, struct caq_buf *buf)
{
	// A size above the capacity would make the output copy read past the end of the data.
	if (!q || !buf || buf->size > buf->capacity)
		return EINVAL;
	std::lock_guard<std::mutex> lk(q->lock);
	buf->pos = 0;
	list_append(&q->queue, &buf->le, buf);
	return 0;
}

int caq_start(struct caq *q)
{
	if (!q || q->stream)
		return EINVAL;
	struct le *le = list_head(&q->bufs);
	const size_t period = le ? ((struct qbuf *)le->data)->b.capacity : 0;
	// Kept for caq_stop, so that the implementation that opened the stream also closes it, even if
	// cab_set ran in between.
	q->ops = cab_get();
	return q->ops->open(&q->stream, q->dir, q->uid, &q->desc, period,
			    io_handler, q);
}

void caq_stop(struct caq *q)
{
	if (!q || !q->stream)
		return;
	// Called without the queue's lock, which a callback still running may need in order to finish.
	// It must not be reached from the buffer handler, which runs inside the stream's callback.
	q->ops->close(q->stream);
	q->stream = nullptr;
}
