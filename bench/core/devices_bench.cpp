// Audio devices on a private PulseAudio server (a child process with null
// sinks; the core's process is measured alone).
//
// Watch idle: the core's CPU time per minute while the device watch polls
// a server with 10 devices and nothing changes (the threads of the silent
// stream that keeps the server's null sink awake are not counted).
// Plug to event: from `pactl load-module` of a USB headset (sink and
// source) to the core's "audio.device" event, and the same for unplugging.
// Mic monitors: the core's CPU time per second with 16 microphone level
// monitors on the echo-loop driver, against the same core idle.
#include "../bench_smoke.h"
#include "core_harness.h"
#include "test_dirs.h"

#include "../../tests/core/src/devices/pulse_devices.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <dirent.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

/* The idle watch's while, the plug rounds and the monitors' whiles; a
 * second and one round in the quick run. */
const int WATCH_S = bench_smoke() ? 1 : 60;
const int PLUG_ROUNDS = bench_smoke() ? 1 : 5;
const int MONITOR_S = bench_smoke() ? 1 : 5;

double cpu_s(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

/* CPU seconds of this process over a wall-clock while. */
double cpu_over(std::chrono::seconds s)
{
	const double c0 = cpu_s();
	std::this_thread::sleep_for(s);
	return cpu_s() - c0;
}

/* CPU seconds of this process's threads but the sound server's client
 * loops ("threaded-ml"). */
double cpu_but_pulse_s(void)
{
	double ticks = 0;
	DIR *d = opendir("/proc/self/task");
	for (struct dirent *e; d && (e = readdir(d));) {
		if (e->d_name[0] == '.')
			continue;
		const std::string t = std::string("/proc/self/task/") + e->d_name;
		if (read_text_file(t + "/comm") == "threaded-ml\n")
			continue;
		const std::string stat = read_text_file(t + "/stat");
		const size_t close = stat.rfind(')');
		if (close == std::string::npos)
			continue;
		std::istringstream in(stat.substr(close + 2));
		std::string field;
		unsigned long long utime = 0, stime = 0;
		for (int i = 3; i <= 15 && in >> field; i++) {
			if (i == 14)
				utime = std::stoull(field);
			if (i == 15)
				stime = std::stoull(field);
		}
		ticks += utime + stime;
	}
	if (d)
		closedir(d);
	return ticks / sysconf(_SC_CLK_TCK);
}

void BM_WatchIdle10Devices(benchmark::State &state)
{
	PulseServer pulse;
	PulseDevices devs;
	bool ok = pulse.ok();
	for (int i = 0; i < 5 && ok; i++)
		ok = devs.plug_headset("usb-Bench_" + std::to_string(i), "Bench");
	TempDir dir;
	CoreHarness core;
	ok = ok && !core.start("{\"data_dir\":\"" + dir.path() + "\"}") &&
	     core.wait_event("audio.mic").valid();
	if (!ok) {
		state.SkipWithError("no sound server or core");
		return;
	}
	std::this_thread::sleep_for(2s);
	for (auto _ : state) {
		const double c0 = cpu_but_pulse_s();
		std::this_thread::sleep_for(std::chrono::seconds(WATCH_S));
		state.counters["core_cpu_ms_per_min"] =
			(cpu_but_pulse_s() - c0) * 1000 * 60 / WATCH_S;
	}
	core.stop();
}
BENCHMARK(BM_WatchIdle10Devices)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PlugToEvent(benchmark::State &state)
{
	PulseServer pulse;
	TempDir dir;
	CoreHarness core;
	if (!pulse.ok() ||
	    core.start("{\"data_dir\":\"" + dir.path() + "\"}") ||
	    !core.wait_event("audio.mic").valid()) {
		state.SkipWithError("no sound server or core");
		return;
	}
	double plug_ms = 0, unplug_ms = 0, worst_ms = 0;
	int rounds = 0;
	for (auto _ : state) {
		for (int i = 0; i < PLUG_ROUNDS; i++, rounds++) {
			PulseDevices devs;
			size_t from = core.event_count();
			auto t0 = steady::now();
			if (!devs.plug_headset("usb-Bench_Plug", "Bench") ||
			    !core.wait_event("audio.device", 10s, from).valid()) {
				state.SkipWithError("no event");
				return;
			}
			double d = std::chrono::duration<double, std::milli>(
				steady::now() - t0).count();
			plug_ms += d;
			worst_ms = std::max(worst_ms, d);
			from = core.event_count();
			t0 = steady::now();
			devs.unplug_all();
			if (!core.wait_event("audio.device", 10s, from).valid()) {
				state.SkipWithError("no event");
				return;
			}
			unplug_ms += std::chrono::duration<double, std::milli>(
				steady::now() - t0).count();
			std::this_thread::sleep_for(700ms);
		}
	}
	state.counters["plug_ms_mean"] = plug_ms / rounds;
	state.counters["plug_ms_worst"] = worst_ms;
	state.counters["unplug_ms_mean"] = unplug_ms / rounds;
	core.stop();
}
BENCHMARK(BM_PlugToEvent)->Iterations(1)->Unit(benchmark::kSecond);

void BM_MicMonitor16(benchmark::State &state)
{
	NoPulseServer none;
	CoreHarness core;
	if (core.start(R"({"audio":{"driver":"echoloop"}})")) {
		state.SkipWithError("no core");
		return;
	}
	std::string devs;
	for (int i = 0; i < 16; i++)
		devs += std::string(i ? "," : "") +
			R"({"driver":"echoloop","name":""})";
	for (auto _ : state) {
		const double idle = cpu_over(std::chrono::seconds(MONITOR_S));
		Json r = core.command("audio.mic_monitor",
				      "\"devices\":[" + devs + "]");
		if (!r.boolean("ok")) {
			state.SkipWithError("monitors refused");
			return;
		}
		const double busy = cpu_over(std::chrono::seconds(MONITOR_S));
		core.command("audio.mic_monitor", R"("stop":true)");
		state.counters["idle_cpu_pct"] = idle / MONITOR_S * 100;
		state.counters["monitors_cpu_pct"] = busy / MONITOR_S * 100;
	}
	core.stop();
}
BENCHMARK(BM_MicMonitor16)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
