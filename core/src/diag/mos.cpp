// The call-quality score: a reduced E-model turns a call's codec, delay,
// jitter and loss into a rating R and a mean opinion score, and a verdict
// words the score. "diag.mos" computes both on given figures.
#include "corefeatures.h"
#include "diag.h"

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

/* A figure of the command: a number, or 0 when missing or not one. */
double figure(const struct odict *args, const char *key)
{
	double v = 0;
	return odict_get_dbl(args, key, &v) ? v : 0;
}

} // namespace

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

double diag_round(double x, double scale)
{
	return std::floor(x * scale + 0.5) / scale;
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

int diag_cmd_mos(const struct odict *args, struct odict **data,
		 const char **error)
{
	(void)error;
	double r = 0;
	const double mos = diag_mos(odict_get_str(args, "codec"), &r,
				    figure(args, "rtt_ms"),
				    figure(args, "jitter_ms"),
				    figure(args, "loss_pct"));
	int err = odict_alloc(data, 4);
	if (err)
		return err;
	err |= odict_add_dbl(*data, "mos", diag_round(mos, 100));
	err |= odict_add_dbl(*data, "r", diag_round(r, 10));
	err |= odict_add_str(*data, "verdict", diag_verdict(mos));
	return err ? ENOMEM : 0;
}
