// The "auresamp" filter: resamples every frame to the rate and channels of
// the side it serves (the encoder's, or the player's) and converts it to
// that side's sample format.
#include "aufilt.h"
#include "log.h"
#include "module.h"
#include "remau.h"
#include "svua.h"

namespace {

// Each direction keeps its own target format, resampler and buffers, made at the first update call
// and reached again through the filter state passed to encode or decode. Both run the same path:
// input to 16-bit if needed, resampling, then 16-bit to the target format if needed. The frame is
// rewritten in place to describe the result, whose samples lie in the filter's buffers and hold
// only until the next frame or the state's release.
struct resamp {
	uint32_t srate;          /* target */
	uint8_t ch;
	enum sample_fmt fmt;
	struct auresamp rs;
	int16_t *outv;
	size_t outsz;            /* bytes */
	void *convv;             /* non-16-bit input or output */
	size_t convsz;
	const char *label;       /* until the first frame was logged */
};

// af has to stay the first member: the filter API hands back a pointer to it, which encode casts
// to the whole struct.
struct resamp_enc {
	struct aufilt_enc_st af;
	struct resamp r;
};

struct resamp_dec {
	struct aufilt_dec_st af;
	struct resamp r;
};

void buffers_free(struct resamp *r)
{
	r->outv = (int16_t *)mem_deref(r->outv);
	r->outsz = 0;
	r->convv = mem_deref(r->convv);
	r->convsz = 0;
}

void enc_destructor(void *arg)
{
	buffers_free(&((struct resamp_enc *)arg)->r);
}

void dec_destructor(void *arg)
{
	buffers_free(&((struct resamp_dec *)arg)->r);
}

// Grows a buffer and never shrinks it. On failure the pointer and size stay as they were, so the
// destructor can still free the old buffer.
int buffer_reserve(void **bufp, size_t *szp, size_t need)
{
	if (*szp >= need)
		return 0;
	/* libre's mem_realloc does not take a NULL buffer. */
	void *buf = *bufp ? mem_realloc(*bufp, need) : mem_alloc(need, nullptr);
	if (!buf)
		return ENOMEM;
	*bufp = buf;
	*szp = need;
	return 0;
}

int resamp_run(struct resamp *r, struct auframe *af)
{
	if (r->label) {
		_debug("auresamp: resample %s %u/%u (%s) --> %u/%u (%s)\n",
		       r->label, af->srate, af->ch, sampfmt_name(af->fmt),
		       r->srate, r->ch, sampfmt_name(r->fmt));
		r->label = nullptr;
	}
	// Both values are divisors in the output size below.
	if (!af->ch || !af->srate)
		return EINVAL;

	// A frame already at the target rate and channel count passes through untouched, and the
	// buffers are given back until resampling is needed again.
	if (af->srate == r->srate && af->ch == r->ch) {
		buffers_free(r);
		return 0;
	}

	const int src = sampfmt_to_rem(af->fmt);
	const int dst = sampfmt_to_rem(r->fmt);
	if (src < 0 || dst < 0)
		return ENOTSUP;

	/* Enough room for the 16-bit input and for the output in the
	 * target format; grown when frames grow. */
	const size_t outc = (size_t)((uint64_t)af->sampc * r->srate * r->ch /
				     ((uint64_t)af->srate * af->ch)) + r->ch;
	int err = 0;
	const int16_t *inv = (const int16_t *)af->sampv;
	if (af->fmt != SAMPFMT_S16LE || r->fmt != SAMPFMT_S16LE) {
		// convv serves both conversions in turn: it holds the 16-bit input until the resampler has
		// read it, then takes the converted output. It is therefore sized for the larger of the
		// two.
		size_t need = 2 * af->sampc;
		if (outc * sampfmt_size(r->fmt) > need)
			need = outc * sampfmt_size(r->fmt);
		err = buffer_reserve(&r->convv, &r->convsz, need);
		if (err)
			return err;
		if (af->fmt != SAMPFMT_S16LE) {
			auconv_to_s16((int16_t *)r->convv, (enum aufmt)src,
				      af->sampv, af->sampc);
			inv = (const int16_t *)r->convv;
		}
	}

	// Only the input side is compared, because the target is fixed once the state exists. The
	// first frame always gets here, since auresamp_init leaves the input rate at zero.
	if (r->rs.irate != af->srate || r->rs.ich != af->ch) {
		err = auresamp_setup(&r->rs, af->srate, af->ch, r->srate, r->ch);
		if (err) {
			_warning("resample: auresamp_setup error (%m)\n", err);
			return err;
		}
	}

	// With 960 16-bit samples of 48000 Hz stereo going to 16000 Hz mono, outc is 960 * 16000 /
	// 96000 + 1 = 161, or 322 bytes; the input frame's 1920 bytes are more, so 1920 is reserved.
	size_t need = outc * 2;
	if (need < auframe_size(af))
		need = auframe_size(af);
	err = buffer_reserve((void **)&r->outv, &r->outsz, need);
	if (err)
		return err;

	// n goes in as the room in outv, counted in samples, and comes back as the number produced.
	size_t n = r->outsz / 2;
	err = auresamp(&r->rs, r->outv, &n, inv, af->sampc);
	if (err) {
		_warning("resample: auresamp error (%m)\n", err);
		return err;
	}

	af->sampc = n;
	af->srate = r->srate;
	af->ch = r->ch;
	af->fmt = r->fmt;
	if (r->fmt != SAMPFMT_S16LE) {
		auconv_from_s16((enum aufmt)dst, r->convv, r->outv, n);
		af->sampv = r->convv;
	}
	else {
		af->sampv = r->outv;
	}
	return 0;
}

void resamp_init(struct resamp *r, const struct aufilt_prm *prm)
{
	r->srate = prm->srate;
	r->ch = prm->ch;
	r->fmt = prm->fmt;
	auresamp_init(&r->rs);
}

int enc_update(struct aufilt_enc_st **stp, void **ctx, const struct aufilt *af,
	       struct aufilt_prm *prm, const struct audio *au)
{
	if (!stp || !prm || !prm->srate || !prm->ch)
		return EINVAL;

