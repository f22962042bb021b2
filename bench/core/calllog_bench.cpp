// Call history.
//
// Merge2000: an enrolled core holding 2,000 entries takes a fetch reply of
// 2,000 entries (half of them new, half replacing held ones): from
// "calllog.sync" to the "calllog.changed" that follows (the request, the
// merge, the sort, the state file). The counter rss_kib is the growth of
// this process's resident memory over the run.
#include "../bench_smoke.h"
#include "core_harness.h"
#include "enrolled_core.h"
#include "proc_stats.h"
#include "service.h"
#include "test_dirs.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using ms = std::chrono::milliseconds;

constexpr int ENTRIES = 2000;

std::string entries(int first)
{
	std::string out;
	for (int i = first; i < first + ENTRIES; i++)
		out += std::string(i > first ? "," : "") + "{\"id\":\"e" +
		       std::to_string(i) + "\",\"at\":" +
		       std::to_string(1700000000000LL + i * 1000LL) +
		       ",\"dir\":\"in\",\"number\":\"+1514555" +
		       std::to_string(1000 + i % 9000) +
		       "\",\"talk_s\":42,\"sip_call_ids\":[\"c" +
		       std::to_string(i) + "@host\"]}";
	return "{\"entries\":[" + out + "],\"seq\":" +
	       std::to_string(first + ENTRIES) + "}";
}

void BM_CalllogMerge2000(benchmark::State &state)
{
	TempDir dir;
	svc::Service service;
	service.provisioning().add_activation_key("BENCH");
	service.provisioning().set_member("calls_seq", "1");
	service.routes().script("GET", "/v1/calls", {200, entries(0)});
	CoreHarness core;
	if (const char *why = start_enrolled(core, service, dir.path())) {
		state.SkipWithError(why);
		return;
	}
	if (!core.wait_for([](const Json &e) {
		return e.str("ev") == "calllog.changed" &&
		       e.num("count") == ENTRIES;
	}, ms(60000)).valid()) {
		state.SkipWithError("not fetched");
		return;
	}
	service.routes().clear_scripts();
	service.routes().script("GET", "/v1/calls",
				{200, entries(ENTRIES / 2)});
	const long rss0 = proc_rss_kib();
	for (auto _ : state) {
		const size_t from = core.event_count();
		core.command("calllog.sync");
		if (!core.wait_event("calllog.changed", ms(60000), from)
			     .valid()) {
			state.SkipWithError("no merge");
			break;
		}
	}
	state.counters["rss_kib"] = (double)(proc_rss_kib() - rss0);
	core.stop();
	service.stop();
}
BENCHMARK(BM_CalllogMerge2000)->Unit(benchmark::kMillisecond)
	->UseRealTime()->Iterations(bench_iterations(20));

} // namespace

BENCHMARK_MAIN();
