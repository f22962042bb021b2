// Memo clips as Ogg Opus: the identification and comment pages, then
// pages of up to one second of 20 ms packets; and the reading back.
#include "memo_ogg.h"
#include "le_bytes.h"

#include <ogg/ogg.h>
#include <opus.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

// Turns interleaved 16 kHz stereo into an Ogg Opus file and back into mono samples. For writing,
// write_stream sends two header packets and then the encoded audio through put_packet, which hands
// finished pages to write_page. For reading, the whole file goes into libogg's sync buffer, pages
// and then packets come out, and decode_packet appends samples to the caller's vector. The
// pre-skip links the two directions: it is stored in 48 kHz samples, and the reader divides it by
// 3 to drop the encoder's lead-in.
enum {
	BITRATE = 32000,
	PACKET_MAX = 1500,
	DECODE_MAX = 1920,
	PAGE_FILL = 1 << 16,   /* pages end by packet count, not by size */
};

const char VENDOR[] = "sv-ilo";

bool write_page(FILE *f, const ogg_page *og)
{
	return fwrite(og->header, 1, (size_t)og->header_len, f) ==
		       (size_t)og->header_len &&
	       fwrite(og->body, 1, (size_t)og->body_len, f) ==
		       (size_t)og->body_len;
}

/* Puts one packet in and, when asked, writes everything as a page. */
bool put_packet(ogg_stream_state *os, FILE *f, uint8_t *data, long len,
		int64_t granule, int64_t no, bool bos, bool eos, bool flush)
{
	ogg_packet op = {data, len, bos ? 1 : 0, eos ? 1 : 0, granule, no};
	if (ogg_stream_packetin(os, &op))
		return false;
	ogg_page og;
	// Without flush the packet only waits in the stream state. One flush can give several pages,
	// hence the loop.
	while (flush && ogg_stream_flush_fill(os, &og, PAGE_FILL))
		if (!write_page(f, &og))
			return false;
	return true;
}

int write_stream(FILE *f, OpusEncoder *enc, uint16_t preskip,
		 const int16_t *stereo, size_t frames)
{
	ogg_stream_state os;
	std::random_device rd;
	if (ogg_stream_init(&os, (int)rd()))
		return ENOMEM;

	uint8_t head[19] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2};
	le_put16(head + 10, preskip);
	le_put32(head + 12, MEMO_RATE);
	// 8 bytes of magic, 4 of length, 6 of vendor text and 4 for a comment count of zero make 22: a
	// longer VENDOR needs a larger array.
	uint8_t tags[22] = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's'};
	le_put32(tags + 8, sizeof(VENDOR) - 1);
	memcpy(tags + 12, VENDOR, sizeof(VENDOR) - 1);

	int err = put_packet(&os, f, head, sizeof(head), 0, 0, true, false,
			     true) &&
		  put_packet(&os, f, tags, sizeof(tags), 0, 1, false, false,
			     true) ? 0 : EIO;

	// The two headers took packet numbers 0 and 1.
	int64_t no = 2;
	for (size_t at = 0; !err && at < frames; at += MEMO_FRAME, ++no) {
		// Zeroed for each frame, so a short last one is padded with silence to the full 20 ms the
		// encoder needs.
		int16_t pcm[MEMO_FRAME * 2] = {};
		const size_t frame = MEMO_FRAME;
		const size_t n = frames - at < frame ? frames - at : frame;
		memcpy(pcm, stereo + at * 2, n * 2 * sizeof(int16_t));
		uint8_t pkt[PACKET_MAX];
		const int len = opus_encode(enc, pcm, MEMO_FRAME, pkt,
					    sizeof(pkt));
		if (len < 0) {
			err = EINVAL;
			break;
		}
		const bool last = at + n >= frames;
		// Granule positions count 48 kHz samples, three per frame here, and include the pre-skip.
		// Only real frames count: a clip of 400 ends at preskip + 1200, not + 1920, which lets a
		// player trim the padding.
		const int64_t granule = preskip + 3 * (int64_t)(at + n);
		// Audio starts at number 2, so the first full page ends at no = 51, after 50 packets. The
		// last packet is flushed at once, however few wait.
		if (!put_packet(&os, f, pkt, len, granule, no, false, last,
				last || (no - 1) % MEMO_PAGE_PACKETS == 0))
			err = EIO;
	}
	ogg_stream_clear(&os);
	return err;
}

