// What a year's contacts cost the core thread, while a thread sends it a
// command every 5 ms (the core runs in this process with a light event
// handler; the local service, when there is one, on threads of its own).
//
// ImportYear/held/n/refused: the user imports n contacts into a store that
// holds `held` (synced, so each import is queued as a change for the
// service, which takes none); refused 1: more than the contacts' file
// could hold, so refused "too_large". Counters: import_ms, from the
// command to its answer; cmd_max_ms and cmd_p99_ms, how long the commands
// sent meanwhile, and until it let go of what it held, waited;
// rss_growth_mib, what the process holds more once the import ended (and
// an empty one after it was answered) than before.
//
// SaveYear/held/queued: one contact saved (created) in a store of `held`
// contacts and `queued` changes waiting for the service: the command's
// round trip, which is the core thread's work for it (file printed and
// written, event started).
//
// SyncYear/held/more: a sync asked for ("contacts.sync") once `held`
// contacts are in step with the service, that brings nothing new (more
// 0) or one contact more (1). Counters: sync_ms, until in step again
// (a large list's file is then written off the core thread); cmd_max_ms
// and cmd_p99_ms as above.
//
// FirstSyncYear/local: the first sync of a store of `local` contacts of
// the user's own that never synced (the service taking none of their
// changes). Counters: first_ms, from the enrolment until their changes
// are queued; cmd_max_ms and cmd_p99_ms as above.
#include "../bench_smoke.h"
#include "contacts_service.h"
#include "imported_contacts.h"
#include "proc_stats.h"
#include "service.h"
#include "svilo.h"
#include "test_dirs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using clk = std::chrono::steady_clock;

size_t scaled(size_t n)
{
	return bench_smoke() ? std::max<size_t>(n / 50, 10) : n;
}

std::string contact_json(size_t i)
{
	const std::string k = std::to_string(i);
	return "{\"id\":\"s" + k + "\",\"book\":\"personal\",\"seq\":1,"
	       "\"first_name\":\"Person\",\"last_name\":\"" + k +
	       "\",\"phones\":[{\"id\":\"p_" + std::to_string(10000000 + i) +
	       "\",\"type\":\"work\",\"number\":\"+1514" +
	       std::to_string(5000000 + i) + "\"}],\"favorite\":false}";
}

/* A contacts file of held contacts and queued changes, synced or not. */
void write_store(const std::string &dir, size_t held, size_t queued,
		 bool synced = true)
{
	mkdir(dir.c_str(), 0700);
	std::ofstream f(dir + "/contacts.json");
	f << "{\"version\":2,\"seq\":1,\"synced\":" <<
	     (synced ? "true" : "false") << ",\"books\":[],\"contacts\":[";
	for (size_t i = 0; i < held; i++)
		f << (i ? "," : "") << contact_json(i);
	f << "],\"queue\":[";
	for (size_t i = 0; i < queued; i++)
		f << (i ? "," : "") << "{\"change\":{\"op\":\"create\","
		  "\"edited_at\":1,\"contact\":" << contact_json(i) <<
		  ",\"import\":true},\"local\":" << contact_json(i) << "}";
	f << "],\"overlays\":[]}";
}

/* The core of a benchmark: answers by id, lines of its log counted. */
struct Core {
	std::mutex lock;
	std::condition_variable cond;
	std::map<uint64_t, clk::time_point> sent, answered;
	std::map<uint64_t, bool> ok;
	size_t in_step = 0;
	size_t first_synced = 0;
	std::atomic<uint64_t> next{1};
	std::atomic<bool> probing{false};
	std::thread pinger;

