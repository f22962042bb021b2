// The audio frame buffer: a thread-safe FIFO of audio frames between a
// producer and a consumer that run at their own pace on different threads
// (capture and sending, decoding and playing, file loading and reading).
// libre's own aubuf_* has another behaviour; these are the project's.
#pragma once

#include "compat.h"

struct svaubuf;

struct svaubuf_stat {
	size_t wish_sz;    /* fill required before audio is delivered */
	size_t cur_sz;     /* bytes queued */
	size_t fill_sz;    /* bytes still to arrive before reads deliver */
	bool started;      /* a read has delivered audio */
	uint64_t overrun;  /* appends that found the buffer above its maximum */
	uint64_t underrun; /* reads that found less than a frame */
};

/* min_sz: the fill a read waits for after a start, flush or underrun;
 * max_sz: above it an append drops the oldest frame (0: no limit). */
int  svaubuf_alloc(struct svaubuf **abp, size_t min_sz, size_t max_sz);
int  svaubuf_set_id(struct svaubuf *ab, const char *id);
int  svaubuf_resize(struct svaubuf *ab, size_t min_sz, size_t max_sz);
void svaubuf_flush(struct svaubuf *ab);

/* Queues the unread bytes of mb (referenced, not copied) with the frame's
 * metadata (af may be NULL). */
int  svaubuf_append_auframe(struct svaubuf *ab, struct mbuf *mb,
			    const struct auframe *af);
/* Queues a copy of the frame's samples; in steady state the copy reuses
 * the storage of frames already read, so it does not allocate. */
int  svaubuf_write_auframe(struct svaubuf *ab, const struct auframe *af);

/* Fills the reader's frame (its format, sample pointer and count given)
 * and gives it the metadata of the audio read. True when the read did not
 * deliver a whole frame of audio (filling, or an underrun). */
bool svaubuf_read_auframe_ur(struct svaubuf *ab, struct auframe *af);
void svaubuf_read_auframe(struct svaubuf *ab, struct auframe *af);

size_t svaubuf_cur_size(const struct svaubuf *ab);
int    svaubuf_stats(const struct svaubuf *ab, struct svaubuf_stat *st);
