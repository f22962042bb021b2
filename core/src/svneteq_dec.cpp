// Decoders of the receive engine: Opus (mono at 48 kHz, with its in-band
// FEC and its own concealment, deep PLC from complexity 5 on) and G.711
// µ-law and A-law at 8 kHz.
#include "svneteq_int.h"

#include <opus.h>
#include <rem_g711.h>

#include <strings.h>

// The opus pointer stays null for G.711, whose decoding keeps no state; the destructor and
// nq_dec_reset test for that.
struct nq_dec {
	enum nq_codec codec;
	OpusDecoder *opus;
};

namespace {

// Also runs when nq_dec_alloc gives up halfway, so opus may still be null here.
void dec_destructor(void *arg)
{
	struct nq_dec *dec = (struct nq_dec *)arg;
	if (dec->opus)
		opus_decoder_destroy(dec->opus);
}

bool has_lbrr(const uint8_t *p, size_t len)
{
	return len >= 3 && opus_packet_has_lbrr(p, (opus_int32)len) > 0;
}

} // namespace

int nq_codec_find(const char *name, enum nq_codec *codec)
{
	if (!name || !codec)
		return EINVAL;
	if (!strcasecmp(name, "opus"))
		*codec = NQ_OPUS;
	else if (!strcasecmp(name, "PCMU"))
		*codec = NQ_PCMU;
	else if (!strcasecmp(name, "PCMA"))
		*codec = NQ_PCMA;
	else
		return ENOTSUP;
	return 0;
}

uint32_t nq_codec_srate(enum nq_codec codec)
{
	return codec == NQ_OPUS ? 48000 : 8000;
}

int nq_dec_alloc(struct nq_dec **decp, enum nq_codec codec,
		 int32_t complexity)
{
	if (!decp)
		return EINVAL;

	struct nq_dec *dec = (struct nq_dec *)mem_zalloc(sizeof(*dec),
							 dec_destructor);
	if (!dec)
		return ENOMEM;
	dec->codec = codec;

	if (codec == NQ_OPUS) {
		int oerr = 0;
		dec->opus = opus_decoder_create(48000, 1, &oerr);
		if (!dec->opus) {
			mem_deref(dec);
			return ENOMEM;
		}
		// A negative complexity leaves the codec's default in place. On failure *decp is left
		// untouched.
		if (complexity >= 0 &&
		    opus_decoder_ctl(dec->opus, OPUS_SET_COMPLEXITY(complexity))
		    != OPUS_OK) {
			mem_deref(dec);
			return EINVAL;
		}
	}

	*decp = dec;
	return 0;
}

enum nq_codec nq_dec_codec(const struct nq_dec *dec)
{
	return dec->codec;
}

int nq_dec_parse(struct nq_dec *dec, const uint8_t *p, size_t len,
		 uint32_t ts, struct nq_frame frv[2], size_t *frc)
{
	*frc = 0;
	if (!len || !p)
		return EBADMSG;

	if (dec->codec != NQ_OPUS) {
		if (len > NQ_PKT_MAX)
			return EBADMSG;
		// G.711 carries one byte per sample, so the length is also the duration: 160 bytes last 20
		// ms at 8 kHz.
		frv[(*frc)++] = nq_frame{ts, false, (uint32_t)len};
		return 0;
	}

	const int n = opus_packet_get_nb_samples(p, (opus_int32)len, 48000);
	const int s = opus_packet_get_samples_per_frame(p, 48000);
	if (n <= 0 || n > NQ_PKT_MAX)
		return EBADMSG;

	// The FEC copy holds the one frame before this packet: with 960-sample frames and ts 9600 it
	// is placed at 8640. It must stay ahead of the packet's own frame, because svneteq_insert
	// walks the array backwards to put the own frame in first.
	if (has_lbrr(p, len))
		frv[(*frc)++] = nq_frame{ts - (uint32_t)s, true, (uint32_t)s};
	frv[(*frc)++] = nq_frame{ts, false, (uint32_t)n};
	return 0;
}

bool nq_dec_is_dtx(const struct nq_dec *dec, size_t len)
{
	return dec->codec == NQ_OPUS && len < 3;
}

int nq_dec_decode(struct nq_dec *dec, const uint8_t *p, size_t len,
		  bool fec, uint32_t dur, int16_t *out, size_t cap)
{
	switch (dec->codec) {

	case NQ_OPUS: {
		size_t room = cap < (size_t)NQ_PKT_MAX ? cap
						      : (size_t)NQ_PKT_MAX;
		// With FEC, libopus takes the size as the length of the lost audio, not just as room, so
		// it is cut to the frame's duration: 960 rather than the 8192 that may be free.
		if (fec && dur < room)
			room = dur;
		const int n = opus_decode(dec->opus, p, (opus_int32)len, out,
					  (int)room, fec ? 1 : 0);
		return n < 0 ? -1 : n;
	}

	case NQ_PCMU:
	case NQ_PCMA:
		if (len > cap)
			return -1;
		for (size_t i = 0; i < len; i++)
			out[i] = dec->codec == NQ_PCMU ? g711_ulaw2pcm(p[i])
						       : g711_alaw2pcm(p[i]);
		return (int)len;
	}
	return -1;
}

bool nq_dec_has_plc(const struct nq_dec *dec)
{
	return dec->codec == NQ_OPUS;
}

int nq_dec_plc(struct nq_dec *dec, int16_t *out, size_t n)
{
	if (dec->codec != NQ_OPUS)
		return ENOTSUP;
	// A null packet asks libopus for concealment. It accepts only multiples of 2.5 ms (120 samples
	// at 48 kHz), hence the rounding up in conceal().
	const int got = opus_decode(dec->opus, nullptr, 0, out, (int)n, 0);
	return got == (int)n ? 0 : EIO;
}

void nq_dec_reset(struct nq_dec *dec)
{
	if (dec->opus)
		(void)opus_decoder_ctl(dec->opus, OPUS_RESET_STATE);
}