	struct resamp_enc *st = (struct resamp_enc *)*stp;
	if (!st) {
		st = (struct resamp_enc *)mem_zalloc(sizeof(*st),
						     enc_destructor);
		if (!st)
			return ENOMEM;
		resamp_init(&st->r, prm);
		*stp = &st->af;
	}
	// Set on every update, so that the next frame is logged once more.
	st->r.label = "encoder";
	return 0;
}

int dec_update(struct aufilt_dec_st **stp, void **ctx, const struct aufilt *af,
	       struct aufilt_prm *prm, const struct audio *au)
{
	if (!stp || !prm || !prm->srate || !prm->ch)
		return EINVAL;

	struct resamp_dec *st = (struct resamp_dec *)*stp;
	if (!st) {
		st = (struct resamp_dec *)mem_zalloc(sizeof(*st),
						     dec_destructor);
		if (!st)
			return ENOMEM;
		resamp_init(&st->r, prm);
		*stp = &st->af;
	}
	st->r.label = "decoder";
	return 0;
}

int encode(struct aufilt_enc_st *st, struct auframe *af)
{
	return resamp_run(&((struct resamp_enc *)st)->r, af);
}

int decode(struct aufilt_dec_st *st, struct auframe *af)
{
	return resamp_run(&((struct resamp_dec *)st)->r, af);
}

struct aufilt auresamp_filt = {
	.name = "auresamp", .encupdh = enc_update, .ench = encode,
	.decupdh = dec_update, .dech = decode,
};

int auresamp_mod_init(void)
{
	aufilt_register(svua_aufiltl(), &auresamp_filt);
	return 0;
}

int auresamp_mod_close(void)
{
	aufilt_unregister(&auresamp_filt);
	return 0;
}

} // namespace

const struct mod_export exports_auresamp = {
	"auresamp", "filter", auresamp_mod_init, auresamp_mod_close,
};
