// The receive engine: its cost per call (a 48 kHz Opus call over a jittery
// network, per 10 ms pull, packets and decoding included), and its added
// delay and concealed share against a plain fixed-delay playout on the
// same traces.
#include "svneteq.h"

#include "nq_bench.h"

#include <algorithm>
#include <vector>

namespace {

using nq_bench::TRACES;

/* The shared networks, then one with a little of each. */
const nq_bench::Spec MIXED = {"mixed", nq_bench::Codec::opus_fec, 0.05, 900,
			      10, 40, 0.02, 0.02, 0.001, 20, 250, 30};

const nq_bench::Spec &trace(int64_t i)
{
	return i < (int64_t)std::size(TRACES) ? TRACES[i] : MIXED;
}

/* A fixed-delay playout: packet k plays at the first arrival + D + its
 * media time; a packet that arrives after that is concealed. */
struct Fixed {
	double delay_ms;
	double concealed_pct;
};

Fixed fixed_playout(const nq_trace::Trace &t, double d)
{
	std::vector<double> first(t.packets.size(), -1);
	for (const nq_trace::Arrival &a : t.arrivals)
		if (first[a.idx] < 0)
			first[a.idx] = (double)a.at_ms;

	const double t0 = first[0] + d;
	double sum = 0;
	size_t played = 0, concealed = 0;
	for (size_t k = 0; k < t.packets.size(); k++) {
		const double play = t0 + 20.0 * (double)k;
		if (first[k] < 0 || first[k] > play) {
			++concealed;
			continue;
		}
		sum += play - first[k];
		++played;
	}
	return {played ? sum / (double)played : 0.0,
		100.0 * (double)concealed / (double)t.packets.size()};
}

void BM_TraceVsFixed(benchmark::State &state)
{
	const nq_bench::Spec &s = trace(state.range(0));
	const nq_trace::Trace t = nq_trace::make(s);
	const struct svneteq_config cfg = nq_bench::config(s);

	nq_trace::Replay r;
	for (auto _ : state)
		r = nq_trace::replay(t, cfg);
	if (!nq_bench::engine_counters(state, s, r))
		return;

	const Fixed f40 = fixed_playout(t, 40), f80 = fixed_playout(t, 80);
	state.counters["fix40_delay_ms"] = f40.delay_ms;
	state.counters["fix40_conceal_pct"] = f40.concealed_pct;
	state.counters["fix80_delay_ms"] = f80.delay_ms;
	state.counters["fix80_conceal_pct"] = f80.concealed_pct;
}
BENCHMARK(BM_TraceVsFixed)->DenseRange(0, std::size(TRACES))
	->Iterations(1)->Unit(benchmark::kMillisecond);

/* Cost per 10 ms pull of a 48 kHz Opus call with 0-60 ms jitter, the
 * inserts and decoding of its packets included. */
void BM_EnginePull48k(benchmark::State &state)
{
	const nq_trace::Trace t = nq_trace::make(TRACES[4]);
	nq_trace::Fake clock;
	const struct svneteq_config cfg = {20, 250, 0, -1, false};
	struct svneteq *nq = nullptr;
	if (svneteq_alloc(&nq, &cfg) ||
	    svneteq_register(nq, t.pt, t.codec_name, t.rate, 2)) {
		state.SkipWithError("no engine");
		return;
	}
	svneteq_set_clock(nq, nq_trace::Fake::now, &clock);

	size_t next = 0;
	uint64_t now = 0, base_ts = 0;
	uint16_t base_seq = 0;
	int16_t buf[1920];
	for (auto _ : state) {
		while (base_ts + t.arrivals[next].at_ms <= now) {
			const nq_trace::Packet &p = t.packets[
				t.arrivals[next].idx];
			clock.ms = base_ts + t.arrivals[next].at_ms;
			svneteq_insert(nq, t.pt, (uint16_t)(p.seq + base_seq),
				       (uint32_t)(p.ts + base_ts * 48), 7,
				       false, p.payload.data(),
				       p.payload.size());
			if (++next == t.arrivals.size()) {
				/* the trace again, later in time */
				next = 0;
				base_ts = now + 40;
				base_seq = (uint16_t)(base_seq +
						      t.packets.size());
				break;
			}
		}
		clock.ms = now;
		size_t n = 1920;
		svneteq_get(nq, buf, &n, nullptr, nullptr);
		benchmark::DoNotOptimize(buf);
		now += 10;
	}
	svneteq_free(nq);
	state.SetLabel("per 10 ms pull");
}
BENCHMARK(BM_EnginePull48k)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
