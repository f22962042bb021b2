// The Opus decoder with its two ways of concealing a lost packet: the
// library's concealment (with the in-band FEC of the next packet when the
// sender was asked to add it), and concealment by distance, which takes
// the lost audio from the FEC or the deep redundancy (DRED) of a later
// packet.
#include "opus.h"
#include "log.h"

#include <opus.h>

struct opus_decst {
	OpusDecoder *dec;
	uint8_t ch;
	uint32_t srate;
	OpusDREDDecoder *dred_dec;
	OpusDRED *dred;
	const uint8_t *dred_buf;     /* the packet parsed last */
	size_t dred_len;
	int dred_samples;            /* redundancy found in it */
	uint32_t dred_parses;
};

namespace {

void decst_destructor(void *arg)
{
	struct opus_decst *st = (struct opus_decst *)arg;
	if (st->dec)
		opus_decoder_destroy(st->dec);
	if (st->dred_dec)
		opus_dred_decoder_destroy(st->dred_dec);
	if (st->dred)
		opus_dred_free(st->dred);
}

opus_int32 last_duration(OpusDecoder *dec)
{
	opus_int32 d = 0;
	(void)opus_decoder_ctl(dec, OPUS_GET_LAST_PACKET_DURATION(&d));
	return d;
}

/* One decode of the library in the caller's sample format; frames or a
 * negative library error; -ENOTSUP for a format it cannot write. */
int decode_fmt(OpusDecoder *dec, enum sample_fmt fmt, const uint8_t *buf,
	       size_t len, void *sampv, int frames, int fec, bool *is_float)
{
	const opus_int32 l = (opus_int32)len;
	*is_float = fmt == SAMPFMT_FLOAT;
	switch (fmt) {
	case SAMPFMT_S16LE:
		return opus_decode(dec, buf, l, (opus_int16 *)sampv, frames, fec);
	case SAMPFMT_FLOAT:
		return opus_decode_float(dec, buf, l, (float *)sampv, frames, fec);
	default:
		return -ENOTSUP;
	}
}

int decode_result(int n, bool is_float, struct opus_decst *st,
		  size_t *sampc)
{
	if (n == -ENOTSUP)
		return ENOTSUP;
	if (n < 0) {
		_warning(is_float ? "opus: float decode error: %s\n"
				  : "opus: decode error: %s\n",
			 opus_strerror(n));
		return EPROTO;
	}
	*sampc = (size_t)n * st->ch;
	return 0;
}

/* Decodes D samples of the redundancy at dist x D before the packet;
 * ENOENT when the packet carries too little of it. */
int dred_conceal(struct opus_decst *st, enum sample_fmt fmt, void *sampv,
		 size_t *sampc, const uint8_t *buf, size_t len, unsigned dist,
		 opus_int32 dur)
{
	if (buf != st->dred_buf || len != st->dred_len) {
		int end = 0;
		const int n = opus_dred_parse(st->dred_dec, st->dred, buf,
					      (opus_int32)len,
					      (opus_int32)st->srate,
					      (opus_int32)st->srate, &end, 0);
		st->dred_samples = n > 0 ? n : 0;
		st->dred_buf = buf;
		st->dred_len = len;
		++st->dred_parses;
	}

	const int64_t offset = (int64_t)dist * dur;
	if (st->dred_samples < offset)
		return ENOENT;
	if ((size_t)dur * st->ch > *sampc)
		return ENOMEM;

	int n;
	if (fmt == SAMPFMT_FLOAT)
		n = opus_decoder_dred_decode_float(st->dec, st->dred,
						   (opus_int32)offset,
						   (float *)sampv, dur);
	else if (fmt == SAMPFMT_S16LE)
		n = opus_decoder_dred_decode(st->dec, st->dred,
					     (opus_int32)offset,
					     (opus_int16 *)sampv, dur);
	else
		return ENOTSUP;
	if (n <= 0)
		return ENOENT;
	*sampc = (size_t)n * st->ch;
	return 0;
}

} // namespace

