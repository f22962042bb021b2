// The echo unit's cost per call: one 10 ms block of 48 kHz mono played and
// one captured, with echo cancelling, noise suppression and gain control
// on, as every call's audio pays it.
#include "echo.h"

#include "audio.h"
#include "log.h"
#include "../../tests/core/src/test_signal.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_EchoBlock48k(benchmark::State &state)
{
	const bool render = state.range(0) != 0;
	log_enable_stdout(false);
	const struct echo_switches sw = {true, true, true};
	echo_init(&sw);
	void *st = nullptr;
	if (echo_table()->alloc(&st, nullptr) || !st) {
		state.SkipWithError("no echo instance");
		return;
	}

	const uint32_t rate = 48000;
	const size_t blk = rate / 100;
	const std::vector<int16_t> far = test_signal::speech(rate, 4.0, 11);
	std::vector<int16_t> mic(far.size());
	for (size_t i = 0; i < far.size(); i++)
		mic[i] = (int16_t)(i >= 2880 ? far[i - 2880] / 2 : 0);

	std::vector<int16_t> ren(blk), cap(blk);
	size_t off = 0;
	for (auto _ : state) {
		struct auframe af;
		if (render) {
			std::copy_n(far.begin() + (long)off, blk, ren.begin());
			auframe_init(&af, SAMPFMT_S16LE, ren.data(), blk, rate,
				     1);
			echo_table()->play(st, &af);
		}
		std::copy_n(mic.begin() + (long)off, blk, cap.begin());
		auframe_init(&af, SAMPFMT_S16LE, cap.data(), blk, rate, 1);
		echo_table()->capture(st, &af);
		benchmark::DoNotOptimize(cap.data());
		off = (off + blk) % (far.size() - blk + 1);
	}
	state.SetLabel(render ? "play+capture per 10 ms" : "capture per 10 ms");
	mem_deref(st);
	echo_close();
}
BENCHMARK(BM_EchoBlock48k)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
