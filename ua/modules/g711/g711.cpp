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
	return v == INT16_MIN ? -INT16_MAX : v;
}

/* The caller's checks of both directions. */
int check_encode(const uint8_t *buf, const size_t *len, const void *sampv,
		 size_t sampc, enum sample_fmt fmt)
{
	if (!buf || !len || !sampv)
		return EINVAL;
	if (*len < sampc)
		return ENOMEM;
	if (fmt != SAMPFMT_S16LE)
		return ENOTSUP;
	return 0;
}

int check_decode(const void *sampv, const size_t *sampc, const uint8_t *buf,
		 size_t len, enum sample_fmt fmt)
{
	if (!sampv || !sampc || !buf)
		return EINVAL;
	if (*sampc < len)
		return ENOMEM;
	if (fmt != SAMPFMT_S16LE)
		return ENOTSUP;
	return 0;
}

int pcmu_encode(void *aes, bool *marker, uint8_t *buf, size_t *len,
		enum sample_fmt fmt, const void *sampv, size_t sampc)
{
	int err = check_encode(buf, len, sampv, sampc, fmt);
	if (err)
		return err;

	const int16_t *p = (const int16_t *)sampv;
	for (size_t i = 0; i < sampc; i++)
		buf[i] = g711_pcm2ulaw(pcm_sample(p[i]));
	*len = sampc;
	return 0;
}

int pcmu_decode(void *ads, enum sample_fmt fmt, void *sampv, size_t *sampc,
		bool marker, const uint8_t *buf, size_t len)
{
	int err = check_decode(sampv, sampc, buf, len, fmt);
	if (err)
		return err;

	int16_t *p = (int16_t *)sampv;
	for (size_t i = 0; i < len; i++)
		p[i] = g711_ulaw2pcm(buf[i]);
	*sampc = len;
	return 0;
}

int pcma_encode(void *aes, bool *marker, uint8_t *buf, size_t *len,
		enum sample_fmt fmt, const void *sampv, size_t sampc)
{
	int err = check_encode(buf, len, sampv, sampc, fmt);
	if (err)
		return err;

	const int16_t *p = (const int16_t *)sampv;
	for (size_t i = 0; i < sampc; i++)
		buf[i] = g711_pcm2alaw(pcm_sample(p[i]));
	*len = sampc;
	return 0;
}

int pcma_decode(void *ads, enum sample_fmt fmt, void *sampv, size_t *sampc,
		bool marker, const uint8_t *buf, size_t len)
{
	int err = check_decode(sampv, sampc, buf, len, fmt);
	if (err)
		return err;

	int16_t *p = (int16_t *)sampv;
	for (size_t i = 0; i < len; i++)
		p[i] = g711_alaw2pcm(buf[i]);
	*sampc = len;
	return 0;
}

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
