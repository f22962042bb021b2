// The receive engine's delay manager. Every packet's transit time (arrival
// minus media time) is kept for two seconds; a packet's arrival delay is
// its transit above the fastest one of that window, and the target delay
// is the 95th percentile of those delays plus one packet and one 10 ms
// decision block, clamped to the configured range. The playout delay it
// tracks is the packet's distance to its playout plus its arrival delay:
// jitter moves both by the same amount, so that sum changes only when the
// playout itself stretches or shrinks.
#include "svneteq_int.h"

#include <algorithm>

namespace {

constexpr uint64_t WINDOW_MS = 2000;
constexpr size_t MIN_PACKETS = 10;
constexpr int32_t BLOCK_MS = 10;
constexpr int32_t DEFAULT_START_MS = 80;
constexpr double FILTER = 0.125;

int32_t clamp_target(const struct nq_delay *d, int32_t ms)
{
	if (d->max_ms > 0 && ms > d->max_ms)
		ms = d->max_ms;
	if (ms < d->min_ms)
		ms = d->min_ms;
	return ms;
}

} // namespace

void nq_delay_init(struct nq_delay *d, int32_t min_ms, int32_t max_ms,
		   int32_t start_ms)
{
	d->min_ms = min_ms;
	d->max_ms = max_ms;
	d->start_ms = start_ms > 0 ? start_ms : DEFAULT_START_MS;
	nq_delay_reset(d);
}

void nq_delay_reset(struct nq_delay *d)
{
	d->pos = 0;
	d->cnt = 0;
	d->ts_known = false;
	d->ext_ts = 0;
	d->filtered_known = false;
	d->filtered_ms = 0;
	d->target_ms = clamp_target(d, d->start_ms);
}

double nq_delay_arrival(struct nq_delay *d, uint32_t ts, uint32_t srate,
			uint64_t arrival_ms, int32_t pkt_ms)
{
	if (d->ts_known)
		d->ext_ts += (int32_t)(ts - d->last_ts);
	d->last_ts = ts;
	d->ts_known = true;

	const double transit = (double)arrival_ms -
			       (double)d->ext_ts * 1000.0 / srate;
	d->transitv[d->pos] = transit;
	d->arrivalv[d->pos] = arrival_ms;
	d->pos = (d->pos + 1) % NQ_DELAY_HIST;
	d->cnt = std::min(d->cnt + 1, (size_t)NQ_DELAY_HIST);

	double recent[NQ_DELAY_HIST];
	size_t n = 0;
	double fastest = transit;
	for (size_t i = 0; i < d->cnt; i++) {
		if (d->arrivalv[i] + WINDOW_MS < arrival_ms)
			continue;
		recent[n++] = d->transitv[i];
		fastest = std::min(fastest, d->transitv[i]);
	}

	if (n >= MIN_PACKETS) {
		const size_t k = (n * 95 + 99) / 100 - 1;
		std::nth_element(recent, recent + k, recent + n);
		const double p95 = recent[k] - fastest;
		d->target_ms = clamp_target(
			d, (int32_t)(p95 + 0.5) + pkt_ms + BLOCK_MS);
	}

	return transit - fastest;
}

void nq_delay_playout(struct nq_delay *d, double level_ms,
		      double arrival_delay_ms)
{
	const double delay = level_ms + arrival_delay_ms;
	if (!d->filtered_known) {
		d->filtered_ms = delay;
		d->filtered_known = true;
		return;
	}
	d->filtered_ms += FILTER * (delay - d->filtered_ms);
}

void nq_delay_shift(struct nq_delay *d, double delta_ms)
{
	if (d->filtered_known)
		d->filtered_ms += delta_ms;
}

int32_t nq_delay_target(const struct nq_delay *d)
{
	return d->target_ms;
}

bool nq_delay_known(const struct nq_delay *d)
{
	return d->filtered_known;
}

double nq_delay_filtered(const struct nq_delay *d)
{
	return d->filtered_known ? d->filtered_ms : 0.0;
}
