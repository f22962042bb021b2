// Levels of blocks of captured samples, shared by the set-up tests.
#include "devices/audiosetup.h"

#include <algorithm>
#include <cmath>

// Measures blocks of 16-bit samples in dB and judges from the height and spread of such levels
// whether they look like speech.
void block_measure(struct block_level *out, const int16_t *s, size_t n,
		   size_t stride)
{
	double sumsq = 0;
	int peak = 0;
	for (size_t i = 0; i < n; i++) {
		const int v = s[i * stride];
		sumsq += (double)v * v;
		// v is an int, so negating -32768 can't overflow.
		peak = std::max(peak, v < 0 ? std::min(-v, 32767) : v);
	}
	out->sumsq = sumsq;
	out->peak = peak;
	out->silent = sumsq == 0;
	// Testing for zero first keeps log10 off it. A constant 16384 gives 2^28 / 2^30, about -6 dB.
	out->level_db = sumsq == 0 || !n ? LEVEL_FLOOR_DB
		: std::max(10 * std::log10(sumsq / n / 1073741824.0),
			   LEVEL_FLOOR_DB);
}

size_t block_len(uint32_t rate)
{
	return rate ? std::min<size_t>(rate / 50, LEVEL_BLOCK_MAX) : 960;
}

bool levels_speech(const double *levels, size_t n)
{
	if (!n)
		return false;
	double max = levels[0], sum = 0;
	for (size_t i = 0; i < n; i++) {
		max = std::max(max, levels[i]);
		sum += levels[i];
	}
	const double mean = sum / n;
	double var = 0;
	for (size_t i = 0; i < n; i++)
		var += (levels[i] - mean) * (levels[i] - mean);
	return max >= -55.0 && std::sqrt(var / n) >= 5.0;
}
