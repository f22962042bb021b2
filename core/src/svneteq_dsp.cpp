// Signal processing of the receive engine's playout: a pitch search, time
// stretching by one pitch period with a cross-fade (to shorten or lengthen
// the playout without a click), and the engine's own concealment for
// codecs that have none.
#include "svneteq_int.h"
#include "svassert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

/* How alike two neighbouring periods must be before one of them may be
 * dropped or repeated; quiet audio may always be stretched. */
constexpr double CORR_MIN = 0.85;
constexpr double QUIET_RMS = 100.0;   /* about -50 dBFS */

/* Longest period searched: 10 ms, the most one step may stretch. */
size_t period_max(uint32_t srate, size_t n)
{
	return std::min((size_t)srate / 100, n / 2);
}

double norm_corr(const int16_t *a, const int16_t *b, size_t n)
{
	double ab = 0, aa = 0, bb = 0;
	for (size_t i = 0; i < n; i++) {
		ab += (double)a[i] * b[i];
		aa += (double)a[i] * a[i];
		bb += (double)b[i] * b[i];
	}
	return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

/* The period P in [2.5 ms, 10 ms] for which x[0..P) best matches
 * x[P..2P): a coarse search at 8 kHz, refined at the full rate. */
size_t best_period(const int16_t *x, size_t n, uint32_t srate, double *corr)
{
	const size_t pmin = srate / 400;
	const size_t pmax = period_max(srate, n);
	*corr = 0;
	if (!pmin || pmax < pmin)
		return 0;

	const size_t ds = std::max<size_t>(1, srate / 8000);
	int16_t dec[960];
	const size_t m = 2 * pmax / ds;
	for (size_t i = 0; i < m; i++) {
		int32_t sum = 0;
		for (size_t j = 0; j < ds; j++)
			sum += x[i * ds + j];
		dec[i] = (int16_t)(sum / (int32_t)ds);
	}

	size_t coarse = 0;
	double best = -2;
	for (size_t lag = std::max<size_t>(1, pmin / ds); lag <= pmax / ds;
	     lag++) {
		const double c = norm_corr(dec, dec + lag, lag);
		if (c > best) {
			best = c;
			coarse = lag * ds;
		}
	}

	size_t period = 0;
	best = -2;
	const size_t lo = std::max(pmin, coarse > ds ? coarse - ds : pmin);
	const size_t hi = std::min(pmax, coarse + ds);
	for (size_t p = lo; p <= hi; p++) {
		const double c = norm_corr(x, x + p, p);
		if (c > best) {
			best = c;
			period = p;
		}
	}
	*corr = best;
	return period;
}

bool quiet(const int16_t *x, size_t n)
{
	double e = 0;
	for (size_t i = 0; i < n; i++)
		e += (double)x[i] * x[i];
	return n && std::sqrt(e / (double)n) < QUIET_RMS;
}

/* The period to stretch by, 0 when the audio doesn't allow it. */
size_t stretch_period(const int16_t *x, size_t n, uint32_t srate)
{
	double corr = 0;
	const size_t p = best_period(x, n, srate, &corr);
	if (!p)
		return 0;
	if (corr >= CORR_MIN || quiet(x, 2 * p))
		return p;
	return 0;
}

int16_t mix(int16_t out, int16_t in, size_t i, size_t n)
{
	const double w = (double)(i + 1) / (double)(n + 1);
	return (int16_t)std::lrint(out * (1.0 - w) + in * w);
}

} // namespace

void nq_crossfade(const int16_t *x, int16_t *y, size_t n)
{
	for (size_t i = 0; i < n; i++)
		y[i] = mix(x[i], y[i], i, n);
}

size_t nq_accelerate(int16_t *x, size_t n, uint32_t srate)
{
	const size_t p = stretch_period(x, n, srate);
	if (!p)
		return 0;
	SV_ASSERT(2 * p <= n);
	for (size_t i = 0; i < p; i++)
		x[i] = mix(x[i], x[i + p], i, p);
	memmove(x + p, x + 2 * p, (n - 2 * p) * sizeof(*x));
	return p;
}

size_t nq_preemptive(int16_t *x, size_t n, uint32_t srate)
{
	const size_t p = stretch_period(x, n, srate);
	if (!p)
		return 0;
	SV_ASSERT(p <= n);
	memmove(x + 2 * p, x + p, (n - p) * sizeof(*x));
	for (size_t i = 0; i < p; i++)
		x[p + i] = mix(x[2 * p + i], x[i], i, p);
	return p;
}

void nq_expand_reset(struct nq_expand *ex)
{
	ex->period = 0;
	ex->pos = 0;
	ex->produced = 0;
}

void nq_expand_history(struct nq_expand *ex, const int16_t *x, size_t n,
		       uint32_t srate)
{
	if (srate != ex->srate) {
		ex->srate = srate;
		ex->hist_n = 0;
	}
	if (n >= NQ_HIST_MAX) {
		memcpy(ex->hist, x + n - NQ_HIST_MAX, sizeof(ex->hist));
		ex->hist_n = NQ_HIST_MAX;
		return;
	}
	SV_ASSERT(ex->hist_n <= NQ_HIST_MAX);
	const size_t keep = std::min(ex->hist_n, (size_t)NQ_HIST_MAX - n);
	memmove(ex->hist, ex->hist + ex->hist_n - keep, keep * sizeof(*x));
	memcpy(ex->hist + keep, x, n * sizeof(*x));
	ex->hist_n = keep + n;
}

void nq_expand_run(struct nq_expand *ex, int16_t *out, size_t n)
{
	const size_t full = ex->srate / 100;       /* 10 ms at full level */
	const size_t fade = ex->srate / 20;        /* then 50 ms to silence */

	if (!ex->produced) {
		const size_t span = std::min(ex->hist_n, 2 * (size_t)ex->srate
						 / 100);
		double corr = 0;
		ex->period = best_period(ex->hist + ex->hist_n - span, span,
					 ex->srate, &corr);
		if (!ex->period)
			ex->period = std::min(ex->hist_n, full);
		ex->pos = 0;
	}

	const int16_t *cycle = ex->hist + ex->hist_n - ex->period;
	for (size_t i = 0; i < n; i++, ex->produced++) {
		const size_t k = ex->produced;
		double g = 1.0;
		if (k >= full)
			g = k >= full + fade ? 0.0
			    : 1.0 - (double)(k - full) / (double)fade;
		out[i] = ex->period && g > 0
			? (int16_t)std::lrint(cycle[ex->pos] * g) : 0;
		if (ex->period)
			ex->pos = (ex->pos + 1) % ex->period;
	}
}
