// Text-message conversations announced on a live channel: the core thread's
// CPU time to merge 5,000, 10,000 and 20,000 conversations ("convo-init"
// frames, as a mailbox's channel sends them when it opens), from the first
// frame to the last one handled; and to answer one "sms.list" of them (the
// interface asks for it after every "sms.changed"). The core runs in this
// process with the local service; the frames go over the real WSS
// connection.
#include "bench_smoke.h"
#include "fake_clock.h"
#include "service.h"
#include "svilo.h"
#include "test_dirs.h"
#include "ws_frames.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <string>
#include <time.h>

namespace {

using ms = std::chrono::milliseconds;

constexpr const char *box = "+15550102000";   /* the local service's */
constexpr const char *sentinel = "19990000000";

/* The core's events, read on the core thread: what the benchmark waits
 * for, and the core thread's CPU clock. */
struct Watch {
	std::mutex lock;
	std::condition_variable cond;
	clockid_t core_cpu = 0;
	bool have_clock = false;
	bool connected = false;
	bool sentinel_seen = false;
	bool listed = false;
	std::atomic<unsigned> changed{0};
	std::atomic<unsigned> states{0};
};

void on_event(const char *json, void *arg)
{
	Watch *w = (Watch *)arg;
	const bool state = strstr(json, "\"ev\":\"sms.state\"") != nullptr;
	const bool changed = strstr(json, "\"ev\":\"sms.changed\"") != nullptr;
	const bool message = strstr(json, "\"ev\":\"sms.message\"") &&
			     strstr(json, sentinel);
	w->changed += changed;
	w->states += state;
	std::lock_guard<std::mutex> lk(w->lock);
	if (!w->have_clock)
		w->have_clock = !pthread_getcpuclockid(pthread_self(),
						       &w->core_cpu);
	if (state && strstr(json, "\"connected\":true"))
		w->connected = true;
	if (message)
		w->sentinel_seen = true;
	if (strstr(json, "\"ev\":\"result\",\"id\":77,"))
		w->listed = true;
	w->cond.notify_all();
}

double cpu_s(clockid_t clock)
{
	struct timespec ts = {};
	clock_gettime(clock, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* n "convo-init" frames, one conversation each, as one write. */
std::string convo_inits(int n)
{
	std::string out;
	for (int i = 0; i < n; i++) {
		const std::string remote = std::to_string(15551000000LL + i);
		out += svc::ws_text(
			"{\"type\":\"convo-init\",\"msg_id\":\"b" +
			std::to_string(i) + "\",\"remote\":\"+" + remote +
			"\",\"direction\":\"in\",\"body\":\"Are you open "
			"tomorrow?\",\"status\":\"delivered\",\"created\":" +
			std::to_string(1767000000 + i) + ",\"new_msgs\":1}");
	}
	return out;
}

bool wait(Watch &w, bool Watch::*flag, ms timeout)
{
	std::unique_lock<std::mutex> lk(w.lock);
	return w.cond.wait_for(lk, timeout, [&] { return w.*flag; });
}

void BM_SmsMergeConversations(benchmark::State &state)
{
	const int n = (int)state.range(0);
	TempDir dir;
	svc::Service service;
	FakeClock clock;   /* timers as the tests see them */
	Watch w;
	if (!service.start(dir.path())) {
		state.SkipWithError("no service");
		return;
	}
	const std::string data = dir.path() + "/core";
	std::filesystem::create_directories(data);
	std::ofstream(data + "/iam.json")
		<< "{\"refresh_token\":\"" +
			   service.identity().issue_refresh_token() +
			   "\",\"email\":\"ada@example.com\"}";
	const std::string opts =
		"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":\"127.0.0.1:0\","
		"\"transports\":\"udp\",\"log_level\":\"warning\","
		"\"audio\":{\"driver\":\"aufile\"},\"data_dir\":\"" + data +
		"\",\"ca_file\":\"" + service.ca_file() + "\",\"iam_url\":\"" +
		service.url() + "\",\"sms_api_url\":\"" + service.url() + "\"}";
	if (svilo_start(opts.c_str(), on_event, &w) ||
	    !wait(w, &Watch::connected, ms(30000))) {
		state.SkipWithError("the channel did not open");
		svilo_stop();
		return;
	}
	const std::string frames = convo_inits(n);
	const std::string last = svc::ws_text(
		std::string("{\"type\":\"msg\",\"msg_id\":\"last\",\"remote\":\"") +
		sentinel + "\",\"direction\":\"in\",\"body\":\"done\","
		"\"created\":1767100000}");
	for (auto _ : state) {
		const unsigned changed0 = w.changed;
		const double c0 = cpu_s(w.core_cpu);
		if (!service.sms().push(box, frames + last) ||
		    !wait(w, &Watch::sentinel_seen, ms(600000))) {
			state.SkipWithError("the frames were not merged");
			break;
		}
		state.SetIterationTime(cpu_s(w.core_cpu) - c0);
		state.counters["sms_changed_events"] = w.changed - changed0;
		const double l0 = cpu_s(w.core_cpu);
		if (svilo_command("{\"id\":77,\"cmd\":\"sms.list\"}") ||
		    !wait(w, &Watch::listed, ms(600000))) {
			state.SkipWithError("no list");
			break;
		}
		state.counters["list_cpu_ms"] = (cpu_s(w.core_cpu) - l0) * 1000;
	}
	state.counters["conversations"] = n;
	svilo_stop();
}
/* The quick run of the test command merges the smallest number only. */
void sizes(benchmark::internal::Benchmark *b)
{
	b->Arg(5000);
	if (!bench_smoke())
		b->Arg(10000)->Arg(20000);
}
BENCHMARK(BM_SmsMergeConversations)->Apply(sizes)->Iterations(1)
	->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
