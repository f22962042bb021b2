// The "auconv" filter: converts the sample format of every frame, to the
// encoder's format on the sending side and to the player's on the
// receiving side.
#include "aufilt.h"
#include "log.h"
#include "module.h"
#include "remau.h"
#include "svua.h"

namespace {

// Converts audio frames in place of the caller: conv_run writes the samples in the target format
// to a buffer of its own and points the frame at it. The update handlers create one state per
// direction and take the target from the filter parameters, and encode and decode find their state
// again by a cast. The buffer belongs to the state, so a converted frame is valid only until the
// next conversion or the release of the state.
struct conv {
	enum sample_fmt target;
	void *buf;
	size_t sampc;        /* samples the buffer holds */
};

struct conv_enc {
	// Must stay the first member: enc_update hands out its address, and encode casts that back to
	// the whole state. The decoder's state relies on the same layout.
	struct aufilt_enc_st af;
	struct conv c;
};

struct conv_dec {
	struct aufilt_dec_st af;
	struct conv c;
};

void enc_destructor(void *arg)
{
	mem_deref(((struct conv_enc *)arg)->c.buf);
}

void dec_destructor(void *arg)
{
	mem_deref(((struct conv_dec *)arg)->c.buf);
}

/* librem converts to 16-bit from any of its formats, and from 16-bit to
 * float; other targets and sources are refused. */
int conv_run(struct conv *c, struct auframe *af)
{
	// A frame already in the target format keeps its own samples, and no buffer is allocated for
	// it.
	if (af->fmt == c->target)
		return 0;

	const int src = sampfmt_to_rem(af->fmt);
	if (c->target != SAMPFMT_S16LE && c->target != SAMPFMT_FLOAT) {
		_warning("auconv: format not supported (%s)\n",
			 sampfmt_name(c->target));
		return ENOTSUP;
	}
	const bool to_s16 = c->target == SAMPFMT_S16LE;
	// A negative src means that librem has no such format. For a float target even a known source
	// is refused unless it is 16-bit.
	if ((to_s16 && src < 0) || (!to_s16 && af->fmt != SAMPFMT_S16LE)) {
		_warning("auconv: format not supported (%s)\n",
			 sampfmt_name(af->fmt));
		return ENOTSUP;
	}

	// Any change of the sample count, a smaller one too, replaces the buffer. 160 samples to
	// 16-bit take 321 bytes; the extra byte keeps the size above zero for an empty frame.
	if (!c->buf || c->sampc != af->sampc) {
		mem_deref(c->buf);
		c->buf = mem_alloc(af->sampc * sampfmt_size(c->target) + 1,
				   nullptr);
		// After a failed allocation the count is 0 and the buffer null, so the next frame tries
		// again.
		c->sampc = c->buf ? af->sampc : 0;
		if (!c->buf)
			return ENOMEM;
	}

	if (to_s16)
		auconv_to_s16((int16_t *)c->buf, (enum aufmt)src, af->sampv,
			      af->sampc);
	else
		auconv_from_s16(AUFMT_FLOAT, c->buf,
				(const int16_t *)af->sampv, af->sampc);

	af->sampv = c->buf;
	af->fmt = c->target;
	return 0;
}

int enc_update(struct aufilt_enc_st **stp, void **ctx, const struct aufilt *af,
	       struct aufilt_prm *prm, const struct audio *au)
{
	if (!stp || !prm)
		return EINVAL;

	struct conv_enc *st = (struct conv_enc *)mem_zalloc(sizeof(*st),
							    enc_destructor);
	if (!st)
		return ENOMEM;
	// The buffer stays null from the zeroed allocation until a frame needs converting.
	st->c.target = prm->fmt;
	*stp = &st->af;
	return 0;
}

int dec_update(struct aufilt_dec_st **stp, void **ctx, const struct aufilt *af,
	       struct aufilt_prm *prm, const struct audio *au)
{
	if (!stp || !prm)
		return EINVAL;

	struct conv_dec *st = (struct conv_dec *)mem_zalloc(sizeof(*st),
							    dec_destructor);
	if (!st)
		return ENOMEM;
	st->c.target = prm->fmt;
	*stp = &st->af;
	return 0;
}

int encode(struct aufilt_enc_st *st, struct auframe *af)
{
	return conv_run(&((struct conv_enc *)st)->c, af);
}

int decode(struct aufilt_dec_st *st, struct auframe *af)
{
	return conv_run(&((struct conv_dec *)st)->c, af);
}

struct aufilt auconv = {
	.name = "auconv", .encupdh = enc_update, .ench = encode,
	.decupdh = dec_update, .dech = decode,
};

int auconv_init(void)
{
	aufilt_register(svua_aufiltl(), &auconv);
	return 0;
}

int auconv_close(void)
{
	aufilt_unregister(&auconv);
	return 0;
}

} // namespace

const struct mod_export exports_auconv = {
	"auconv", "filter", auconv_init, auconv_close,
};
