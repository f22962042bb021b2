// What the receive engine's benchmarks share: the networks of their
// traces and the engine's own figures of a replay.
#pragma once

#include "../../tests/core/src/nq_trace.h"

#include <benchmark/benchmark.h>

namespace nq_bench {

using nq_trace::Codec;
using nq_trace::Spec;

/* 30 s of 48 kHz Opus over each network, the engine at 20-250 ms. */
inline const Spec TRACES[] = {
	{"clean", Codec::opus, 0, -1, 0, 0, 0, 0, 0, 20, 250, 30},
	{"loss10", Codec::opus, 0.1, -1, 0, 0, 0, 0, 0, 20, 250, 30},
	{"loss10fec", Codec::opus_fec, 0.1, -1, 0, 0, 0, 0, 0, 20, 250, 30},
	{"burst200", Codec::opus, 0, 500, 10, 0, 0, 0, 0, 20, 250, 30},
	{"jitter60", Codec::opus, 0, -1, 0, 60, 0, 0, 0, 20, 250, 30},
	{"reorder", Codec::opus, 0, -1, 0, 0, 0.05, 0, 0, 20, 250, 30},
	{"dups", Codec::opus, 0, -1, 0, 0, 0, 0.05, 0, 20, 250, 30},
	{"drift+", Codec::opus, 0, -1, 0, 0, 0, 0, 0.003, 20, 250, 30},
	{"drift-", Codec::opus, 0, -1, 0, 0, 0, 0, -0.003, 20, 250, 30},
};

inline struct svneteq_config config(const Spec &s)
{
	return {s.min_ms, s.max_ms, 0, -1, false};
}

/* The trace's name as the label, and the engine's mean delay and
 * concealed share; false, and the benchmark skipped, when the replay
 * failed. */
inline bool engine_counters(benchmark::State &state, const Spec &s,
			    const nq_trace::Replay &r)
{
	if (!r.ok) {
		state.SkipWithError("replay failed");
		return false;
	}
	state.SetLabel(s.name);
	state.counters["nq_delay_ms"] = r.st.mean_delay_ms;
	state.counters["nq_conceal_pct"] = r.st.samples_received
		? 100.0 * (double)r.st.concealed_samples /
		  (double)r.st.samples_received : 0.0;
	return true;
}

} // namespace nq_bench