	static uint64_t id_of(const char *json)
	{
		const char *p = strstr(json, "\"id\":");
		return p ? strtoull(p + 5, nullptr, 10) : 0;
	}
	static void on_event(const char *json, void *arg)
	{
		auto *c = static_cast<Core *>(arg);
		const auto now = clk::now();
		std::lock_guard<std::mutex> g(c->lock);
		if (!strncmp(json, "{\"ev\":\"result\"", 14)) {
			const uint64_t id = id_of(json);
			c->answered[id] = now;
			c->ok[id] = strstr(json, "\"ok\":true") != nullptr;
		}
		else if (strstr(json, "\"msg\":\"contacts: in step at"))
			c->in_step++;
		else if (strstr(json, " changes of the first sync "))
			c->first_synced++;
		c->cond.notify_all();
	}
	bool start(const std::string &data, const std::string &ca = "")
	{
		const std::string opts =
			"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":"
			"\"127.0.0.1:0\",\"transports\":\"udp\",\"log_level\":"
			"\"debug\",\"audio\":{\"driver\":\"aufile\"},"
			"\"data_dir\":\"" + data + "\"" +
			(ca.empty() ? "" : ",\"ca_file\":\"" + ca + "\"") + "}";
		return svilo_start(opts.c_str(), on_event, this) == 0;
	}
	uint64_t send(const std::string &cmd, const std::string &args = "")
	{
		const uint64_t id = next++;
		{
			std::lock_guard<std::mutex> g(lock);
			sent[id] = clk::now();
		}
		const std::string text = "{\"id\":" + std::to_string(id) +
			",\"cmd\":\"" + cmd + "\"" + args + "}";
		(void)svilo_command(text.c_str());
		return id;
	}
	bool wait(const std::function<bool()> &pred)
	{
		std::unique_lock<std::mutex> lk(lock);
		return cond.wait_for(lk, std::chrono::seconds(300), pred);
	}
	bool answer(uint64_t id)
	{
		return wait([&] { return answered.count(id) != 0; }) && ok[id];
	}
	double ms_of(uint64_t id)
	{
		std::lock_guard<std::mutex> g(lock);
		return std::chrono::duration<double, std::milli>(
			answered[id] - sent[id]).count();
	}
	/* A command every 5 ms until stop_probes; their waits collected. */
	void start_probes()
	{
		probing = true;
		pinger = std::thread([this] {
			while (probing) {
				send("prov.status");
				std::this_thread::sleep_for(
					std::chrono::milliseconds(5));
			}
		});
	}
	void stop_probes(std::vector<double> &waits, uint64_t from)
	{
		probing = false;
		pinger.join();
		std::lock_guard<std::mutex> g(lock);
		for (const auto &s : sent) {
			auto a = answered.find(s.first);
			if (s.first >= from && a != answered.end())
				waits.push_back(std::chrono::duration<double,
					std::milli>(a->second - s.second).count());
		}
	}
};

void report_waits(benchmark::State &state, std::vector<double> &waits)
{
	std::sort(waits.begin(), waits.end());
	if (waits.empty())
		return;
	state.counters["cmd_max_ms"] = waits.back();
	state.counters["cmd_p99_ms"] = waits[waits.size() * 99 / 100];
}

std::string import_args(size_t n, int run)
{
	return ",\"contacts\":" + imported_contacts(n, std::to_string(run));
}

void BM_ContactsImportYear(benchmark::State &state)
{
	TempDir dir;
	const size_t held = scaled((size_t)state.range(0));
	const size_t n = scaled((size_t)state.range(1));
	const bool refused = state.range(2) && !bench_smoke();
	std::vector<double> waits, imports;
	long growth_kib = 0;
	int run = 0;
	for (auto _ : state) {
		state.PauseTiming();
		const std::string data = dir.path() + "/core" + std::to_string(run);
		write_store(data, held, 0);
		const std::string args = import_args(n, run++);
		Core core;
		if (!core.start(data)) {
			state.SkipWithError("core did not start");
			break;
		}
		core.start_probes();
		const long before_kib = proc_held_kib();
		state.ResumeTiming();
		const uint64_t id = core.send("contacts.import", args);
		const bool ok = core.answer(id);
		state.PauseTiming();
		imports.push_back(core.ms_of(id));
		/* Answered once the one before let go of what it held: the
		 * commands sent until then count too. */
		(void)core.answer(core.send("contacts.import", ",\"contacts\":[]"));
		core.stop_probes(waits, id + 1);
		growth_kib = std::max(growth_kib, proc_held_kib() - before_kib);
		svilo_stop();
		state.ResumeTiming();
		if (ok == refused) {
			state.SkipWithError(ok ? "import taken" : "import refused");
			break;
		}
	}
	report_waits(state, waits);
	state.counters["rss_growth_mib"] = double(growth_kib) / 1024;
	if (!imports.empty())
		state.counters["import_ms"] = *std::max_element(imports.begin(),
								imports.end());
}
BENCHMARK(BM_ContactsImportYear)
	->Args({5000, 10000, 0})->Args({5000, 20000, 0})->Args({40000, 1000, 0})
	->Args({40000, 10000, 0})->Args({5000, 30000, 1})->Args({5000, 40000, 1})
	->Args({5000, 60000, 1})->ArgNames({"held", "n", "refused"})
	->Unit(benchmark::kMillisecond)->UseRealTime()
	->Iterations(bench_iterations(2));

