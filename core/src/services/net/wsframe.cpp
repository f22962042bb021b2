// WebSocket frame codec and message reader.
#include "services/net/wsframe.h"

#include "log.h"

#include <cerrno>
#include <cstring>

namespace {

// Control opcodes have bit 3 set: WS_CLOSE (0x8), WS_PING (0x9) and WS_PONG (0xa). Such a frame
// may arrive between the fragments of a text message, so the reader keeps its payload in
// r->control and leaves r->msg and r->text as they are.
bool is_control(uint8_t opcode)
{
	return opcode & 0x8;
}

bool opcode_known(uint8_t opcode)
{
	switch (opcode) {
	case WS_CONT: case WS_TEXT: case WS_BINARY:
	case WS_CLOSE: case WS_PING: case WS_PONG:
		return true;
	default:
		return false;
	}
}

/* A new frame's header: which message it belongs to and what happens to
 * its payload. A text message that grows past the max is handed out as
 * dropped to out (ECANCELED when it asks to stop). */
int frame_begin(struct ws_reader *r, ws_reader_h *out, void *arg)
{
	const struct ws_hdr *h = &r->hdr;
	if (h->masked)
		return EBADMSG;   /* a server never masks */
	if (is_control(h->opcode))
		return 0;
	if (h->opcode == WS_CONT) {
		if (r->msg == ws_reader::MSG_NONE)
			return EBADMSG;
	}
	else {
		if (r->msg != ws_reader::MSG_NONE)
			return EBADMSG;
		// Later fragments carry WS_CONT, so the kind of the first frame is kept in r->msg until
		// the final one. A binary message needs a state too, or its continuations would be
		// refused.
		r->msg = h->opcode == WS_TEXT ? ws_reader::MSG_TEXT
					      : ws_reader::MSG_SKIP;
		if (r->text)
			r->text->pos = r->text->end = 0;
	}
	// Tested against the announced length, before any of the payload is stored. With a max of 100
	// and 80 bytes joined, a frame of 20 still passes and one of 21 drops the message.
	if (r->msg == ws_reader::MSG_TEXT &&
	    (r->text ? r->text->end : 0) + h->len > r->max) {
		// Not MSG_NONE: the rest of the message still arrives and has to be passed over. The test
		// above no longer matches then, so a drop is told once.
		r->msg = ws_reader::MSG_SKIP;
		r->dropped++;
		_warning("websock: a message over %zu bytes dropped\n",
			 r->max);
		if (r->text) {
			/* give the memory back: messages this big are rare */
			r->text = (struct mbuf *)mem_deref(r->text);
		}
		static const uint8_t none[1] = {0};
		if (!out(WS_DROPPED, none, 0, arg))
			return ECANCELED;
	}
	return 0;
}

/* The end of a frame: hands out a control frame or a finished message. */
bool frame_end(struct ws_reader *r, ws_reader_h *h, void *arg)
{
	const struct ws_hdr *hdr = &r->hdr;
	if (is_control(hdr->opcode))
		return h(hdr->opcode, r->control, (size_t)hdr->len, arg);
	if (!hdr->fin)
		return true;
	const bool text = r->msg == ws_reader::MSG_TEXT;
	// A final fragment ends a skipped message as well, so that the next message may begin.
	r->msg = ws_reader::MSG_NONE;
	if (!text)
		return true;
	static const uint8_t empty[1] = {0};
	// r->text is still null when no payload byte has needed a buffer; the handler then gets a
	// valid pointer and length 0.
	const bool go_on = r->text ? h(WS_TEXT, r->text->buf, r->text->end, arg)
				   : h(WS_TEXT, empty, 0, arg);
	if (r->text && r->text->size > 65536)
		r->text = (struct mbuf *)mem_deref(r->text);
	else if (r->text)
		r->text->pos = r->text->end = 0;
	return go_on;
}

/* Takes up to n payload bytes of the current frame; the number taken. */
int payload_take(struct ws_reader *r, const uint8_t *data, size_t n)
{
	const struct ws_hdr *hdr = &r->hdr;
	if (is_control(hdr->opcode)) {
		// Fits r->control: ws_hdr_decode refuses control frames over WS_CONTROL_MAX, and n is at
		// most what is left of the frame.
		memcpy(r->control + r->offset, data, n);
		return 0;
	}
	if (r->msg != ws_reader::MSG_TEXT)
		return 0;
	if (!r->text) {
		r->text = mbuf_alloc(4096);
		if (!r->text)
			return ENOMEM;
	}
	return mbuf_write_mem(r->text, data, n);
}

} // namespace

