// The source's conversion buffer and rate converter.
#include "audiounit.h"

#include <cmath>
#include <cstring>
#include <vector>

// Buffers recorded frames and changes their rate by linear interpolation. Writing reserves room at
// the end of the current block; reading hands out its front and carries the rest over to the other
// block. The converter works out how many input frames a render needs, pulls them in a single call
// and interpolates in float. The last used frame, a possible spare and the fractional position are
// kept from one render to the next, so that consecutive blocks join without a jump.
struct audiounit_conv_buf {
	uint8_t *block[2];
	int cur;
	uint32_t frames;
	size_t frame_bytes;
};

struct audiounit_conv {
	// 48000 to 16000 Hz gives 3, 8000 to 16000 Hz gives 0.5.
	double step;                 /* input frames per output frame */
	double pos;                  /* between prev (0) and the next (1) */
	uint8_t ch;
	enum sample_fmt fmt;
	size_t frame_bytes;
	std::vector<float> prev;     /* the last input frame used */
	std::vector<float> spare;    /* one frame pulled ahead, if any */
	bool have_spare;
	std::vector<float> in;       /* frames of one render */
};

namespace {

void conv_buf_destructor(void *arg)
{
	struct audiounit_conv_buf *buf = (struct audiounit_conv_buf *)arg;
	mem_deref(buf->block[0]);
	mem_deref(buf->block[1]);
}

void conv_destructor(void *arg)
{
	mem_destruct((struct audiounit_conv *)arg);
}

float sample_get(const uint8_t *p, enum sample_fmt fmt)
{
	switch (fmt) {
	case SAMPFMT_S16LE: {
		int16_t v;
		memcpy(&v, p, 2);
		return (float)v / 32768.0f;
	}
	case SAMPFMT_S24_3LE: {
		// The three bytes go to the top of the word, and the shift back by 8 extends the sign: ff
		// ff ff becomes 0xffffff00 and then -1.
		const int32_t v = (int32_t)((uint32_t)p[0] << 8 | (uint32_t)p[1] << 16 |
					    (uint32_t)p[2] << 24) >> 8;
		return (float)v / 8388608.0f;
	}
	default: {
		float v;
		memcpy(&v, p, 4);
		return v;
	}
	}
}

void sample_put(uint8_t *p, enum sample_fmt fmt, float v)
{
	// Float input may lie outside -1 to 1, and without this limit the integer conversions below
	// could overflow.
	v = std::fmax(-1.0f, std::fmin(v, 1.0f));
	switch (fmt) {
	case SAMPFMT_S16LE: {
		// Full scale would be 32768, one more than 16 bits hold, so it is cut to 32767; -1 maps to
		// -32768 exactly.
		const int16_t s = (int16_t)std::lrint(std::fmin(v * 32768.0f,
								32767.0f));
		memcpy(p, &s, 2);
		break;
	}
	case SAMPFMT_S24_3LE: {
		const int32_t s = (int32_t)std::lrint(std::fmin(v * 8388608.0f,
								8388607.0f));
		p[0] = (uint8_t)s;
		p[1] = (uint8_t)(s >> 8);
		p[2] = (uint8_t)(s >> 16);
		break;
	}
	default:
		memcpy(p, &v, 4);
		break;
	}
}

} // namespace

int audiounit_conv_buf_alloc(struct audiounit_conv_buf **bufp,
			     size_t frame_bytes)
{
	if (!bufp || !frame_bytes)
		return EINVAL;
	struct audiounit_conv_buf *buf = (struct audiounit_conv_buf *)mem_zalloc(
		sizeof(*buf), conv_buf_destructor);
	if (!buf)
		return ENOMEM;
	buf->frame_bytes = frame_bytes;
	for (uint8_t *&b : buf->block) {
		b = (uint8_t *)mem_zalloc(frame_bytes * AUDIOUNIT_CONV_FRAMES,
					  nullptr);
		if (!b) {
			// The destructor releases whichever block was already allocated; the other is still
			// null from the zeroed allocation.
			mem_deref(buf);
			return ENOMEM;
		}
	}
	*bufp = buf;
	return 0;
}

uint32_t audiounit_get_nb_frames(const struct audiounit_conv_buf *buf)
{
	return buf ? buf->frames : 0;
}

int init_data_write(struct audiounit_conv_buf *buf, void **dst, uint32_t n)
{
	if (buf->frames + n > AUDIOUNIT_CONV_FRAMES)
		return AUDIOUNIT_TOO_MANY_FRAMES;
	*dst = buf->block[buf->cur] + buf->frames * buf->frame_bytes;
	// The frames count as held from here on, so the caller has to fill all n of them before they
	// are read.
	buf->frames += n;
	return 0;
}

int init_data_read(struct audiounit_conv_buf *buf, void **src, uint32_t n)
{
	if (buf->frames < n)
		return AUDIOUNIT_TOO_MANY_FRAMES;
	uint8_t *cur = buf->block[buf->cur];
	uint8_t *other = buf->block[!buf->cur];
	const uint32_t rest = buf->frames - n;
	// With 1000 frames held and 600 read, 400 move to the start of the other block and later
	// writes follow them. The block handed out is not written again until the next read, so the
	// caller may use it until then.
	memcpy(other, cur + n * buf->frame_bytes, rest * buf->frame_bytes);
	*src = cur;
	buf->cur = !buf->cur;
	buf->frames = rest;
	return 0;
}

