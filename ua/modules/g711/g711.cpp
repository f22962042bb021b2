// The G.711 module: registers the PCMU and PCMA audio codecs.
#include "aucodec.h"
#include "module.h"
#include "remau.h"
#include "svua.h"

namespace {

/* librem's encoders negate the sample in 16 bits: -32768 stays negative
 * and indexes their tables out of bounds. */
int16_t pcm_sample(int16_t v)
{
	// Only the lowest value changes, from -32768 to -32767.
	return v == INT16_MIN ? -INT16_MAX : v;
}

/* The two laws differ only in their code words: one per sample. */
typedef uint8_t (law_encode_h)(int16_t l);
typedef int16_t (law_decode_h)(uint8_t c);

// Shared by both encoders, with the law as a parameter. *len is the room in bytes on entry and the
// bytes written on success; on an error it keeps its value. One sample makes one byte: 160
// samples, 20 ms at 8000 Hz, need and fill 160 bytes.
int encode(law_encode_h *law, uint8_t *buf, size_t *len,
	   enum sample_fmt fmt, const void *sampv, size_t sampc)
{
	if (!buf || !len || !sampv)
		return EINVAL;
	if (*len < sampc)
		return ENOMEM;
	if (fmt != SAMPFMT_S16LE)
		return ENOTSUP;

	const int16_t *p = (const int16_t *)sampv;
	for (size_t i = 0; i < sampc; i++)
		buf[i] = law(pcm_sample(p[i]));
	*len = sampc;
	return 0;
}

// The reverse of encode: *sampc is the room in samples on entry and the count on success, one for
// each input byte. An empty payload succeeds with a count of 0.
int decode(law_decode_h *law, enum sample_fmt fmt, void *sampv,
	   size_t *sampc, const uint8_t *buf, size_t len)
{
	if (!sampv || !sampc || !buf)
		return EINVAL;
	if (*sampc < len)
		return ENOMEM;
	if (fmt != SAMPFMT_S16LE)
		return ENOTSUP;

	int16_t *p = (int16_t *)sampv;
	for (size_t i = 0; i < len; i++)
		p[i] = law(buf[i]);
	*sampc = len;
	return 0;
}

// G.711 keeps no state between samples, so this and the three wrappers below ignore the codec
// state, and the marker is neither set nor read.
int pcmu_encode(void *aes, bool *marker, uint8_t *buf, size_t *len,
		enum sample_fmt fmt, const void *sampv, size_t sampc)
{
	return encode(g711_pcm2ulaw, buf, len, fmt, sampv, sampc);
}

int pcmu_decode(void *ads, enum sample_fmt fmt, void *sampv, size_t *sampc,
		bool marker, const uint8_t *buf, size_t len)
{
	return decode(g711_ulaw2pcm, fmt, sampv, sampc, buf, len);
}

int pcma_encode(void *aes, bool *marker, uint8_t *buf, size_t *len,
		enum sample_fmt fmt, const void *sampv, size_t sampc)
{
	return encode(g711_pcm2alaw, buf, len, fmt, sampv, sampc);
}

int pcma_decode(void *ads, enum sample_fmt fmt, void *sampv, size_t *sampc,
		bool marker, const uint8_t *buf, size_t len)
{
	return decode(g711_alaw2pcm, fmt, sampv, sampc, buf, len);
}

// Payload types 0 here and 8 for PCMA are the static RTP assignments for these codecs at 8000 Hz
// mono.
struct aucodec pcmu = {
	.pt = "0", .name = "PCMU", .srate = 8000, .crate = 8000,
	.ch = 1, .pch = 1, .ench = pcmu_encode, .dech = pcmu_decode,
};

struct aucodec pcma = {
	.pt = "8", .name = "PCMA", .srate = 8000, .crate = 8000,
	.ch = 1, .pch = 1, .ench = pcma_encode, .dech = pcma_decode,
};

int g711_init(void)
{
	aucodec_register(svua_aucodecl(), &pcmu);
	aucodec_register(svua_aucodecl(), &pcma);
	return 0;
}

int g711_close(void)
{
	aucodec_unregister(&pcma);
	aucodec_unregister(&pcmu);
	return 0;
}

} // namespace

const struct mod_export exports_g711 = {
	"g711", "audio codec", g711_init, g711_close,
};
