// REGISTER refreshes of 50 lines against sipp on 127.0.0.1 for a bounded
// run: the core's CPU time per REGISTER transaction (the process holds
// little else: the core thread does all the work), and its resident
// memory after a warm-up and at the end of the run.
#include "../bench_smoke.h"
#include "sipp.h"
#include "svilo.h"
#include "test_dirs.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

enum {
	LINES = 50,
	GRANTED_S = 1,     /* refreshed every 0.9 s */
	/* Finished transactions linger for 5 s, a subscription left
	 * without NOTIFY ends after 32 s: the warm-up takes both in. */
};
/* Two seconds each in the quick run. */
const int WARMUP_S = bench_smoke() ? 2 : 40;
const int RUN_S = bench_smoke() ? 2 : 30;

std::atomic<uint64_t> registered;

void count_registered(const char *json, void *arg)
{
	if (std::strstr(json, "\"ev\":\"account.state\"") &&
	    std::strstr(json, "\"state\":\"registered\""))
		registered.fetch_add(1);
}

double cpu_seconds()
{
	struct timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

double rss_kib()
{
	long pages = 0, resident = 0;
	FILE *f = fopen("/proc/self/statm", "r");
	if (f) {
		if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
			resident = 0;
		fclose(f);
	}
	return (double)resident * (double)sysconf(_SC_PAGESIZE) / 1024.0;
}

bool wait_for(uint64_t n, std::chrono::seconds timeout)
{
	const auto end = std::chrono::steady_clock::now() + timeout;
	while (registered.load() < n)
		if (std::chrono::steady_clock::now() > end)
			return false;
		else
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
	return true;
}

void BM_RegisterRefreshes(benchmark::State &state)
{
	TempDir dir;
	Sipp registrar("registrar_bench.xml", free_udp_port(),
		       {"-key", "expires", std::to_string(GRANTED_S)});
	const std::string opts =
		"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":"
		"\"127.0.0.1:0\",\"transports\":\"udp\",\"audio\":"
		"{\"driver\":\"aufile\"},\"data_dir\":\"" + dir.path() + "\"}";
	registered = 0;
	if (svilo_start(opts.c_str(), count_registered, nullptr)) {
		state.SkipWithError("the core did not start");
		return;
	}
	for (int i = 0; i < LINES; i++) {
		const std::string cmd =
			"{\"id\":" + std::to_string(i + 1) + ",\"cmd\":"
			"\"account.add\",\"account\":{\"id\":\"l" +
			std::to_string(i) + "\",\"uri\":\"sip:line" +
			std::to_string(i) + "@127.0.0.1:" +
			std::to_string(registrar.port()) + "\"}}";
		svilo_command(cmd.c_str());
	}
	if (!wait_for(LINES, std::chrono::seconds(20))) {
		state.SkipWithError("the lines did not register");
		svilo_stop();
		return;
	}

	std::this_thread::sleep_for(std::chrono::seconds(WARMUP_S));
	double cpu = 0, rss_before = 0, rss_after = 0;
	uint64_t transactions = 0;
	for (auto _ : state) {
		rss_before = rss_kib();
		const uint64_t n0 = registered.load();
		const double c0 = cpu_seconds();
		std::this_thread::sleep_for(std::chrono::seconds(RUN_S));
		cpu = cpu_seconds() - c0;
		transactions = registered.load() - n0;
		rss_after = rss_kib();
	}
	svilo_stop();

	state.counters["registers"] = (double)transactions;
	state.counters["cpu_us_per_register"] =
		transactions ? cpu * 1e6 / (double)transactions : 0;
	state.counters["rss_before_kib"] = rss_before;
	state.counters["rss_after_kib"] = rss_after;
	state.counters["rss_growth_kib"] = rss_after - rss_before;
}
BENCHMARK(BM_RegisterRefreshes)->Iterations(1)->Unit(benchmark::kSecond)
	->UseRealTime();

} // namespace

BENCHMARK_MAIN();