/* Decodes one audio packet into mono samples of the chosen voices. */
void decode_packet(OpusDecoder *dec, const ogg_packet &op,
		   enum memo_voices voices, size_t *skip,
		   std::vector<int16_t> &out)
{
	int16_t pcm[DECODE_MAX * 2];
	const int n = opus_decode(dec, op.packet, (opus_int32)op.bytes, pcm,
				  DECODE_MAX, 0);
	// A packet that fails to decode gives a negative n and adds no samples.
	for (int i = 0; i < n; i++) {
		if (*skip) {
			--*skip;
			continue;
		}
		// Held as int, so the sum can't overflow 16 bits: 30000 and 20000 give 25000.
		const int l = pcm[2 * i], r = pcm[2 * i + 1];
		out.push_back((int16_t)(voices == MEMO_ME ? l
					: voices == MEMO_THEM ? r
					: (l + r) / 2));
	}
}

} // namespace

int memo_ogg_write(const char *path, const int16_t *stereo, size_t frames)
{
	int oerr = 0;
	OpusEncoder *enc = opus_encoder_create(MEMO_RATE, 2,
					       OPUS_APPLICATION_VOIP, &oerr);
	opus_int32 lookahead = 0;
	if (!enc || oerr != OPUS_OK ||
	    opus_encoder_ctl(enc, OPUS_SET_BITRATE(BITRATE)) != OPUS_OK ||
	    opus_encoder_ctl(enc, OPUS_GET_LOOKAHEAD(&lookahead)) != OPUS_OK) {
		if (enc)
			opus_encoder_destroy(enc);
		return EINVAL;
	}
	// Cleared first, so a leftover value is not reported as the reason fopen failed.
	errno = 0;
	FILE *f = fopen(path, "wb");
	if (!f) {
		opus_encoder_destroy(enc);
		return errno ? errno : EIO;
	}
	int err = write_stream(f, enc, (uint16_t)(3 * lookahead), stereo,
			       frames);
	opus_encoder_destroy(enc);
	// fclose writes out what is still buffered, so its failure counts too, but an earlier error is
	// kept.
	if (fclose(f) && !err)
		err = EIO;
	return err;
}

int memo_ogg_read(const char *path, enum memo_voices voices,
		  std::vector<int16_t> &out)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return ENOENT;
	std::string file;
	try {
		file.assign(std::istreambuf_iterator<char>(in),
			    std::istreambuf_iterator<char>());
	}
	catch (const std::bad_alloc &) {
		return ENOMEM;
	}

	int oerr = 0;
	OpusDecoder *dec = opus_decoder_create(MEMO_RATE, 2, &oerr);
	if (!dec)
		return ENOMEM;
	ogg_sync_state oy;
	ogg_stream_state os;
	ogg_sync_init(&oy);
	bool stream = false, broken = false;
	char *buf = ogg_sync_buffer(&oy, (long)file.size());
	if (buf) {
		memcpy(buf, file.data(), file.size());
		ogg_sync_wrote(&oy, (long)file.size());
	}
	size_t packets = 0, skip = 0;
	ogg_page og;
	int r;
	while (buf && !broken && (r = ogg_sync_pageout(&oy, &og)) != 0) {
		// A negative r means libogg had to skip bytes to find a page. The first page's serial
		// number sets up the stream, and a later page with another serial fails in
		// ogg_stream_pagein.
		if (r < 0 || (!stream && ogg_stream_init(
				      &os, ogg_page_serialno(&og)))) {
			broken = true;
			break;
		}
		stream = true;
		if (ogg_stream_pagein(&os, &og)) {
			broken = true;
			break;
		}
		ogg_packet op;
		while (ogg_stream_packetout(&os, &op) == 1) {
			// The length test keeps bytes 10 and 11 in range. They hold the pre-skip, low byte
			// first: 312 becomes 104 samples at 16 kHz.
			if (packets == 0 && op.bytes >= 19 &&
			    !memcmp(op.packet, "OpusHead", 8))
				skip = (op.packet[10] | op.packet[11] << 8) / 3;
			else if (packets >= 2)
				decode_packet(dec, op, voices, &skip, out);
			++packets;
		}
	}
	/* A page cut short stays in the sync buffer. */
	if (oy.fill != oy.returned || packets < 3 || !buf)
		broken = true;
	// The stream state is set up only once a page was found, so it may be cleared only then.
	if (stream)
		ogg_stream_clear(&os);
	ogg_sync_clear(&oy);
	opus_decoder_destroy(dec);
	return broken ? EBADMSG : 0;
}
