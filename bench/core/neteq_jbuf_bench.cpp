// The receive engine against the audio path's own fixed jitter buffer on
// the same network traces: the delay each adds to a packet's arrival and
// the share of 20 ms frames concealed. The jitter buffer is the core's
// default, fixed 80-250 ms; the engine runs with 20-250 ms.
#include "svjbuf.h"
#include "svneteq.h"

#include "nq_bench.h"

#include <map>
#include <vector>

namespace {

using nq_bench::TRACES;

uint64_t sim_ms;

uint64_t sim_clock(void)
{
	return sim_ms;
}

struct Result {
	double delay_ms;
	double concealed_pct;
};

/* The trace through the jitter buffer: arrivals put on time, one packet
 * taken per 20 ms frame of the player; a frame without one once playing
 * started is concealed. */
Result jbuf_replay(const nq_trace::Trace &t)
{
	struct svjbuf *jb = nullptr;
	if (svjbuf_alloc(&jb, 80, 250, 64))
		return {0, 100};
	svjbuf_set_srate(jb, t.rate);
	media_clock_set(sim_clock);

	std::map<uint16_t, uint64_t> arrived;
	size_t next = 0, frames = 0, concealed = 0, played = 0;
	double delay = 0;
	const uint64_t start = t.arrivals.front().at_ms + 1;
	const uint64_t end = t.arrivals.back().at_ms + 300;
	for (sim_ms = start; sim_ms < end; sim_ms += 20) {
		for (; next < t.arrivals.size() &&
		       t.arrivals[next].at_ms + 1 <= sim_ms; next++) {
			const nq_trace::Packet &p = t.packets[t.arrivals[next].idx];
			struct rtp_header hdr = {};
			hdr.ver = 2;
			hdr.pt = t.pt;
			hdr.seq = p.seq;
			hdr.ts = p.ts;
			hdr.ssrc = 7;
			struct mbuf *mb = mbuf_alloc(p.payload.size());
			(void)mbuf_write_mem(mb, p.payload.data(), p.payload.size());
			mb->pos = 0;
			if (!svjbuf_put(jb, &hdr, t.arrivals[next].at_ms + 1, mb) &&
			    !arrived.count(p.seq))
				arrived[p.seq] = t.arrivals[next].at_ms + 1;
			mem_deref(mb);
		}
		if (next == t.arrivals.size() && svjbuf_next_play(jb) == -ENOENT)
			break;

		struct rtp_header hdr;
		struct mbuf *mb = nullptr;
		const int err = svjbuf_get(jb, &hdr, &mb);
		mem_deref(mb);
		/* Frames count from the first one played. */
		if (err && err != EAGAIN) {
			concealed += played > 0;
			frames += played > 0;
			continue;
		}
		++frames;
		delay += (double)(sim_ms - arrived[hdr.seq]);
		++played;
	}
	media_clock_set(nullptr);
	mem_deref(jb);
	return {played ? delay / (double)played : 0,
		frames ? 100.0 * (double)concealed / (double)frames : 0};
}

void BM_EngineVsJitterBuffer(benchmark::State &state)
{
	const nq_bench::Spec &s = TRACES[state.range(0)];
	const nq_trace::Trace t = nq_trace::make(s);
	const struct svneteq_config cfg = nq_bench::config(s);

	nq_trace::Replay r;
	Result j = {};
	for (auto _ : state) {
		r = nq_trace::replay(t, cfg);
		j = jbuf_replay(t);
	}
	if (!nq_bench::engine_counters(state, s, r))
		return;
	state.counters["jb_delay_ms"] = j.delay_ms;
	state.counters["jb_conceal_pct"] = j.concealed_pct;
}
BENCHMARK(BM_EngineVsJitterBuffer)->DenseRange(0, std::size(TRACES) - 1)
	->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
