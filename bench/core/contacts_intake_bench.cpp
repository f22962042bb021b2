// A large list of contacts taken in while the core answers commands: the
// local service (in a child process of its own, so that this process's
// memory is the core's) holds 40,000 contacts and sends them in one reply
// (7.4 MB); a fresh core enrols and takes them in on its first sync, while
// a thread sends it a command every 5 ms.
//
// Counters: cmd_max_ms, the longest a command waited for its answer from
// the enrolment until the list of 40,000 was announced ("in step" in the
// core's log) and its file written;
// cmd_p99_ms, the 99th percentile; reply_mib, the reply's size; grew_mib,
// the growth of the process's resident memory at its highest in that time
// over the start; grew_per_text, that growth over the reply's size.
#include "../bench_smoke.h"
#include "proc_stats.h"
#include "service.h"
#include "svilo.h"
#include "test_dirs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using clk = std::chrono::steady_clock;

int contacts_held()
{
	return bench_smoke() ? 2000 : 40000;
}

/* The stand-in (child process): its address and CA file. */
struct Remote {
	std::string url, ca_file;
	int ctl = -1;
	pid_t pid = -1;
};

[[noreturn]] void serve(const std::string &dir, int ctl, int report)
{
	svc::Service s;
	s.provisioning().add_activation_key("BENCH");
	s.provisioning().set_member("contacts_seq", "1");
	s.contacts().generate((size_t)contacts_held());
	if (!s.start(dir))
		_exit(1);
	const std::string hello = s.url() + "\n" + s.ca_file() + "\n";
	(void)!write(report, hello.data(), hello.size());
	char c;
	while (read(ctl, &c, 1) > 0) {
	}
	s.stop();
	_exit(0);
}

bool start_remote(Remote &r, const std::string &dir)
{
	int ctl[2], rep[2];
	if (pipe(ctl) || pipe(rep))
		return false;
	r.pid = fork();
	if (r.pid == 0) {
		close(ctl[1]);
		close(rep[0]);
		serve(dir, ctl[0], rep[1]);
	}
	close(ctl[0]);
	close(rep[1]);
	r.ctl = ctl[1];
	FILE *ack = fdopen(rep[0], "r");
	char a[512] = "", b[512] = "";
	const bool ok = ack && fgets(a, sizeof(a), ack) && fgets(b, sizeof(b), ack);
	if (ack)
		fclose(ack);
	r.url.assign(a, strcspn(a, "\n"));
	r.ca_file.assign(b, strcspn(b, "\n"));
	return ok;
}

void stop_remote(Remote &r)
{
	close(r.ctl);
	int status = 0;
	(void)waitpid(r.pid, &status, 0);
}

/* What the core told: the time each command's answer came, and whether
 * the large list was announced. Nothing of a large event is kept. */
struct Seen {
	std::mutex lock;
	std::condition_variable cond;
	std::map<uint64_t, clk::time_point> answered;
	size_t largest_list = 0;
	bool in_step = false;
};

uint64_t id_of(const char *json)
{
	const char *p = strstr(json, "\"id\":");
	return p ? strtoull(p + 5, nullptr, 10) : 0;
}

void on_event(const char *json, void *arg)
{
	auto *seen = static_cast<Seen *>(arg);
	const auto now = clk::now();
	std::lock_guard<std::mutex> g(seen->lock);
	if (!strncmp(json, "{\"ev\":\"result\"", 14))
		seen->answered[id_of(json)] = now;
	else if (!strncmp(json, "{\"ev\":\"contacts.changed\"", 24))
		seen->largest_list = std::max(seen->largest_list, strlen(json));
	else if (strstr(json, "\"msg\":\"contacts: in step at"))
		seen->in_step = true;
	seen->cond.notify_all();
}

void BM_ContactsLargeIntake(benchmark::State &state)
{
	TempDir dir;
	Remote remote;
	if (!start_remote(remote, dir.path())) {
		state.SkipWithError("no service");
		return;
	}
	std::vector<double> waits;
	double grew = 0, reply = 0;
	int run = 0;
	for (auto _ : state) {
		Seen seen;
		const std::string data = dir.path() + "/core" +
					 std::to_string(run++);
		const std::string opts =
			"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":"
			"\"127.0.0.1:0\",\"transports\":\"udp\",\"log_level\":"
			"\"debug\",\"audio\":{\"driver\":\"aufile\"},"
			"\"data_dir\":\"" + data + "\",\"ca_file\":\"" +
			remote.ca_file + "\"}";
		if (svilo_start(opts.c_str(), on_event, &seen)) {
			state.SkipWithError("core did not start");
			break;
		}
		const long rss0 = proc_rss_kib();
		std::atomic<uint64_t> next{1};
		std::map<uint64_t, clk::time_point> sent;
		std::mutex sent_lock;
		auto send = [&](const std::string &cmd, const std::string &args) {
			const uint64_t id = next++;
			{
				std::lock_guard<std::mutex> g(sent_lock);
				sent[id] = clk::now();
			}
			const std::string text = "{\"id\":" + std::to_string(id) +
				",\"cmd\":\"" + cmd + "\"" + args + "}";
			(void)svilo_command(text.c_str());
		};
		std::atomic<bool> done{false};
		std::atomic<long> peak{rss0};
		std::thread pinger([&] {
			while (!done) {
				send("prov.status", "");
				peak = std::max(peak.load(), proc_rss_kib());
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			}
		});
		send("prov.start", ",\"url\":\"" + remote.url + "\"");
		send("prov.enroll", ",\"token\":\"BENCH\"");
		const size_t want = (size_t)contacts_held() * 150;
		const std::string file = data + "/contacts.json";
		{
			/* Until the list is announced and its file written (the
			 * answers to the commands wake this up). */
			std::unique_lock<std::mutex> lk(seen.lock);
			seen.cond.wait_for(lk, std::chrono::seconds(120), [&] {
				struct stat st;
				return seen.largest_list > want && seen.in_step &&
				       stat(file.c_str(), &st) == 0 &&
				       (size_t)st.st_size > want;
			});
		}
		done = true;
		pinger.join();
		svilo_stop();
		if (seen.largest_list <= want) {
			state.SkipWithError("the list was not taken in");
			break;
		}
		std::lock_guard<std::mutex> g(sent_lock);
		std::lock_guard<std::mutex> g2(seen.lock);
		for (const auto &s : sent) {
			auto a = seen.answered.find(s.first);
			if (a != seen.answered.end())
				waits.push_back(std::chrono::duration<double, std::milli>(
					a->second - s.second).count());
		}
		grew = std::max(grew, (double)(peak - rss0) / 1024.0);
		reply = (double)seen.largest_list / (1024.0 * 1024.0);
	}
	stop_remote(remote);
	std::sort(waits.begin(), waits.end());
	if (!waits.empty()) {
		state.counters["cmd_max_ms"] = waits.back();
		state.counters["cmd_p99_ms"] = waits[waits.size() * 99 / 100];
	}
	state.counters["reply_mib"] = reply;
	state.counters["grew_mib"] = grew;
	state.counters["grew_per_text"] = reply > 0 ? grew / reply : 0;
}
BENCHMARK(BM_ContactsLargeIntake)->Unit(benchmark::kMillisecond)
	->UseRealTime()->Iterations(bench_iterations(3));

} // namespace

BENCHMARK_MAIN();
