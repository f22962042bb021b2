// The service clients against the local service (in a child process of
// its own, so that this process's CPU time is the core's and the bench's).
//
// ConfigSync: one configuration sync of a computer with 2 lines and a
// company directory of 500 entries: "prov.sync" fetches the configuration
// (a new revision each time), applies it and fetches the directory, until
// "directory.changed" names the new revision. Wall time per sync and the
// process's CPU time per sync.
//
// JsonRoundTrip: one JSON GET through the HTTP layer on a reused client
// (kept-alive connection), on a new client each time (new connection and
// TLS handshake), and the same request made by the curl program.
#include "../bench_smoke.h"
#include "../../tests/ua/src/re_loop.h"
#include "core_harness.h"
#include "service.h"
#include "services/net/http.h"
#include "test_dirs.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

using ms = std::chrono::milliseconds;

constexpr int DIRECTORY_ENTRIES = 500;

/* The stand-in's address, CA file and control pipe (child process). */
struct Remote {
	std::string url, ca_file;
	int ctl = -1;     /* "d<N>\n": the directory gets revision N */
	FILE *ack = nullptr;  /* a line for each change made */
	pid_t pid = -1;
} remote;

std::string directory(int revision)
{
	std::string entries;
	for (int i = 0; i < DIRECTORY_ENTRIES; i++)
		entries += std::string(i ? "," : "") + "{\"name\":\"Colleague " +
			   std::to_string(i) + "\",\"number\":\"+1 514 555 " +
			   std::to_string(1000 + i) + "\",\"extension\":\"" +
			   std::to_string(100 + i) + "\"}";
	return "{\"revision\":\"d" + std::to_string(revision) +
	       "\",\"name\":\"Bench Inc.\",\"entries\":[" + entries + "]}";
}

/* Child: serves until its control pipe closes. */
[[noreturn]] void serve(const std::string &dir, int ctl, int report)
{
	svc::Service s;
	s.provisioning().add_activation_key("BENCH");
	s.provisioning().set_accounts(
		"[{\"line_id\":\"b1\",\"username\":\"u1\",\"domain\":\"127.0.0.1:9\","
		"\"password\":\"x\"},{\"line_id\":\"b2\",\"username\":\"u2\","
		"\"domain\":\"127.0.0.1:9\",\"password\":\"x\"}]");
	s.provisioning().set_directory(directory(0));
	s.routes().script("GET", "/v1/thing", {200, "{\"ok\":true,\"n\":1}"});
	if (!s.start(dir))
		_exit(1);
	const std::string hello = s.url() + "\n" + s.ca_file() + "\n";
	(void)!write(report, hello.data(), hello.size());
	FILE *in = fdopen(ctl, "r");
	char line[64];
	while (fgets(line, sizeof(line), in)) {
		if (line[0] == 'd')
			s.provisioning().set_directory(directory(atoi(line + 1)));
		(void)!write(report, "ok\n", 3);
	}
	s.stop();
	_exit(0);
}

bool start_remote(const std::string &dir)
{
	int ctl[2], rep[2];
	if (pipe(ctl) || pipe(rep))
		return false;
	remote.pid = fork();
	if (remote.pid == 0) {
		close(ctl[1]);
		close(rep[0]);
		serve(dir, ctl[0], rep[1]);
	}
	close(ctl[0]);
	close(rep[1]);
	remote.ctl = ctl[1];
	remote.ack = fdopen(rep[0], "r");
	char a[512] = "", b[512] = "";
	const bool ok = fgets(a, sizeof(a), remote.ack) &&
			fgets(b, sizeof(b), remote.ack);
	remote.url.assign(a, strcspn(a, "\n"));
	remote.ca_file.assign(b, strcspn(b, "\n"));
	return ok;
}

