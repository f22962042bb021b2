// Conditioning a new greeting: 60 s of speech-like audio trimmed,
// filtered, resampled to 8 kHz and normalised, at the rates a recording
// (48 kHz) or an imported file (44.1 kHz, 8 kHz) brings.
#include "services/vmstore/condition.h"

#include "compat.h"
#include "../../tests/core/src/test_signal.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_GreetingCondition60s(benchmark::State &state)
{
	const uint32_t rate = (uint32_t)state.range(0);
	const std::vector<int16_t> x = test_signal::speech(rate, 60.0, 7);
	size_t n = 0;
	for (auto _ : state) {
		int16_t *out = nullptr;
		if (greeting_condition(x.data(), x.size(), rate, &out, &n)) {
			state.SkipWithError("conditioning failed");
			return;
		}
		mem_deref(out);
	}
	state.counters["draft_samples"] = (double)n;
	state.counters["input_MB"] = (double)x.size() * 2 / 1e6;
}
BENCHMARK(BM_GreetingCondition60s)->Arg(8000)->Arg(44100)->Arg(48000)
	->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