void BM_ContactsSaveYear(benchmark::State &state)
{
	TempDir dir;
	const std::string data = dir.path() + "/core";
	write_store(data, scaled((size_t)state.range(0)),
		    scaled((size_t)state.range(1)));
	Core core;
	if (!core.start(data)) {
		state.SkipWithError("core did not start");
		return;
	}
	int n = 0;
	for (auto _ : state) {
		const uint64_t id = core.send("contacts.save",
			",\"contact\":{\"name\":\"Saved " + std::to_string(n++) +
			"\",\"number\":\"514 555 0199\"}");
		if (!core.answer(id)) {
			state.SkipWithError("not saved");
			break;
		}
	}
	svilo_stop();
}
BENCHMARK(BM_ContactsSaveYear)
	->Args({5000, 0})->Args({40000, 0})->Args({25000, 20000})
	->ArgNames({"held", "queued"})->Unit(benchmark::kMillisecond)
	->UseRealTime();

void BM_ContactsSyncYear(benchmark::State &state)
{
	TempDir dir;
	const size_t held = scaled((size_t)state.range(0));
	const bool more = state.range(1) != 0;
	svc::Service service;
	if (!start_with_contacts(service, dir.path(), held, contact_json)) {
		state.SkipWithError("no service");
		return;
	}
	Core core;
	if (!core.start(dir.path() + "/core", service.ca_file())) {
		state.SkipWithError("core did not start");
		return;
	}
	core.send("prov.start", ",\"url\":\"" + service.url() + "\"");
	core.send("prov.enroll", ",\"token\":\"BENCH\"");
	if (!core.wait([&] { return core.in_step > 0; })) {
		state.SkipWithError("not in step");
		svilo_stop();
		service.stop();
		return;
	}
	std::vector<double> waits, syncs;
	size_t added = held;
	for (auto _ : state) {
		state.PauseTiming();
		if (more)
			service.contacts().add(contact_json(added++));
		size_t steps;
		{
			std::lock_guard<std::mutex> g(core.lock);
			steps = core.in_step;
		}
		core.start_probes();
		state.ResumeTiming();
		const auto t0 = clk::now();
		const uint64_t id = core.send("contacts.sync");
		const bool ok = core.wait([&] {
			return core.in_step > steps;
		});
		const auto t1 = clk::now();
		state.PauseTiming();
		core.stop_probes(waits, id + 1);
		syncs.push_back(std::chrono::duration<double, std::milli>(
			t1 - t0).count());
		state.ResumeTiming();
		if (!ok) {
			state.SkipWithError("not in step again");
			break;
		}
	}
	svilo_stop();
	service.stop();
	report_waits(state, waits);
	if (!syncs.empty())
		state.counters["sync_ms"] = *std::max_element(syncs.begin(),
							      syncs.end());
}
BENCHMARK(BM_ContactsSyncYear)
	->Args({5000, 0})->Args({5000, 1})->Args({40000, 0})->Args({40000, 1})
	->ArgNames({"held", "more"})->Unit(benchmark::kMillisecond)
	->UseRealTime()->Iterations(bench_iterations(3));

void BM_ContactsFirstSyncYear(benchmark::State &state)
{
	TempDir dir;
	const size_t local = scaled((size_t)state.range(0));
	std::vector<double> waits, firsts;
	int run = 0;
	for (auto _ : state) {
		state.PauseTiming();
		const std::string at = dir.path() + "/run" + std::to_string(run++);
		mkdir(at.c_str(), 0700);
		svc::Service service;
		service.routes().script("POST", "/v1/contacts/changes",
					{500, "{}"});
		service.provisioning().set_member("contacts_seq", "1");
		service.provisioning().add_activation_key("BENCH");
		write_store(at + "/core", local, 0, false);
		Core core;
		if (!service.start(at) ||
		    !core.start(at + "/core", service.ca_file())) {
			state.SkipWithError("no service or core");
			break;
		}
		core.start_probes();
		state.ResumeTiming();
		const auto t0 = clk::now();
		const uint64_t id = core.send("prov.start", ",\"url\":\"" +
					      service.url() + "\"");
		core.send("prov.enroll", ",\"token\":\"BENCH\"");
		const bool ok = core.wait([&] { return core.first_synced > 0; });
		const auto t1 = clk::now();
		state.PauseTiming();
		core.stop_probes(waits, id + 2);
		firsts.push_back(std::chrono::duration<double, std::milli>(
			t1 - t0).count());
		svilo_stop();
		service.stop();
		state.ResumeTiming();
		if (!ok) {
			state.SkipWithError("no first sync");
			break;
		}
	}
	report_waits(state, waits);
	if (!firsts.empty())
		state.counters["first_ms"] = *std::max_element(firsts.begin(),
							       firsts.end());
}
BENCHMARK(BM_ContactsFirstSyncYear)
	->Arg(5000)->Arg(25000)->ArgNames({"local"})
	->Unit(benchmark::kMillisecond)->UseRealTime()
	->Iterations(bench_iterations(2));

} // namespace

BENCHMARK_MAIN();
