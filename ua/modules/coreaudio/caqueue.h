// Audio queues over the sound-system layer: a stream with buffers of its
// own that the driver enqueues; the queue hands each buffer back once it
// was played (output) or filled (input), on the sound system's thread.
#pragma once

#include "cabackend.h"

struct caq;

struct caq_buf {
	struct le le;
	void *data;
	uint32_t capacity;     /* bytes */
	uint32_t size;         /* bytes of audio in it */
	uint64_t sample_time;  /* frames of the stream before its first */
	uint32_t pos;          /* bytes played or filled so far */
};

/* A buffer is done; the handler may enqueue it again. */
typedef void (caq_h)(void *arg, struct caq *q, struct caq_buf *buf);

int  caq_new(struct caq **qp, enum cab_dir dir, const struct cab_desc *desc,
	     caq_h *h, void *arg);
/* The device by unique id; none: the default device. */
int  caq_set_device(struct caq *q, const char *uid);
/* Buffers belong to the queue and go with it. */
int  caq_alloc_buffer(struct caq *q, uint32_t capacity, struct caq_buf **bp);
int  caq_enqueue(struct caq *q, struct caq_buf *buf);
/* Opens the stream; blocks of the first buffer's capacity. */
int  caq_start(struct caq *q);
/* Stops at once: no buffer comes back after it returns. */
void caq_stop(struct caq *q);
