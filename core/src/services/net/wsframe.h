// WebSocket frames (RFC 6455) as the client sees them: the header codec,
// masking, and a reader that turns the byte stream from the server into
// whole text messages and control frames. Pure code: no sockets, no
// timers; the connection (websock.h) feeds it.
#pragma once

#include "compat.h"

enum ws_opcode {
	WS_CONT = 0x0,
	WS_TEXT = 0x1,
	WS_BINARY = 0x2,
	WS_CLOSE = 0x8,
	WS_PING = 0x9,
	WS_PONG = 0xa,
	/* never on the wire: what the reader hands out in place of a text
	 * message over its max */
	WS_DROPPED = 0x10,
};

enum {
	WS_HDR_MAX = 14,          /* 2 + 8 bytes of length + 4 of mask */
	WS_CONTROL_MAX = 125,     /* payload of a control frame */
};

struct ws_hdr {
	bool fin;
	uint8_t opcode;
	bool masked;
	uint8_t mask[4];
	uint64_t len;             /* payload bytes */
	size_t size;              /* header bytes */
};

/* The header at the start of buf[0..n): 0 with hdr filled; ENODATA when
 * more bytes are needed; EBADMSG when it is not a valid header (reserved
 * bits or opcodes, a length with its top bit set, a control frame that is
 * fragmented or longer than 125 bytes). */
int ws_hdr_decode(struct ws_hdr *hdr, const uint8_t *buf, size_t n);

/* XORs data with the mask; offset is the position of data[0] within the
 * frame's payload. */
void ws_mask_apply(uint8_t *data, size_t len, const uint8_t mask[4],
		   size_t offset);

/* Appends one frame to mb: masked with mask when given (a client's frames
 * always are), else plain. */
int ws_frame_encode(struct mbuf *mb, uint8_t opcode, bool fin,
		    const uint8_t *payload, size_t len, const uint8_t *mask);

/* What the reader hands out: a whole text message (opcode WS_TEXT, every
 * fragment joined), one control frame (WS_PING, WS_PONG, WS_CLOSE), or
 * WS_DROPPED (no data) once for a text message over the max, as soon as
 * its size is known to pass it. The data is valid during the call only.
 * Returns false to stop reading (the reader must not be fed again before
 * ws_reader_reset). */
typedef bool (ws_reader_h)(uint8_t opcode, const uint8_t *data, size_t len,
			   void *arg);

/* The reader's state between two reads. A message longer than max is not
 * buffered: it is dropped, with a log line and WS_DROPPED, and its
 * remaining frames are skipped. Binary messages are skipped whole. */
struct ws_reader {
	size_t max;
	uint8_t hdr_buf[WS_HDR_MAX];
	size_t hdr_have;
	struct ws_hdr hdr;
	bool in_frame;            /* reading a frame's payload */
	uint64_t left;            /* of that payload */
	uint64_t offset;          /* of that payload already read */
	enum { MSG_NONE, MSG_TEXT, MSG_SKIP } msg;
	struct mbuf *text;        /* the text message being joined */
	uint8_t control[WS_CONTROL_MAX];
	size_t dropped;           /* messages dropped for their size */
};

void ws_reader_init(struct ws_reader *r, size_t max);
/* Frees what the reader holds; it can be initialised again. */
void ws_reader_reset(struct ws_reader *r);
/* Reads the next bytes of the stream; h is called for each message and
 * control frame they complete. EBADMSG on a protocol error (a masked frame
 * from the server, a continuation without a message, a new message while
 * one is open, a bad header): the stream cannot go on. ENOMEM.
 * ECANCELED when h asked to stop. */
int ws_reader_feed(struct ws_reader *r, const uint8_t *data, size_t len,
		   ws_reader_h *h, void *arg);
