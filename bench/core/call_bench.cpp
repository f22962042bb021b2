// Calls on 127.0.0.1 against sipp callees (tests/sip/call_uas.xml).
//
// Set-up: from the core's INVITE ("call.state" outgoing, raised as the
// INVITE is handed to the SIP stack) to "established", one call after
// another; in the same run sipp calls the same sipp callee, and its own
// message trace gives the time from its INVITE to the 200.
//
// 200 to ACK: from the callee's 200 to the ACK it received, from sipp's
// own message trace, for the core's calls and for sipp's.
//
// CPU: a G.711 call whose callee sends every RTP packet back, with the
// file drivers as microphone and speaker: the process's CPU time per
// second of call, and per second of the idle core before it (the process
// holds the core alone; sipp runs apart), next to the codec alone
// encoding and decoding the same tone (back to back, and paced one frame
// per 20 ms as in a call). Wake-ups: the voluntary context switches of
// all the process's threads per second (/proc/self/task), in the call and
// idle, and of the call recorder's writer ("callrec") alone; the switches
// of threads preempted (which a loaded machine adds) apart.
#include "bench_smoke.h"
#include "core_harness.h"
#include "sipp.h"
#include "svilo.h"
#include "test_dirs.h"

#include "../../tests/ua/src/audio_util.h"

#include "aucodec.h"
#include "aufilt.h"
#include "svua.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;
using ms = std::chrono::milliseconds;

/* Calls set up, the stretches of CPU measured and the frames of the paced
 * codec run; a few and short in the quick run. */
const int SETUP_CALLS = bench_smoke() ? 10 : 200;
const ms CPU_WARMUP = bench_smoke() ? ms(200) : ms(2000);
const ms CPU_RUN = bench_smoke() ? ms(300) : ms(20000);
const int PACED_FRAMES = bench_smoke() ? 25 : 250;
constexpr uint32_t TONE_S = 60;
constexpr uint32_t SRATE = 8000;

/* The core's events as they arrive, each with its arrival time. */
class Core {
public:
	explicit Core(const TempDir &dir, int stats_s = 0)
	{
		const auto tone = sine(1000, SRATE, SRATE * TONE_S, 8000);
		(void)wav_write(dir.file("mic.wav"), AUFMT_S16LE, SRATE, 1,
				tone.data(), tone.size() * 2);
		const std::string opts =
			"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":"
			"\"127.0.0.1:0\",\"transports\":\"udp\","
			"\"stats_interval\":" + std::to_string(stats_s) + ","
			"\"audio\":{\"driver\":\"aufile\",\"source\":\"" +
			dir.file("mic.wav") + "\",\"player\":\"" +
			dir.file("speaker.wav") + "\"},\"data_dir\":\"" +
			dir.path() + "\"}";
		ok_ = !svilo_start(opts.c_str(), on_event, this) &&
		      command("account.add", "\"account\":{\"id\":\"l1\","
			      "\"uri\":\"sip:alice@127.0.0.1\","
			      "\"register\":false}").boolean("ok") &&
		      command("settings.set", "\"key\":\"audio.end_tone\","
			      "\"value\":false").boolean("ok");
	}

	~Core() { svilo_stop(); }

	bool ok() const { return ok_; }

	Json command(const std::string &name, const std::string &args)
	{
		const uint64_t id = ++id_;
		const std::string text = "{\"id\":" + std::to_string(id) +
			",\"cmd\":\"" + name + "\"," + args + "}";
		const size_t from = count();
		if (svilo_command(text.c_str()))
			return Json();
		return wait([id](const Json &ev) {
			return ev.str("ev") == "result" &&
			       ev.num("id") == (int64_t)id;
		}, from).first;
	}

	size_t count()
	{
		std::lock_guard<std::mutex> lk(lock_);
		return events_.size();
	}

	/* The first event from index `from` on that pred accepts, with its
	 * arrival time. */
	std::pair<Json, steady::time_point> wait(
		const std::function<bool(const Json &)> &pred, size_t from,
		ms timeout = ms(10000))
	{
		std::unique_lock<std::mutex> lk(lock_);
		const auto deadline = steady::now() + timeout;
		for (size_t i = from;;) {
			for (; i < events_.size(); i++)
				if (pred(events_[i].first))
					return events_[i];
			if (cond_.wait_until(lk, deadline) ==
			    std::cv_status::timeout)
				return {Json(), steady::now()};
		}
	}

