// What a service reply may hold, as the core lives it.
//
// MillionEmptyAccounts: a core enrolled at the local service, with one
// line, fetches a 3 MB configuration whose "accounts" holds 1,000,000
// empty objects, until it says "prov.error" (or "prov.config", had it
// taken it); meanwhile "prov.status" commands go one after the other.
// Counters: stall_ms, the longest a command waited for its answer;
// peak_mib, how far this process's peak resident memory rose above what
// it held before the fetch (the service runs in this process too, with
// the reply's few copies of 3 MB).
//
// DecodeAtTheBounds: json_decode_strict of the largest texts that pass
// each bound (131,072 empty objects and their arrays; 524,288 values,
// most of them zeros), as the service clients decode a reply: time per
// decode and peak_mib as above.
#include "../bench_smoke.h"
#include "../../tests/core/src/services/net/bound_texts.h"
#include "core_harness.h"
#include "enrolled_core.h"
#include "proc_stats.h"
#include "service.h"
#include "services/net/http.h"
#include "test_dirs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using ms = std::chrono::milliseconds;
using steady = std::chrono::steady_clock;

/* Forgets the peak resident memory so far; the resident memory now. */
long peak_reset_kib()
{
	if (FILE *f = fopen("/proc/self/clear_refs", "w")) {
		fputs("5", f);
		fclose(f);
	}
	return proc_rss_kib();
}

double peak_mib_since(long base_kib)
{
	return (double)(proc_peak_rss_kib(getpid()) - base_kib) / 1024.0;
}

void BM_MillionEmptyAccounts(benchmark::State &state)
{
	TempDir dir;
	svc::Service service;
	service.provisioning().add_activation_key("BENCH");
	service.provisioning().set_accounts(
		"[{\"line_id\":\"b1\",\"username\":\"u1\","
		"\"domain\":\"127.0.0.1:9\",\"password\":\"x\"}]");
	CoreHarness core;
	if (const char *why = start_enrolled(core, service, dir.path())) {
		state.SkipWithError(why);
		return;
	}
	if (!core.wait_event("prov.config", ms(60000)).valid()) {
		state.SkipWithError("not enrolled");
		return;
	}
	const std::string body = config_of_empty_accounts(1000000);
	double stall_ms = 0, peak_mib = 0;
	for (auto _ : state) {
		service.routes().script("GET", "/v1/config", {200, body}, 1);
		const long base = peak_reset_kib();
		const size_t from = core.event_count();
		core.command("prov.sync");
		bool answered = false;
		for (;;) {
			const auto t0 = steady::now();
			if (!core.command("prov.status", "", ms(120000)).valid())
				break;
			stall_ms = std::max(stall_ms, std::chrono::duration<
				double, std::milli>(steady::now() - t0).count());
			answered = core.wait_for([](const Json &e) {
				return e.str("ev") == "prov.error" ||
				       e.str("ev") == "prov.config";
			}, ms(1), from).valid();
			if (answered)
				break;
		}
		peak_mib = std::max(peak_mib, peak_mib_since(base));
		if (!answered) {
			state.SkipWithError("no answer to the fetch");
			break;
		}
		/* Back to the line before the next round. */
		service.routes().clear_scripts();
		const size_t again = core.event_count();
		core.command("prov.sync");
		core.wait_event("prov.config", ms(120000), again);
	}
	state.counters["stall_ms"] = stall_ms;
	state.counters["peak_mib"] = peak_mib;
	core.stop();
	service.stop();
}
BENCHMARK(BM_MillionEmptyAccounts)->Unit(benchmark::kMillisecond)
	->UseRealTime()->Iterations(bench_iterations(3));

void BM_DecodeAtTheBounds(benchmark::State &state)
{
	const bool containers = state.range(0) == 0;
	const std::string text = containers
		? text_of_containers(JSON_CONTAINERS_MAX)
		: text_of_values(JSON_VALUES_MAX);
	double peak_mib = 0;
	for (auto _ : state) {
		const long base = peak_reset_kib();
		struct odict *o = nullptr;
		if (json_decode_strict(&o, 32, text.data(), text.size(),
				       NET_JSON_DEPTH)) {
			state.SkipWithError("refused");
			break;
		}
		peak_mib = std::max(peak_mib, peak_mib_since(base));
		mem_deref(o);
	}
	state.counters["peak_mib"] = peak_mib;
}
BENCHMARK(BM_DecodeAtTheBounds)->Arg(0)->Arg(1)->ArgNames({"values"})
	->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
