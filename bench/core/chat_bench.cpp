// Chat sync of 200 conversations of 200 messages each against the local
// service (in this process): the first pull into an empty state, then
// pulls that bring every message again. Wall time per pull, and the
// growth of the process's peak memory from the first pull.
#include "../bench_smoke.h"
#include "core_harness.h"
#include "fake_clock.h"
#include "service.h"
#include "test_dirs.h"

#include <benchmark/benchmark.h>

#include <string>
#include <sys/resource.h>

namespace {

using ms = std::chrono::milliseconds;

constexpr int CONVERSATIONS = 200;
constexpr int MESSAGES = 200;

// Builds the reply text by hand: conversation c pairs ext:100 with ext:(200 + c), so the peers run
// from 200 to 399, and its messages carry seq 1 to 200 and ids such as "c3m7", unique across
// conversations.
std::string document()
{
	std::string convs;
	for (int c = 0; c < CONVERSATIONS; c++) {
		std::string msgs;
		for (int m = 1; m <= MESSAGES; m++)
			msgs += std::string(m > 1 ? "," : "") + "{\"id\":\"c" +
				std::to_string(c) + "m" + std::to_string(m) +
				"\",\"seq\":" + std::to_string(m) +
				",\"from\":\"ext:" + std::to_string(200 + c) +
				"/acme\",\"body\":\"message number " +
				std::to_string(m) + "\",\"created_at\":1765500000}";
		convs += std::string(c ? "," : "") + "{\"id\":\"c" +
			 std::to_string(c) + "\",\"kind\":\"direct\",\"members\":"
			 "[{\"address\":\"ext:100/acme\"},{\"address\":\"ext:" +
			 std::to_string(200 + c) + "/acme\"}],\"messages\":[" +
			 msgs + "]}";
	}
	return "{\"me\":\"ext:100/acme\",\"cursor\":7,\"conversations\":[" +
	       convs + "]}";
}

// The kernel's high-water mark for the whole process, in KiB on Linux; it never falls, so only a
// difference between two readings tells what a step added.
long peak_kb()
{
	struct rusage ru = {};
	getrusage(RUSAGE_SELF, &ru);
	return ru.ru_maxrss;
}

/* Sends "chat.sync" (or waits for the first pull) until "chat.changed". */
bool pull(CoreHarness &core, bool kick)
{
	// Counted before the command goes out, so a "chat.changed" that arrives ahead of the command's
	// answer is still found by the wait.
	const size_t from = core.event_count();
	if (kick && !core.command("chat.sync").boolean("ok"))
		return false;
	return core.wait_event("chat.changed", ms(60000), from).valid();
}

void BM_ChatSync200x200(benchmark::State &state)
{
	TempDir dir;
	svc::Service service;
	FakeClock clock;
	// Declared last, so an early return destroys it before the service and the directory it uses.
	CoreHarness core;
	if (!service.start(dir.path())) {
		state.SkipWithError("no service");
		return;
	}
	service.chat().set_document(document());
	service.provisioning().add_activation_key("BENCH");
	// The same number as the document's "cursor".
	service.provisioning().set_member("chat_seq", "7");
	const std::string opts =
		"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":\"127.0.0.1:0\","
		"\"transports\":\"udp\",\"log_level\":\"warning\","
		"\"audio\":{\"driver\":\"aufile\"},\"data_dir\":\"" +
		dir.path() + "/core\",\"ca_file\":\"" + service.ca_file() + "\"}";
	// Read once the document is built, so the memory that took is already in the baseline.
	const long before_kb = peak_kb();
	// The steps depend on each other and stop at the first failure; start gives nonzero on
	// failure, the others false.
	if (core.start(opts) ||
	    !core.command("prov.start", "\"url\":\"" + service.url() +
			  "\",\"device\":{\"host\":\"bench\"}").boolean("ok") ||
	    !core.command("prov.enroll", "\"token\":\"BENCH\"").boolean("ok") ||
	    !pull(core, false)) {
		state.SkipWithError("first pull failed");
		return;
	}
	const long first_kb = peak_kb();
	for (auto _ : state)
		if (!pull(core, true)) {
			state.SkipWithError("pull failed");
			return;
		}
	state.counters["messages"] = CONVERSATIONS * MESSAGES;
	// Covers the first pull only, as first_kb is read before the timed loop.
	state.counters["peak_growth_MB"] = (double)(first_kb - before_kb) / 1024;
	core.stop();
}
BENCHMARK(BM_ChatSync200x200)->Unit(benchmark::kMillisecond)->UseRealTime()
	->Iterations(bench_iterations(5));

} // namespace

BENCHMARK_MAIN();
