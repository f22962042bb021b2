// The core headless (the driver program, a process of its own) with two
// lines registered at a sipp registrar on 127.0.0.1, doing nothing.
//
// Idle: its CPU share and its wake-ups per second (the context switches
// of all its threads, /proc/<pid>/task) over 20 s, with a sound server of
// its own (a private PulseAudio with a USB headset and the test sink) and
// with none reachable.
// Memory: its resident memory once the lines are registered, and then in
// a G.711 call to a sipp callee that sends the audio back.
#include "../bench_smoke.h"
#include "core_process.h"
#include "sipp.h"
#include "test_dirs.h"

#include "../../tests/core/src/devices/pulse_devices.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

/* A second each in the quick run. */
const int IDLE_WARMUP_S = bench_smoke() ? 1 : 3;
const int IDLE_RUN_S = bench_smoke() ? 1 : 20;
const int CALL_WARMUP_S = bench_smoke() ? 1 : 5;

/* Per thread of a process: the sum over its live threads of what f
 * reads from the thread's folder. */
template <class F> double per_thread(pid_t pid, F f)
{
	const std::string dir = "/proc/" + std::to_string(pid) + "/task";
	double n = 0;
	DIR *d = opendir(dir.c_str());
	while (const struct dirent *e = d ? readdir(d) : nullptr)
		if (e->d_name[0] != '.')
			n += f(dir + "/" + e->d_name);
	if (d)
		closedir(d);
	return n;
}

/* CPU seconds of the process's live threads so far (the scheduler's
 * nanoseconds, finer than the clock ticks of /proc/<pid>/stat). */
double process_cpu_s(pid_t pid)
{
	return per_thread(pid, [](const std::string &task) {
		std::ifstream f(task + "/schedstat");
		unsigned long long ns = 0;
		f >> ns;
		return (double)ns / 1e9;
	});
}

/* Context switches of the process's live threads so far. */
uint64_t process_wakeups(pid_t pid)
{
	return (uint64_t)per_thread(pid, [](const std::string &task) {
		std::ifstream f(task + "/status");
		double n = 0;
		for (std::string line; std::getline(f, line);)
			if (line.find("ctxt_switches:") != std::string::npos)
				n += std::stod(line.substr(line.find(':') + 1));
		return n;
	});
}

long process_rss_kib(pid_t pid)
{
	std::ifstream f("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(f, line))
		if (line.rfind("VmRSS:", 0) == 0)
			return std::stol(line.substr(6));
	return 0;
}

/* The driver with two lines registered at a sipp registrar that grants
 * an hour, so that no refresh falls into the measurement. */
class IdleCore {
public:
	IdleCore()
		: registrar_("registrar_bench.xml", free_udp_port(),
			     {"-key", "expires", "3600"})
	{
		const std::string opts =
			"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":"
			"\"127.0.0.1:" + std::to_string(free_udp_port()) +
			"\",\"transports\":\"udp\",\"audio\":{\"driver\":"
			"\"aufile\"},\"data_dir\":\"" + dir_.path() + "\"}";
		if (core_.start_with(opts))
			return;
		for (int i = 0; i < 2; i++)
			(void)core_.command("account.add",
				"\"account\":{\"id\":\"l" + std::to_string(i) +
				"\",\"uri\":\"sip:line" + std::to_string(i) +
				"@127.0.0.1:" +
				std::to_string(registrar_.port()) + "\"}");
		std::set<std::string> registered;
		ok_ = core_.wait_for([&](const Json &e) {
			if (e.str("ev") == "account.state" &&
			    e.str("state") == "registered")
				registered.insert(e.str("account"));
			return registered.size() == 2;
		}, 20s).valid();
	}

	bool ok() const { return ok_; }
	pid_t pid() const { return core_.pid(); }
	CoreProcess &core() { return core_; }

private:
	TempDir dir_;
	Sipp registrar_;
	CoreProcess core_;
	bool ok_ = false;
};

/* Argument: 1 with a sound server, 0 with none reachable. */
void BM_IdleTwoLines(benchmark::State &state)
{
	std::unique_ptr<PulseServer> pulse;
	std::unique_ptr<PulseDevices> devs;
	std::unique_ptr<NoPulseServer> none;
	if (state.range(0)) {
		pulse = std::make_unique<PulseServer>();
		devs = std::make_unique<PulseDevices>();
		if (!pulse->ok() || !devs->plug_headset("usb-Idle_Bench", "Idle")) {
			state.SkipWithError("no sound server");
			return;
		}
	}
	else {
		none = std::make_unique<NoPulseServer>();
	}
	IdleCore idle;
	if (!idle.ok()) {
		state.SkipWithError("the lines did not register");
		return;
	}
	std::this_thread::sleep_for(std::chrono::seconds(IDLE_WARMUP_S));
	double cpu = 0, wakeups = 0;
	for (auto _ : state) {
		const double c0 = process_cpu_s(idle.pid());
		const uint64_t w0 = process_wakeups(idle.pid());
		std::this_thread::sleep_for(std::chrono::seconds(IDLE_RUN_S));
		cpu = process_cpu_s(idle.pid()) - c0;
		wakeups = (double)(process_wakeups(idle.pid()) - w0);
	}
	state.counters["cpu_pct"] = cpu / IDLE_RUN_S * 100;
	state.counters["wakeups_per_s"] = wakeups / IDLE_RUN_S;
	state.counters["rss_kib"] = (double)process_rss_kib(idle.pid());
}
BENCHMARK(BM_IdleTwoLines)->Arg(0)->Arg(1)->Iterations(1)
	->Unit(benchmark::kSecond)->UseRealTime();

void BM_MemoryStartAndCall(benchmark::State &state)
{
	NoPulseServer none;
	Sipp bob("call_uas.xml", free_udp_port(),
		 {"-key", "ring_ms", "0", "-key", "reinv_ms", "0", "-mp",
		  std::to_string(free_udp_port()), "-rtp_echo"});
	IdleCore idle;
	if (!idle.ok()) {
		state.SkipWithError("the lines did not register");
		return;
	}
	std::this_thread::sleep_for(std::chrono::seconds(IDLE_WARMUP_S));
	long at_start = 0, in_call = 0;
	for (auto _ : state) {
		at_start = process_rss_kib(idle.pid());
		Json r = idle.core().command("call.dial",
			"\"to\":\"sip:bob@127.0.0.1:" + std::to_string(bob.port()) +
			"\"");
		const std::string id = r.obj("data").str("call");
		if (!idle.core().wait_for([&](const Json &e) {
			    return e.str("ev") == "call.state" &&
				   e.str("call") == id &&
				   e.str("state") == "established";
		    }).valid()) {
			state.SkipWithError("the call was not set up");
			return;
		}
		std::this_thread::sleep_for(std::chrono::seconds(CALL_WARMUP_S));
		in_call = process_rss_kib(idle.pid());
		(void)idle.core().command("call.hangup",
					  "\"call\":\"" + id + "\"");
	}
	state.counters["rss_start_kib"] = (double)at_start;
	state.counters["rss_call_kib"] = (double)in_call;
}
BENCHMARK(BM_MemoryStartAndCall)->Iterations(1)->Unit(benchmark::kSecond)
	->UseRealTime();

} // namespace

BENCHMARK_MAIN();