int opus_decode_update(void **adsp, const struct aucodec *ac,
		       const char *fmtp)
{
	if (!adsp || !ac || !ac->ch)
		return EINVAL;
	if (*adsp)
		return 0;

	struct opus_decst *st = (struct opus_decst *)mem_zalloc(
		sizeof(*st), decst_destructor);
	if (!st)
		return ENOMEM;
	st->ch = ac->ch;
	st->srate = ac->srate;

	int oerr = 0;
	st->dec = opus_decoder_create((opus_int32)ac->srate, ac->ch, &oerr);
	if (!st->dec) {
		_warning("opus: decoder create: %s\n", opus_strerror(oerr));
		mem_deref(st);
		return ENOMEM;
	}
	if (opus_decoder_complexity >= 0)
		(void)opus_decoder_ctl(st->dec, OPUS_SET_COMPLEXITY(
					       opus_decoder_complexity));

	st->dred_dec = opus_dred_decoder_create(&oerr);
	st->dred = st->dred_dec ? opus_dred_alloc(&oerr) : nullptr;
	if (!st->dred) {
		/* Without either the decoder works without redundancy. */
		if (st->dred_dec)
			opus_dred_decoder_destroy(st->dred_dec);
		st->dred_dec = nullptr;
	}

	*adsp = st;
	return 0;
}

int opus_decode_frm(void *ads, enum sample_fmt fmt, void *sampv,
		    size_t *sampc, bool marker, const uint8_t *buf,
		    size_t len)
{
	struct opus_decst *st = (struct opus_decst *)ads;
	if (!st || !sampv || !sampc || !buf)
		return EINVAL;

	/* The receive side reuses its buffers: a later packet may come at
	 * the address and with the length of the one parsed last. */
	st->dred_buf = nullptr;
	st->dred_len = 0;

	bool is_float;
	const int n = decode_fmt(st->dec, fmt, buf, len, sampv,
				 (int)(*sampc / st->ch), 0, &is_float);
	return decode_result(n, is_float, st, sampc);
}

int opus_decode_pkloss(void *ads, enum sample_fmt fmt, void *sampv,
		       size_t *sampc, const uint8_t *buf, size_t len)
{
	struct opus_decst *st = (struct opus_decst *)ads;
	if (!st || !sampv || !sampc)
		return EINVAL;

	const bool fec = buf && len && opus_packet_loss > 0;

	opus_int32 fs = last_duration(st->dec);
	if (fs <= 0 && fec)
		fs = opus_packet_get_samples_per_frame(buf,
						       (opus_int32)st->srate);
	if (fs <= 0)
		fs = (opus_int32)st->srate / 50;
	const size_t cap = *sampc / st->ch;
	if ((size_t)fs > cap)
		fs = (opus_int32)cap;

	bool is_float;
	const int n = decode_fmt(st->dec, fmt, fec ? buf : nullptr,
				 fec ? len : 0, sampv, fs, fec, &is_float);
	if (n >= 0 && *sampc < (size_t)n * st->ch) {
		_warning("opus: pkloss: buffer too small.\n");
		return ENOMEM;
	}
	return decode_result(n, is_float, st, sampc);
}

int opus_decode_pkloss_dist(void *ads, enum sample_fmt fmt, void *sampv,
			    size_t *sampc, const uint8_t *buf, size_t len,
			    unsigned dist)
{
	struct opus_decst *st = (struct opus_decst *)ads;
	if (!st || !sampv || !sampc || !dist)
		return EINVAL;

	const bool have = buf && len;
	if (dist == 1 && have && opus_packet_has_lbrr(buf, (opus_int32)len) > 0)
		return opus_decode_pkloss(st, fmt, sampv, sampc, buf, len);

	const opus_int32 dur = last_duration(st->dec);
	if (dur > 0 && have && st->dred_dec) {
		const int err = dred_conceal(st, fmt, sampv, sampc, buf, len,
					     dist, dur);
		if (err != ENOENT)
			return err;
	}
	return opus_decode_pkloss(st, fmt, sampv, sampc, nullptr, 0);
}

uint32_t opus_decode_dred_parses(const void *ads)
{
	return ads ? ((const struct opus_decst *)ads)->dred_parses : 0;
}
