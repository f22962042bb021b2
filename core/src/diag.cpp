// Network and call-quality diagnostics: until the module is built only
// the call-quality score, which every call's statistics carry.
#include "corefeatures.h"
#include "diag/diagtests.h"

#include <cmath>
#include <strings.h>

namespace {

/* Packet-loss robustness of the codec: the first four letters decide. */
double codec_bpl(const char *codec)
{
	if (codec && !strncasecmp(codec, "opus", 4))
		return 30.0;
	if (codec && !strncasecmp(codec, "g722", 4))
		return 20.0;
	return 25.1;
}

/* Shared by every test, kept across a stop and start of the core. */
uint64_t tag_counter;

} // namespace

int diag_init(void)
{
	return calltest_init() | diagaudio_init();
}

void diag_close(void)
{
	diagaudio_close();
	calltest_close();
}

void diag_tag_next(char *tag, size_t size)
{
	re_snprintf(tag, size, "t%llu", (unsigned long long)++tag_counter);
}

const char *diag_verdict(double mos)
{
	if (mos >= 4.2)
		return "excellent";
	if (mos >= 3.8)
		return "good";
	if (mos >= 3.3)
		return "fair";
	return "poor";
}

double diag_round(double x, double scale)
{
	return std::floor(x * scale + 0.5) / scale;
}

/* ITU-T G.107 reduced: delay and loss impairments only, no codec
 * impairment of its own. */
double diag_mos(const char *codec, double *r, double rtt_ms,
		double jitter_ms, double loss_pct)
{
	const double ta = rtt_ms * 0.5 + 80 + 25;
	double ppl = loss_pct;
	if (jitter_ms > 40)
		ppl += (jitter_ms - 40) * 0.25;
	if (ppl > 100)
		ppl = 100;

	const double id = 0.024 * ta + (ta > 177.3 ? 0.11 * (ta - 177.3) : 0);
	const double ie = 95 * ppl / (ppl + codec_bpl(codec));
	double rating = 93.2 - id - ie;
	if (rating < 0)
		rating = 0;
	if (rating > 100)
		rating = 100;
	if (r)
		*r = rating;

	const double mos = 1 + 0.035 * rating +
			   0.000007 * rating * (rating - 60) * (100 - rating);
	return mos < 1 ? 1 : mos;
}
