// The jitter buffer's packet input: the input is a series of RTP packets,
// each with a two-byte length and a one-byte arrival step; every packet
// that decodes is put in, and the buffer is drained between them.
#include "svjbuf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	struct svjbuf *jb = nullptr;
	if (svjbuf_alloc(&jb, 20, 160, 32))
		return 0;
	svjbuf_set_srate(jb, 8000);

	uint64_t now = 1000;
	size_t at = 0;
	while (at + 3 <= size) {
		const size_t len = ((size_t)data[at] << 8 | data[at + 1]) % 1500;
		now += data[at + 2];
		at += 3;
		if (len > size - at)
			break;
		struct mbuf *mb = mbuf_alloc(len + 1);
		if (!mb)
			break;
		(void)mbuf_write_mem(mb, data + at, len);
		mb->pos = 0;
		at += len;
		struct rtp_header hdr;
		if (!rtp_hdr_decode(&hdr, mb))
			(void)svjbuf_put(jb, &hdr, now, mb);
		mem_deref(mb);

		for (int i = 0; i < 64 && svjbuf_next_play(jb) == 0; i++) {
			struct rtp_header out;
			struct mbuf *got = nullptr;
			const int err = svjbuf_get(jb, &out, &got);
			mem_deref(got);
			if (err && err != EAGAIN)
				break;
		}
	}
	mem_deref(jb);
	return 0;
}