// Each length form tests n before it reads its bytes, so a caller can retry from the same start
// with more of them. hdr may be partly written when the result is not 0.
int ws_hdr_decode(struct ws_hdr *hdr, const uint8_t *buf, size_t n)
{
	if (n < 2)
		return ENODATA;
	const uint8_t b0 = buf[0], b1 = buf[1];
	if (b0 & 0x70)
		return EBADMSG;   /* no extension was negotiated */
	hdr->fin = b0 & 0x80;
	hdr->opcode = b0 & 0x0f;
	hdr->masked = b1 & 0x80;
	if (!opcode_known(hdr->opcode))
		return EBADMSG;
	size_t pos = 2;
	uint64_t len = b1 & 0x7f;
	if (len == 126) {
		if (n < 4)
			return ENODATA;
		// The high byte comes first: a length of 300 arrives as 126, 1, 44, and 1 * 256 + 44 =
		// 300.
		len = (uint64_t)buf[2] << 8 | buf[3];
		pos = 4;
	}
	else if (len == 127) {
		if (n < 10)
			return ENODATA;
		len = 0;
		for (int i = 0; i < 8; i++)
			len = len << 8 | buf[2 + i];
		if (len >> 63)
			return EBADMSG;
		pos = 10;
	}
	if (is_control(hdr->opcode) && (!hdr->fin || len > WS_CONTROL_MAX))
		return EBADMSG;
	if (hdr->masked) {
		if (n < pos + 4)
			return ENODATA;
		memcpy(hdr->mask, buf + pos, 4);
		pos += 4;
	}
	hdr->len = len;
	hdr->size = pos;
	return 0;
}

// Applying the same mask twice restores the data. A payload can be done in pieces: at offset 5 the
// first byte takes mask[1].
void ws_mask_apply(uint8_t *data, size_t len, const uint8_t mask[4],
		   size_t offset)
{
	for (size_t i = 0; i < len; i++)
		data[i] ^= mask[(offset + i) & 3];
}

int ws_frame_encode(struct mbuf *mb, uint8_t opcode, bool fin,
		    const uint8_t *payload, size_t len, const uint8_t *mask)
{
	if (!mb || (len && !payload))
		return EINVAL;
	uint8_t hdr[WS_HDR_MAX];
	size_t pos = 0;
	hdr[pos++] = (uint8_t)((fin ? 0x80 : 0) | (opcode & 0x0f));
	const uint8_t mbit = mask ? 0x80 : 0;
	if (len < 126)
		hdr[pos++] = (uint8_t)(mbit | len);
	else if (len <= 0xffff) {
		hdr[pos++] = mbit | 126;
		hdr[pos++] = (uint8_t)(len >> 8);
		hdr[pos++] = (uint8_t)len;
	}
	else {
		hdr[pos++] = mbit | 127;
		for (int i = 7; i >= 0; i--)
			hdr[pos++] = (uint8_t)((uint64_t)len >> (8 * i));
	}
	if (mask) {
		memcpy(hdr + pos, mask, 4);
		pos += 4;
	}
	int err = mbuf_write_mem(mb, hdr, pos);
	if (err || !len)
		return err;
	// Kept as an index because the next write may move mb->buf. The mask is applied to the copy in
	// mb, so the caller's payload stays unchanged.
	const size_t start = mb->pos;
	err = mbuf_write_mem(mb, payload, len);
	if (!err && mask)
		ws_mask_apply(mb->buf + start, len, mask, 0);
	return err;
}

// Overwrites r->text without releasing it; a reader that has been in use goes through
// ws_reader_reset.
void ws_reader_init(struct ws_reader *r, size_t max)
{
	memset(r, 0, sizeof(*r));
	r->max = max;
}

void ws_reader_reset(struct ws_reader *r)
{
	mem_deref(r->text);
	ws_reader_init(r, r->max);
}

int ws_reader_feed(struct ws_reader *r, const uint8_t *data, size_t len,
		   ws_reader_h *h, void *arg)
{
	// The second condition ends a frame without payload even when its header was the last input;
	// otherwise an empty ping would wait for the next read.
	while (len || (r->in_frame && !r->left)) {
		if (!r->in_frame) {
			/* the header, perhaps split across reads */
			const size_t take = len < WS_HDR_MAX - r->hdr_have
					    ? len : WS_HDR_MAX - r->hdr_have;
			memcpy(r->hdr_buf + r->hdr_have, data, take);
			const size_t had = r->hdr_have;
			int err = ws_hdr_decode(&r->hdr, r->hdr_buf,
						had + take);
			if (err == ENODATA) {
				r->hdr_have += take;
				return 0;
			}
			if (err)
				return err;
			// The bytes held before were too few for a header, so size is greater than had. With 1
			// byte held and a header of 4, used is 3; what was copied beyond that is read again
			// from data as payload.
			const size_t used = r->hdr.size - had;
			data += used;
			len -= used;
			r->hdr_have = 0;
			r->in_frame = true;
			r->left = r->hdr.len;
			r->offset = 0;
			err = frame_begin(r, h, arg);
			if (err)
				return err;
			continue;
		}
		if (r->left) {
			const size_t n = (uint64_t)len < r->left
					 ? len : (size_t)r->left;
			const int err = payload_take(r, data, n);
			if (err)
				return err;
			data += n;
			len -= n;
			r->left -= n;
			r->offset += n;
			if (r->left)
				return 0;
		}
		r->in_frame = false;
		if (!frame_end(r, h, arg))
			return ECANCELED;
	}
	return 0;
}
