// Loss concealment by pitch repetition. Positions and lengths count
// samples per channel from the start of the current loss.
#include "auconceal.h"

#include <cmath>
#include <cstring>

struct auconceal {
	uint32_t srate;
	uint8_t ch;
	int16_t *hist;       /* the last 60 ms of good audio, oldest first */
	size_t hist_len;
	size_t hist_fill;
	bool in_loss;
	bool silent;
	size_t pos;
	size_t period;
	size_t periods;
	int16_t *seg;        /* the periods being repeated */
	size_t seg_len;
	int16_t *prev;       /* the segment before the last growth */
	size_t prev_len;
	size_t trans_start;
	uint64_t total;

	/* Lengths at the unit's rate. */
	size_t ms10, ms15, ms20, ms35, ms60;
};

namespace {

void auconceal_destructor(void *arg)
{
	struct auconceal *ac = (struct auconceal *)arg;
	mem_deref(ac->hist);
	mem_deref(ac->seg);
	mem_deref(ac->prev);
}

int16_t trunc16(double v)
{
	if (v > 32767.0)
		return 32767;
	if (v < -32768.0)
		return -32768;
	return (int16_t)v;
}

/* Channel average of history sample i. */
int hist_avg(const struct auconceal *ac, size_t i)
{
	int sum = 0;
	for (uint8_t c = 0; c < ac->ch; c++)
		sum += ac->hist[i * ac->ch + c];
	return sum / ac->ch;
}

/* The pitch period: the lag of the best normalised correlation of the
 * last 20 ms with the audio before it, on a decimated signal. */
size_t pitch_period(const struct auconceal *ac)
{
	const size_t r = ac->srate;
	const size_t dec = r >= 16000 ? r / 8000 : 1;
	const size_t lag_lo = (r / 200) / dec;
	const size_t lag_hi = ac->ms15 / dec;
	const size_t n = ac->ms20 / dec;

	if (lag_lo > lag_hi)
		return lag_hi * dec;
	if (!n)
		return lag_lo * dec;

	double best = -2.0;
	size_t best_lag = lag_lo;
	for (size_t lag = lag_lo; lag <= lag_hi; lag++) {
		int64_t xy = 0, xx = 0, yy = 0;
		for (size_t j = 0; j < n; j++) {
			const size_t i = ac->hist_fill - (n - j) * dec;
			const int64_t x = hist_avg(ac, i);
			const int64_t y = hist_avg(ac, i - lag * dec);
			xy += x * y;
			xx += x * x;
			yy += y * y;
		}
		const double corr = (xx > 0 && yy > 0)
			? (double)xy / std::sqrt((double)xx * (double)yy) : 0.0;
		if (corr > best) {
			best = corr;
			best_lag = lag;
		}
	}
	return best_lag * dec;
}

/* A segment of x periods from the end of the history, its loop point
 * smoothed over a quarter period with the audio just before it. */
void segment_build(struct auconceal *ac, size_t x)
{
	const size_t len = x * ac->period;
	const size_t q = ac->period / 4;
	const size_t from = ac->hist_fill - len;

	memcpy(ac->seg, ac->hist + from * ac->ch,
	       len * ac->ch * sizeof(int16_t));

	for (size_t i = 1; i <= q; i++) {
		const double w = (double)i / (double)(q + 1);
		const size_t s = len - q + i - 1;
		const size_t h = from - q + i - 1;
		for (uint8_t c = 0; c < ac->ch; c++) {
			int16_t *v = &ac->seg[s * ac->ch + c];
			*v = trunc16(*v * (1.0 - w) + w * ac->hist[h * ac->ch + c]);
		}
	}
	ac->seg_len = len;
	ac->periods = x;
}

double gain_at(const struct auconceal *ac, size_t pos)
{
	if (pos < ac->ms10)
		return 1.0;
	if (pos < ac->ms60)
		return 1.0 - (double)(pos - ac->ms10) /
			(double)(ac->ms60 - ac->ms10);
	return 0.0;
}

/* The repeated signal of channel c at loss position pos, blended with the
 * previous segment over a quarter period after the segment grew. */
double segment_value(const struct auconceal *ac, size_t pos, uint8_t c)
{
	const double v = ac->seg[(pos % ac->seg_len) * ac->ch + c];
	const size_t q = ac->period / 4;

	if (!ac->prev_len || pos < ac->trans_start || pos >= ac->trans_start + q)
		return v;

	const double a = (double)(pos - ac->trans_start + 1) / (double)(q + 1);
	return a * v + (1.0 - a) *
		ac->prev[(pos % ac->prev_len) * ac->ch + c];
}

void loss_start(struct auconceal *ac)
{
	ac->in_loss = true;
	ac->pos = 0;
	ac->prev_len = 0;

	const size_t need = 3 * ac->ms15 + ac->ms15 / 4;
	ac->silent = ac->hist_fill <= (need > ac->ms35 ? need : ac->ms35);
	if (ac->silent)
		return;

	ac->period = pitch_period(ac);
	segment_build(ac, 1);
}

void history_append(struct auconceal *ac, const int16_t *sampv, size_t n)
{
	const size_t ch = ac->ch;

	if (n >= ac->hist_len) {
		memcpy(ac->hist, sampv + (n - ac->hist_len) * ch,
		       ac->hist_len * ch * sizeof(int16_t));
		ac->hist_fill = ac->hist_len;
		return;
	}
	if (ac->hist_fill + n > ac->hist_len) {
		const size_t keep = ac->hist_len - n;
		memmove(ac->hist, ac->hist + (ac->hist_fill - keep) * ch,
			keep * ch * sizeof(int16_t));
		ac->hist_fill = keep;
	}
	memcpy(ac->hist + ac->hist_fill * ch, sampv, n * ch * sizeof(int16_t));
	ac->hist_fill += n;
}

} // namespace