	std::pair<Json, steady::time_point> wait_state(const std::string &call,
						       const std::string &st,
						       size_t from)
	{
		return wait([&](const Json &ev) {
			return ev.str("ev") == "call.state" &&
			       ev.str("call") == call &&
			       ev.str("state") == st;
		}, from);
	}

private:
	static void on_event(const char *json, void *arg)
	{
		Core *c = static_cast<Core *>(arg);
		const auto now = steady::now();
		if (std::strstr(json, "\"ev\":\"log\""))
			return;
		std::lock_guard<std::mutex> lk(c->lock_);
		c->events_.emplace_back(Json(std::string(json)), now);
		c->cond_.notify_all();
	}

	std::mutex lock_;
	std::condition_variable cond_;
	std::vector<std::pair<Json, steady::time_point>> events_;
	uint64_t id_ = 0;
	bool ok_ = false;
};

std::unique_ptr<Sipp> callee(bool echo,
			    const std::string &scenario = "call_uas.xml")
{
	std::vector<std::string> args;
	if (scenario == "call_uas.xml")
		args = {"-key", "ring_ms", "0", "-key", "reinv_ms", "0"};
	if (echo) {
		args.insert(args.end(), {"-mp", std::to_string(free_udp_port()),
					 "-rtp_echo"});
	}
	return std::make_unique<Sipp>(scenario, free_udp_port(), args);
}

void report(benchmark::State &state, std::vector<double> us)
{
	if (us.empty()) {
		state.SkipWithError("no call was set up");
		return;
	}
	std::sort(us.begin(), us.end());
	double sum = 0;
	for (double v : us)
		sum += v;
	state.counters["calls"] = (double)us.size();
	state.counters["setup_us_mean"] = sum / (double)us.size();
	state.counters["setup_us_p50"] = us[us.size() / 2];
	state.counters["setup_us_p95"] = us[us.size() * 95 / 100];
}

/* Seconds from each 200 to the INVITE to its ACK, in the callee's trace. */
std::vector<double> ok_to_ack_us(const Sipp &callee)
{
	std::map<std::string, double> ok;
	std::vector<double> us;
	for (const SippMsg &m : callee.messages()) {
		const std::string callid = m.header("Call-ID");
		if (!m.received && m.is_response(200) &&
		    m.header("CSeq").find("INVITE") != std::string::npos &&
		    !ok.count(callid))
			ok[callid] = m.t;
		else if (m.received && m.is_request("ACK") && ok.count(callid))
			us.push_back((m.t - ok[callid]) * 1e6);
	}
	return us;
}

void report_ack(benchmark::State &state, std::vector<double> us)
{
	if (us.empty())
		return;
	std::sort(us.begin(), us.end());
	state.counters["ok_ack_us_p50"] = us[us.size() / 2];
	state.counters["ok_ack_us_p95"] = us[us.size() * 95 / 100];
}

void BM_CallSetupCore(benchmark::State &state)
{
	TempDir dir;
	auto bob = callee(false);
	Core core(dir);
	if (!core.ok()) {
		state.SkipWithError("the core did not start");
		return;
	}
	const std::string to = "\"to\":\"sip:bob@127.0.0.1:" +
			       std::to_string(bob->port()) + "\"";

	std::vector<double> us;
	for (auto _ : state) {
		for (int i = 0; i < SETUP_CALLS; i++) {
			const size_t from = core.count();
			Json r = core.command("call.dial", to);
			const std::string id = r.obj("data").str("call");
			auto out = core.wait_state(id, "outgoing", from);
			auto est = core.wait_state(id, "established", from);
			if (id.empty() || !est.first.valid()) {
				state.SkipWithError("a call was not set up");
				return;
			}
			us.push_back(std::chrono::duration<double, std::micro>(
				est.second - out.second).count());
			(void)core.command("call.hangup", "\"call\":\"" + id +
					   "\"");
			(void)core.wait_state(id, "ended", from);
		}
	}
	report(state, us);
	report_ack(state, ok_to_ack_us(*bob));
}
BENCHMARK(BM_CallSetupCore)->Iterations(1)->Unit(benchmark::kMillisecond)
	->UseRealTime();

bool invite_sent(const SippMsg &m)
{
	return !m.received && m.is_request("INVITE");
}