double cpu_s()
{
	struct rusage ru = {};
	getrusage(RUSAGE_SELF, &ru);
	return (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
	       (double)(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void BM_ConfigSync(benchmark::State &state)
{
	TempDir dir;
	CoreHarness core;
	const std::string opts =
		"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":\"127.0.0.1:0\","
		"\"transports\":\"udp\",\"audio\":{\"driver\":\"aufile\"},"
		"\"data_dir\":\"" + dir.path() + "\",\"ca_file\":\"" +
		remote.ca_file + "\"}";
	if (core.start(opts)) {
		state.SkipWithError("core did not start");
		return;
	}
	core.command("prov.start", "\"url\":\"" + remote.url + "\"");
	core.command("prov.enroll", "\"token\":\"BENCH\"");
	if (!core.wait_event("directory.changed", ms(20000)).valid()) {
		state.SkipWithError("not enrolled");
		return;
	}
	int rev = 0;
	double cpu = 0;
	for (auto _ : state) {
		const std::string next = "d" + std::to_string(++rev) + "\n";
		char ack[8];
		if (write(remote.ctl, next.data(), next.size()) < 0 ||
		    !fgets(ack, sizeof(ack), remote.ack)) {
			state.SkipWithError("the service is gone");
			break;
		}
		const size_t from = core.event_count();
		const double c0 = cpu_s();
		core.command("prov.sync");
		const std::string want = "d" + std::to_string(rev);
		const Json ev = core.wait_for([&](const Json &e) {
			return e.str("ev") == "directory.changed" &&
			       e.str("revision") == want;
		}, ms(20000), from);
		cpu += cpu_s() - c0;
		if (!ev.valid()) {
			state.SkipWithError("no directory");
			break;
		}
	}
	state.counters["cpu_ms_per_sync"] = benchmark::Counter(
		cpu * 1000 / (double)state.iterations());
	core.stop();
}
BENCHMARK(BM_ConfigSync)->Unit(benchmark::kMillisecond)->UseRealTime()
	->Iterations(bench_iterations(50));

void on_reply(const struct net_reply *r, void *arg)
{
	*(int *)arg = r->err ? -1 : (r->json ? 1 : -1);
	re_cancel();  /* back to the bench at once */
}

int layer_get(ReLoop &loop, struct net_client *cli, const std::string &url)
{
	int done = 0;
	struct net_opts o = {};
	o.url = url.c_str();
	o.json = true;
	if (net_send(cli, &o, on_reply, &done))
		return -1;
	loop.run_until([&] { return done != 0; }, 20000);
	return done;
}

void BM_JsonRoundTripLayer(benchmark::State &state)
{
	ReLoop loop;
	struct net_client *cli = nullptr;
	net_client_alloc(&cli, remote.ca_file.c_str());
	const std::string url = remote.url + "/v1/thing";
	for (auto _ : state) {
		const bool fresh = state.range(0) != 0;
		if (fresh) {
			mem_deref(cli);
			net_client_alloc(&cli, remote.ca_file.c_str());
		}
		if (layer_get(loop, cli, url) != 1) {
			state.SkipWithError("request failed");
			break;
		}
	}
	mem_deref(cli);
}
BENCHMARK(BM_JsonRoundTripLayer)->Arg(0)->Arg(1)->ArgNames({"new_client"})
	->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JsonRoundTripCurlProgram(benchmark::State &state)
{
	const std::string url = remote.url + "/v1/thing";
	const char *argv[] = {"curl", "-sS", "-o", "/dev/null", "--cacert",
			      remote.ca_file.c_str(), "-H",
			      "Accept: application/json", url.c_str(), nullptr};
	for (auto _ : state) {
		pid_t pid;
		int status = 0;
		if (posix_spawnp(&pid, "curl", nullptr, nullptr,
				 (char *const *)argv, environ) ||
		    waitpid(pid, &status, 0) != pid || status) {
			state.SkipWithError("curl failed");
			break;
		}
	}
}
BENCHMARK(BM_JsonRoundTripCurlProgram)->Unit(benchmark::kMillisecond)
	->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
	TempDir dir;
	if (!start_remote(dir.path())) {
		fprintf(stderr, "bench_sync: the local service did not start\n");
		return 1;
	}
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	close(remote.ctl);
	int status = 0;
	waitpid(remote.pid, &status, 0);
	return 0;
}