int auconceal_alloc(struct auconceal **acp, uint32_t srate, uint8_t ch)
{
	/* Below 100 Hz there is no 10 ms of audio to fade over. */
	if (!acp || srate < 100 || !ch)
		return EINVAL;

	struct auconceal *ac = (struct auconceal *)mem_zalloc(
		sizeof(*ac), auconceal_destructor);
	if (!ac)
		return ENOMEM;

	ac->srate = srate;
	ac->ch = ch;
	ac->ms10 = srate / 100;
	ac->ms15 = (size_t)srate * 15 / 1000;
	ac->ms20 = srate / 50;
	ac->ms35 = (size_t)srate * 35 / 1000;
	ac->ms60 = (size_t)srate * 60 / 1000;
	ac->hist_len = ac->ms60;

	const size_t seg_sz = 3 * ac->ms15 * ch * sizeof(int16_t);
	ac->hist = (int16_t *)mem_zalloc(ac->hist_len * ch * sizeof(int16_t),
					 nullptr);
	ac->seg = (int16_t *)mem_zalloc(seg_sz, nullptr);
	ac->prev = (int16_t *)mem_zalloc(seg_sz, nullptr);
	if (!ac->hist || !ac->seg || !ac->prev) {
		mem_deref(ac);
		return ENOMEM;
	}

	*acp = ac;
	return 0;
}

void auconceal_fill(struct auconceal *ac, int16_t *sampv, size_t sampc)
{
	if (!ac || !sampv)
		return;

	const size_t n = sampc / ac->ch;

	if (!ac->in_loss)
		loss_start(ac);

	if (ac->silent) {
		memset(sampv, 0, sampc * sizeof(int16_t));
	}
	else {
		for (size_t i = 0; i < n; i++) {
			const size_t pos = ac->pos + i;
			const size_t x = pos < ac->ms10 ? 1 : (pos < ac->ms20 ? 2 : 3);

			if (x > ac->periods) {
				memcpy(ac->prev, ac->seg,
				       ac->seg_len * ac->ch * sizeof(int16_t));
				ac->prev_len = ac->seg_len;
				ac->trans_start = pos;
				segment_build(ac, x);
			}

			const double g = gain_at(ac, pos);
			for (uint8_t c = 0; c < ac->ch; c++)
				sampv[i * ac->ch + c] =
					trunc16(g * segment_value(ac, pos, c));
		}
	}

	ac->pos += n;
	ac->total += n;
	if (ac->pos >= ac->ms60)
		ac->silent = true;
}

void auconceal_good(struct auconceal *ac, int16_t *sampv, size_t sampc)
{
	if (!ac || !sampv)
		return;

	const size_t n = sampc / ac->ch;

	if (ac->in_loss) {
		size_t u = ((4 * (ac->pos / ac->ms10) + 40) * ac->srate) / 10000;
		if (u > ac->ms10)
			u = ac->ms10;
		if (u > n)
			u = n;

		for (size_t e = 0; e < u; e++) {
			const double f = (double)(e + 1) / (double)(u + 1);
			const size_t pos = ac->pos + e;
			const double g = ac->silent ? 0.0 : gain_at(ac, pos);
			for (uint8_t c = 0; c < ac->ch; c++) {
				int16_t *v = &sampv[e * ac->ch + c];
				const double conc = g ? g * segment_value(ac, pos, c)
						      : 0.0;
				*v = trunc16(*v * f + (1.0 - f) * conc);
			}
		}
		ac->in_loss = false;
		ac->silent = false;
	}

	history_append(ac, sampv, n);
}

void auconceal_restart(struct auconceal *ac)
{
	if (!ac)
		return;
	ac->in_loss = true;
	ac->silent = true;
	ac->pos = ac->ms60;
}

uint64_t auconceal_frames(const struct auconceal *ac)
{
	return ac ? ac->total : 0;
}
