// The core's programming interface: a start to "core.ready" and stop, and
// one command's round trip from svilo_command to its "result" event.
#include "svilo.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// The event handler adds to results and the benchmark thread reads it, both under lock while the
// core runs.
struct Waiter {
	std::mutex lock;
	std::condition_variable cond;
	uint64_t results = 0;
};

void count_results(const char *json, void *arg)
{
	// The 14 characters compared take in the closing quote of "result", so an event whose name
	// merely starts that way is not counted.
	if (std::strncmp(json, "{\"ev\":\"result\"", 14) != 0)
		return;
	auto *w = static_cast<Waiter *>(arg);
	{
		std::lock_guard<std::mutex> lk(w->lock);
		++w->results;
	}
	w->cond.notify_all();
}

void BM_StartReadyStop(benchmark::State &state)
{
	Waiter w;
	for (auto _ : state) {
		if (svilo_start("{}", count_results, &w)) {
			state.SkipWithError("start failed");
			return;
		}
		svilo_stop();
	}
}
BENCHMARK(BM_StartReadyStop)->Unit(benchmark::kMillisecond);

void BM_CommandRoundTrip(benchmark::State &state)
{
	Waiter w;
	if (svilo_start("{}", count_results, &w)) {
		state.SkipWithError("start failed");
		return;
	}
	uint64_t id = 0;
	for (auto _ : state) {
		const std::string cmd = "{\"id\":" + std::to_string(++id) +
					",\"cmd\":\"log.level\",\"level\":\"info\"}";
		svilo_command(cmd.c_str());
		std::unique_lock<std::mutex> lk(w.lock);
		// Ids start at 1 and one command is out at a time, so results reaches 3 when command 3 is
		// answered. Testing the count also covers an answer that came before this wait began.
		w.cond.wait(lk, [&] { return w.results >= id; });
	}
	svilo_stop();
}
BENCHMARK(BM_CommandRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
