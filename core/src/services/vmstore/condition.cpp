// Greeting conditioning: the voiced part (with 150 ms margins) is found
// with 20 ms windows, low-passed at 3400 Hz while it is resampled to
// 8000 Hz, and its peak brought to 0.708 of full scale (at most +24 dB).
#include "services/vmstore/condition.h"

#include "compat.h"

#include <cerrno>
#include <cmath>

namespace {

constexpr double VOICED_RMS = 183.5008;     /* 0.0056 of full scale */
constexpr double CUTOFF_HZ = 3400;
constexpr double PEAK = 23199.744;          /* 0.708 of full scale */
constexpr double GAIN_MAX = 15.85;
constexpr int TAPS = 63;
// The odd tap count gives the filter a centre tap, 31, around which it is symmetric.
constexpr int MID = TAPS / 2;

// Fills h with a sinc low-pass under a Hamming window. The cutoff is a fraction of the input rate:
// 3400 / 48000 is about 0.071.
void lowpass(double h[TAPS], uint32_t rate)
{
	const double f = CUTOFF_HZ / rate;
	double sum = 0;
	for (int i = 0; i < TAPS; i++) {
		const int k = i - MID;
		// At the centre the sinc would divide zero by zero; 2 * f is its limit there.
		h[i] = k ? std::sin(2 * M_PI * f * k) / (M_PI * k) : 2 * f;
		h[i] *= 0.54 - 0.46 * std::cos(2 * M_PI * i / (TAPS - 1));
		sum += h[i];
	}
	// Scaled to a sum of 1, so the filter itself leaves the level of low frequencies unchanged.
	for (int i = 0; i < TAPS; i++)
		h[i] /= sum;
}

/* The voiced stretch [first, last) by whole 20 ms windows. */
bool voiced(const int16_t *x, size_t count, size_t w, size_t *first,
	    size_t *last)
{
	bool found = false;
	// first is set once while last moves on with each voiced window, so pauses in between stay. An
	// incomplete window at the end is not examined.
	for (size_t k = 0; (k + 1) * w <= count; k++) {
		double sq = 0;
		for (size_t i = k * w; i < (k + 1) * w; i++)
			sq += (double)x[i] * x[i];
		if (std::sqrt(sq / (double)w) <= VOICED_RMS)
			continue;
		if (!found)
			*first = k * w;
		*last = (k + 1) * w;
		found = true;
	}
	return found;
}

} // namespace

int greeting_condition(const int16_t *x, size_t count, uint32_t rate,
		       int16_t **outp, size_t *np)
{
	if (!x || !count || !rate || !outp || !np)
		return EINVAL;
	const size_t w = rate / 50;
	size_t first = 0, last = 0;
	if (!w || count < w || !voiced(x, count, w, &first, &last))
		return ENODATA;
	const size_t margin = (size_t)rate * 15 / 100;
	// Compared before subtracting, as the unsigned difference would wrap around.
	const size_t start = first < margin ? 0 : first - margin;
	const size_t end = last + margin < count ? last + margin : count;
	const double r = (double)rate / GREETING_RATE;
	const size_t d = (size_t)((double)(end - start) / r);
	// The margins count here: at least 4000 output samples, half a second, must remain.
	if (d < GREETING_RATE / 2)
		return ENODATA;
	const size_t n = d < GREETING_MAX ? d : GREETING_MAX;

	double h[TAPS];
	lowpass(h, rate);
	double *y = (double *)mem_alloc(n * sizeof(double), nullptr);
	int16_t *out = (int16_t *)mem_alloc(n * sizeof(int16_t), nullptr);
	if (!y || !out) {
		mem_deref(y);
		mem_deref(out);
		return ENOMEM;
	}
	double peak = 0;
	for (size_t j = 0; j < n; j++) {
		// At 48000 Hz r is 6, so output sample 100 is centred on input start + 600.
		const int64_t c = (int64_t)std::floor((double)j * r +
						      (double)start);
		double acc = 0;
		for (int l = 0; l < TAPS; l++) {
			const int64_t i = c - MID + l;
			// Samples outside the stretch count as zero. The index is signed because c - MID can
			// be negative.
			if (i >= (int64_t)start && i < (int64_t)end)
				acc += h[l] * x[i];
		}
		y[j] = acc;
		peak = std::fmax(peak, std::fabs(acc));
	}
	// A peak of 11599.872 gets a gain of 2; a peak of 1000 would need 23.2 and is held to 15.85.
	const double g = peak > 0 ? std::fmin(PEAK / peak, GAIN_MAX) : 1;
	for (size_t j = 0; j < n; j++) {
		const double v = std::trunc(y[j] * g);
		out[j] = (int16_t)std::fmax(-32768.0, std::fmin(32767.0, v));
	}
	mem_deref(y);
	*outp = out;
	*np = n;
	return 0;
}
