// The driver program fed a command line far longer than any command: how
// fast it passes the line over, and how far its peak resident memory
// rises above where it was before the line (a few MiB: the line is never
// held whole). Lines of 50 MiB, 200 MiB and 1 GiB; 8 MiB in the quick run.
#include "../bench_smoke.h"
#include "core_process.h"
#include "proc_stats.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_DriverPassesOverALongLine(benchmark::State &state)
{
	const size_t size = bench_smoke() ? (8u << 20) : (size_t)state.range(0) << 20;
	CoreProcess driver;
	if (driver.start() || !driver.command("log.level", "\"level\":\"info\"").valid()) {
		state.SkipWithError("the driver did not start");
		return;
	}
	const long before = proc_peak_rss_kib(driver.pid());
	uint64_t id = 1000;
	for (auto _ : state) {
		if (!driver.write_long_command(++id, size) ||
		    driver.result(id, std::chrono::minutes(10)).str("error") != "too_large") {
			state.SkipWithError("the long line was not answered");
			return;
		}
	}
	state.SetBytesProcessed((int64_t)(size * state.iterations()));
	state.counters["peak_rise_kib"] = (double)(proc_peak_rss_kib(driver.pid()) - before);
}
BENCHMARK(BM_DriverPassesOverALongLine)->Arg(50)->Arg(200)->Arg(1024)
	->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