int audiounit_conv_alloc(struct audiounit_conv **convp, double in_rate,
			 double out_rate, uint8_t ch, enum sample_fmt fmt)
{
	const size_t sz = sampfmt_size(fmt);
	if (!convp || in_rate <= 0 || out_rate <= 0 || !ch || !sz)
		return EINVAL;
	// A format without a size has already failed with EINVAL; this refuses the known ones that
	// sample_get and sample_put have no case for.
	if (fmt != SAMPFMT_S16LE && fmt != SAMPFMT_S24_3LE &&
	    fmt != SAMPFMT_FLOAT)
		return ENOTSUP;

	struct audiounit_conv *c = mem_new<struct audiounit_conv>(
		conv_destructor);
	if (!c)
		return ENOMEM;
	c->step = in_rate / out_rate;
	c->ch = ch;
	c->fmt = fmt;
	c->frame_bytes = sz * ch;
	// Silence stands in for the input frame before the first one pulled.
	c->prev.assign(ch, 0.0f);
	c->spare.assign(ch, 0.0f);
	*convp = c;
	return 0;
}

/* Output frame k lies at pos + k x step, counted in input frames from
 * the previous one: it needs the frames up to the one after that point. */
uint32_t audiounit_conv_need(const struct audiounit_conv *c, uint32_t n)
{
	if (!c || !n)
		return 0;
	// The last output frame is interpolated towards the input frame after it, hence the + 1. With
	// step 0.5, pos 0 and n = 3 this gives 2, while only 1 frame is used up.
	const uint32_t upto = (uint32_t)std::floor(c->pos + (n - 1) * c->step) + 1;
	const uint32_t used = (uint32_t)std::floor(c->pos + n * c->step);
	// When the rate goes down, more frames can be passed over than are interpolated: step 3 and n
	// = 4 from pos 0 give 10 against 12, and all 12 have to be pulled.
	const uint32_t frames = upto > used ? upto : used;
	return frames - (c->have_spare ? 1 : 0);
}

int audiounit_conv_render(struct audiounit_conv *c, void *out, uint32_t n,
			  audiounit_pull_h *pullh, void *arg)
{
	if (!c || !out || !pullh)
		return EINVAL;
	if (!n)
		return 0;

	const uint32_t pulled = audiounit_conv_need(c, n);
	const uint32_t avail = pulled + (c->have_spare ? 1 : 0);
	void *src = nullptr;
	// The spare can be enough by itself: with step 0.5 and pos 0.5, one output frame needs no new
	// input, and the handler is not called.
	if (pulled) {
		// Nothing in the converter has changed yet, so after an error the same render can be
		// repeated.
		const int err = pullh(&src, pulled, arg);
		if (err)
			return err;
	}

	/* Input frames 0 (prev) .. avail, as floats. */
	const uint8_t ch = c->ch;
	c->in.resize((size_t)(avail + 1) * ch);
	std::copy(c->prev.begin(), c->prev.end(), c->in.begin());
	size_t f = 1;
	// The spare was pulled by the previous render, so it comes before the frames pulled now.
	if (c->have_spare)
		std::copy(c->spare.begin(), c->spare.end(),
			  c->in.begin() + (long)(f++ * ch));
	const size_t sz = sampfmt_size(c->fmt);
	for (uint32_t i = 0; i < pulled; i++, f++)
		for (uint8_t k = 0; k < ch; k++)
			c->in[f * ch + k] = sample_get(
				(const uint8_t *)src + (i * ch + k) * sz, c->fmt);

	uint8_t *o = (uint8_t *)out;
	for (uint32_t j = 0; j < n; j++) {
		const double x = c->pos + j * c->step;
		// Index i + 1 is at most avail, since audiounit_conv_need counted the frame after the last
		// position.
		const size_t i = (size_t)x;
		const float w = (float)(x - (double)i);
		for (uint8_t k = 0; k < ch; k++) {
			const float a = c->in[i * ch + k];
			const float b = c->in[(i + 1) * ch + k];
			sample_put(o + (j * ch + k) * sz, c->fmt, a + (b - a) * w);
		}
	}

	// The same expression as in audiounit_conv_need, so both round alike and used cannot exceed
	// avail.
	const uint32_t used = (uint32_t)std::floor(c->pos + n * c->step);
	// Only the fraction stays, because the new prev becomes position 0: with step 0.5 and n = 3
	// from pos 0, 1.5 leaves 0.5.
	c->pos = c->pos + n * c->step - used;
	std::copy(c->in.begin() + (long)(used * ch),
		  c->in.begin() + (long)((used + 1) * ch), c->prev.begin());
	// At most one frame can be left over, as the need is never more than one above the frames
	// used. In the example with step 0.5, two are pulled, one is used and one is kept.
	c->have_spare = avail > used;
	if (c->have_spare)
		std::copy(c->in.begin() + (long)((used + 1) * ch),
			  c->in.begin() + (long)((used + 2) * ch), c->spare.begin());
	return 0;
}