void BM_CallSetupSipp(benchmark::State &state)
{
	auto bob = callee(false);
	std::vector<double> us;
	for (auto _ : state) {
		Sipp alice("call_uac_bench.xml", free_udp_port(),
			   {"-m", std::to_string(SETUP_CALLS), "-l", "1",
			    "-r", "1000"},
			   "127.0.0.1:" + std::to_string(bob->port()));
		if (alice.wait(std::chrono::seconds(60))) {
			state.SkipWithError("sipp did not finish its calls");
			return;
		}
		std::map<std::string, double> sent;
		for (const SippMsg &m : alice.messages()) {
			const std::string callid = m.header("Call-ID");
			if (invite_sent(m))
				sent[callid] = m.t;
			else if (m.received && m.is_response(200) &&
				 m.header("CSeq").find("INVITE") !=
				 std::string::npos && sent.count(callid))
				us.push_back((m.t - sent[callid]) * 1e6);
		}
	}
	report(state, us);
	report_ack(state, ok_to_ack_us(*bob));
}
BENCHMARK(BM_CallSetupSipp)->Iterations(1)->Unit(benchmark::kMillisecond)
	->UseRealTime();

double cpu_seconds()
{
	struct timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* Context switches of the process's threads so far. */
struct switches {
	uint64_t woken;           /* voluntary: the thread slept */
	uint64_t preempted;       /* involuntary */
	uint64_t recorder;        /* voluntary, of the recorder's writer */
};

uint64_t status_count(const std::string &status, const char *name)
{
	const size_t at = status.find(std::string("\n") + name + ":");
	return at == std::string::npos ? 0
		: std::stoull(status.substr(status.find(':', at) + 1));
}

struct switches switches_now()
{
	struct switches n = {0, 0, 0};
	DIR *d = opendir("/proc/self/task");
	if (!d)
		return n;
	while (const struct dirent *e = readdir(d)) {
		if (e->d_name[0] == '.')
			continue;
		const std::string task = std::string("/proc/self/task/") +
			e->d_name;
		std::ifstream f(task + "/status"), c(task + "/comm");
		const std::string status((std::istreambuf_iterator<char>(f)),
					 std::istreambuf_iterator<char>());
		std::string comm;
		std::getline(c, comm);
		const uint64_t woken = status_count(status,
						    "voluntary_ctxt_switches");
		n.woken += woken;
		n.preempted += status_count(status,
					    "nonvoluntary_ctxt_switches");
		if (comm == "callrec")
			n.recorder += woken;
	}
	closedir(d);
	return n;
}

struct usage {
	double cpu_s;
	double wakeups;
	double preempted;
	double recorder_wakeups;
};

/* CPU seconds and context switches of the process over a stretch of
 * time. */
struct usage usage_over(ms span)
{
	const double c0 = cpu_seconds();
	const struct switches w0 = switches_now();
	std::this_thread::sleep_for(span);
	const struct switches w1 = switches_now();
	return {cpu_seconds() - c0, (double)(w1.woken - w0.woken),
		(double)(w1.preempted - w0.preempted),
		(double)(w1.recorder - w0.recorder)};
}

double thread_cpu_seconds()
{
	struct timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* The call's audio as its encoder gets it: the microphone file's 8 kHz
 * tone through the call's resampling filter to the codec's rate and
 * channels (empty when the filter is missing). */
std::vector<int16_t> call_audio(const struct aucodec *ac, size_t frames)
{
	const auto tone = sine(1000, SRATE, SRATE / 50 * frames, 8000);
	if (ac->srate == SRATE && ac->ch == 1)
		return tone;

	const struct aufilt *rs = nullptr;
	for (struct le *le = list_head(svua_aufiltl()); le; le = le->next)
		if (!strcmp(((const struct aufilt *)le->data)->name, "auresamp"))
			rs = (const struct aufilt *)le->data;
	struct aufilt_prm prm = {ac->srate, ac->ch, SAMPFMT_S16LE};
	struct aufilt_enc_st *st = nullptr;
	void *ctx = nullptr;
	std::vector<int16_t> out;
	if (!rs || rs->encupdh(&st, &ctx, rs, &prm, nullptr))
		return out;
	std::vector<int16_t> in(SRATE / 50);
	for (size_t off = 0; off + in.size() <= tone.size(); off += in.size()) {
		std::copy(tone.begin() + (long)off,
			  tone.begin() + (long)(off + in.size()), in.begin());
		struct auframe af;
		auframe_init(&af, SAMPFMT_S16LE, in.data(), in.size(), SRATE, 1);
		if (rs->ench(st, &af))
			break;
		const int16_t *v = (const int16_t *)af.sampv;
		out.insert(out.end(), v, v + af.sampc);
	}
	mem_deref(st);
	mem_deref(ctx);
	return out;
}

/* The codec alone, on this thread with the core's codec settings: CPU ms
 * to encode and decode one second of the call's audio, 20 ms at a time,
 * either back to back (the codec with warm caches) or one frame per 20 ms
 * as a call does it (each frame starts with the caches the rest of the
 * machine left); 0 when the codec or the audio is not there. */
double codec_ms_per_s(const char *name, bool paced)
{
	const struct aucodec *ac = aucodec_find(svua_aucodecl(), name, 0, 0);
	void *enc = nullptr, *dec = nullptr;
	if (!ac || !ac->ench || !ac->dech ||
	    (ac->encupdh && ac->encupdh(&enc, ac, nullptr, ac->fmtp)) ||
	    (ac->decupdh && ac->decupdh(&dec, ac, ac->fmtp))) {
		mem_deref(enc);
		mem_deref(dec);
		return 0;
	}
	const size_t frame = ac->srate / 50 * ac->ch;   /* as the call sends */
	const int frames = paced ? PACED_FRAMES : 500;
	const std::vector<int16_t> tone = call_audio(ac, (size_t)frames);
	std::vector<int16_t> out(frame * 6);
	uint8_t pkt[1500];
	double cpu = 0;
	auto due = steady::now();
	for (size_t off = 0; off + frame <= tone.size(); off += frame) {
		if (paced) {
			due += ms(20);
			std::this_thread::sleep_until(due);
		}
		const double c0 = thread_cpu_seconds();
		bool marker = false;
		size_t len = sizeof(pkt);
		(void)ac->ench(enc, &marker, pkt, &len, SAMPFMT_S16LE,
			       tone.data() + off, frame);
		size_t n = out.size();
		(void)ac->dech(dec, SAMPFMT_S16LE, out.data(), &n, false, pkt,
			       len);
		cpu += thread_cpu_seconds() - c0;
	}
	mem_deref(enc);
	mem_deref(dec);
	const size_t coded = tone.size() / frame;
	return coded ? cpu * 1000.0 * 50 / (double)coded : 0;
}

/* Arguments: 0 G.711 (PCMU), 1 Opus; 1 with the call recorder (as the
 * core starts), 0 without it (its own three Opus encoders are the
 * recording's price, not the call's). */
void BM_CallCpu(benchmark::State &state)
{
	TempDir dir;
	auto bob = callee(true, state.range(0) ? "call_uas_opus_fec.xml"
					       : "call_uas.xml");
	Core core(dir, 1);
	if (!core.ok() ||
	    (!state.range(1) &&
	     !core.command("settings.set", "\"key\":\"diag.call_recording\","
			   "\"value\":false").boolean("ok"))) {
		state.SkipWithError("the core did not start");
		return;
	}
	const struct usage idle = usage_over(CPU_RUN);

	Json r = core.command("call.dial", "\"to\":\"sip:bob@127.0.0.1:" +
			      std::to_string(bob->port()) + "\"");
	const std::string id = r.obj("data").str("call");
	if (!core.wait_state(id, "established", 0).first.valid()) {
		state.SkipWithError("the call was not set up");
		return;
	}
	std::this_thread::sleep_for(CPU_WARMUP);

	struct usage call = {0, 0, 0, 0};
	size_t from = 0;
	for (auto _ : state) {
		call = usage_over(CPU_RUN);
		from = core.count();
	}
	auto stats = core.wait([&](const Json &ev) {
		return ev.str("ev") == "call.stats" && ev.str("call") == id;
	}, from);
	(void)core.command("call.hangup", "\"call\":\"" + id + "\"");

	const double run_s = std::chrono::duration<double>(CPU_RUN).count();
	state.counters["cpu_ms_per_call_s"] = call.cpu_s * 1000.0 / run_s;
	state.counters["cpu_ms_per_s_idle"] = idle.cpu_s * 1000.0 / run_s;
	const char *codec = state.range(0) ? "opus" : "PCMU";
	state.counters["codec_ms_per_s"] = codec_ms_per_s(codec, false);
	state.counters["codec_paced_ms_per_s"] = codec_ms_per_s(codec, true);
	state.counters["wakeups_per_s"] = call.wakeups / run_s;
	state.counters["wakeups_per_s_idle"] = idle.wakeups / run_s;
	state.counters["preempted_per_s"] = call.preempted / run_s;
	state.counters["recorder_wakeups_per_s"] = call.recorder_wakeups / run_s;
	state.counters["rx_packets"] = (double)stats.first.num("rx_packets");
	state.counters["tx_packets"] = (double)stats.first.num("tx_packets");
}
BENCHMARK(BM_CallCpu)->Args({0, 1})->Args({1, 1})->Args({1, 0})->Iterations(1)
	->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
