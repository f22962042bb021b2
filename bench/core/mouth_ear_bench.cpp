// Mouth to ear through a PulseAudio server of the benchmark's own: a
// click is played into a null sink whose monitor is the core's
// microphone; the call goes to a sipp callee that sends the audio back
// (-rtp_echo), and the core plays it into the same sink. The monitor is
// recorded: the time from the click to its return is the delay from the
// microphone through sending, the network, the receive buffers and the
// player to the speaker. A click is told from its return by its samples:
// the sink hands it to the monitor as it was played. Arguments: 0 the
// fixed jitter buffer, 1 the NetEq-style receive engine; 0 a clean
// loopback, 1 a relay between the core and the echo that delays every
// returning packet by 0 to 40 ms (in order) and loses 5 % of them. G.711,
// echo unit on (as the core starts). Needs the pulseaudio program.
#include "core_harness.h"
#include "sipp.h"
#include "test_dirs.h"

#include "../../tests/ua/modules/coreaudio/pulse_server.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using ms = std::chrono::milliseconds;

constexpr uint32_t RATE = 48000;
constexpr size_t PERIOD = RATE / 100;           /* 10 ms blocks */
constexpr size_t CLICK_EVERY = RATE * 3 / 2;    /* 1.5 s */
constexpr size_t CLICK_LEN = RATE / 25;         /* 40 ms of 1 kHz */
constexpr int CLICKS = 8;
constexpr int LOUD = 6000;
constexpr int CLICK_PEAK = 20000, CLICK_TOLERANCE = 400;
constexpr size_t QUIET_BEFORE = RATE / 20;      /* 50 ms */
constexpr int JITTER_MAX_MS = 40;
constexpr double LOSS = 0.05;

int16_t click_sample(size_t k)
{
	return k < CLICK_LEN
		? (int16_t)(CLICK_PEAK * std::sin(2 * M_PI * 1000.0 * k / RATE))
		: 0;
}

/* The clicks into the sink, and what its monitor heard. */
struct Probe {
	std::mutex lock;
	uint64_t played = 0;
	std::vector<int16_t> heard;

	static void click_h(void *data, size_t bytes, uint64_t t, void *arg)
	{
		Probe *p = (Probe *)arg;
		int16_t *s = (int16_t *)data;
		for (size_t i = 0; i < bytes / 2; i++, p->played++)
			s[i] = click_sample(p->played % CLICK_EVERY);
	}

	static void monitor_h(void *data, size_t bytes, uint64_t t, void *arg)
	{
		Probe *p = (Probe *)arg;
		const int16_t *s = (const int16_t *)data;
		std::lock_guard<std::mutex> lk(p->lock);
		p->heard.insert(p->heard.end(), s, s + bytes / 2);
	}

	/* Frames where a loud sound starts after QUIET_BEFORE without one. */
	std::vector<size_t> onsets()
	{
		std::lock_guard<std::mutex> lk(lock);
		std::vector<size_t> out;
		size_t last = 0;
		for (size_t i = 0; i < heard.size(); i++) {
			if (std::abs((int)heard[i]) < LOUD)
				continue;
			if (out.empty() || i - last > QUIET_BEFORE)
				out.push_back(i);
			last = i;
		}
		return out;
	}
};

/* A relay on loopback between the core and sipp's echo: the core's
 * packets go on to the echo at once; the echoed ones come back to the
 * core each delayed by 0 to 40 ms (never overtaking each other) and 5 %
 * of them lost, drawn from a fixed seed. */
class JitterRelay {
public:
	explicit JitterRelay(uint16_t echo_port)
	{
		echo_ = loopback(echo_port);
		fd_ = socket(AF_INET, SOCK_DGRAM, 0);
		struct sockaddr_in local = loopback(0);
		socklen_t len = sizeof(local);
		ok_ = fd_ >= 0 &&
		      !bind(fd_, (struct sockaddr *)&local, sizeof(local)) &&
		      !getsockname(fd_, (struct sockaddr *)&local, &len);
		port_ = ntohs(local.sin_port);
		if (ok_)
			thr_ = std::thread([this] { run(); });
	}
	~JitterRelay()
	{
		stop_ = true;
		if (thr_.joinable())
			thr_.join();
		if (fd_ >= 0)
			close(fd_);
	}

	bool ok() const { return ok_; }
	uint16_t port() const { return port_; }

private:
	using clock = std::chrono::steady_clock;

	struct held {
		clock::time_point due;
		std::vector<uint8_t> data;
	};

	static struct sockaddr_in loopback(uint16_t port)
	{
		struct sockaddr_in sin = {};
		sin.sin_family = AF_INET;
		sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		sin.sin_port = htons(port);
		return sin;
	}

	void receive(std::mt19937 &rng)
	{
		uint8_t buf[2048];
		struct sockaddr_in from = {};
		socklen_t len = sizeof(from);
		const ssize_t n = recvfrom(fd_, buf, sizeof(buf), 0,
					   (struct sockaddr *)&from, &len);
		if (n <= 0)
			return;
		if (from.sin_port != echo_.sin_port) {
			core_ = from;
			(void)sendto(fd_, buf, (size_t)n, 0,
				     (struct sockaddr *)&echo_, sizeof(echo_));
			return;
		}
		std::uniform_int_distribution<int> jitter(0, JITTER_MAX_MS);
		std::bernoulli_distribution lost(LOSS);
		if (lost(rng))
			return;
		auto due = clock::now() + ms(jitter(rng));
		if (!queue_.empty() && due < queue_.back().due)
			due = queue_.back().due;
		queue_.push_back({due, std::vector<uint8_t>(buf, buf + n)});
	}

	void run()
	{
		std::mt19937 rng(13);
		while (!stop_) {
			int wait = 20;
			if (!queue_.empty())
				wait = (int)std::max<int64_t>(0,
					std::chrono::duration_cast<ms>(
						queue_.front().due -
						clock::now()).count());
			struct pollfd pfd = {fd_, POLLIN, 0};
			if (poll(&pfd, 1, wait) > 0)
				receive(rng);
			while (!queue_.empty() &&
			       queue_.front().due <= clock::now()) {
				const std::vector<uint8_t> &d =
					queue_.front().data;
				(void)sendto(fd_, d.data(), d.size(), 0,
					     (struct sockaddr *)&core_,
					     sizeof(core_));
				queue_.pop_front();
			}
		}
	}

	int fd_ = -1;
	bool ok_ = false;
	uint16_t port_ = 0;
	struct sockaddr_in echo_ = {}, core_ = {};
	std::deque<held> queue_;
	std::atomic<bool> stop_{false};
	std::thread thr_;
};

/* The callee's scenario with the relay's port in its SDP, so that the
 * core's audio goes through the relay; "" when it cannot be written. */
std::string scenario_via(const TempDir &dir, uint16_t port)
{
	std::ifstream in(std::string(SVILO_TEST_SOURCE_DIR) +
			 "/sip/call_uas.xml");
	std::stringstream text;
	text << in.rdbuf();
	std::string s = text.str();
	const std::string from = "m=audio [media_port]";
	const std::string to = "m=audio " + std::to_string(port);
	size_t n = 0;
	for (size_t at = s.find(from); at != std::string::npos;
	     at = s.find(from, at + to.size()), n++)
		s.replace(at, from.size(), to);
	const std::string path = dir.file("call_uas_relay.xml");
	std::ofstream out(path);
	out << s;
	return n && out.good() ? path : "";
}

/* The delays (ms) from each click to its return. A click reaches the
 * monitor sample for sample (the sink mixes it with near silence); its
 * return, through the codec and the sound server twice, does not. So a
 * click is an onset whose first millisecond is the click's, and its
 * return is the first onset after it that is not a click. */
std::vector<double> returns(const std::vector<size_t> &on,
			    const std::vector<int16_t> &heard)
{
	auto matches = [&heard](size_t start) {
		for (size_t k = 0; k < RATE / 1000; k++) {
			if (start + k >= heard.size() ||
			    std::abs(heard[start + k] - click_sample(k)) >
			    CLICK_TOLERANCE)
				return false;
		}
		return true;
	};
	/* The onset is the first sample at LOUD, a few samples in. */
	auto is_click = [&matches](size_t o) {
		for (size_t back = 1; back <= 6 && back <= o; back++)
			if (matches(o - back))
				return true;
		return false;
	};

	std::vector<double> d;
	for (size_t i = 0; i < on.size(); i++) {
		if (!is_click(on[i]))
			continue;
		for (size_t j = i + 1; j < on.size() &&
		     on[j] < on[i] + CLICK_EVERY - CLICK_LEN; j++) {
			if (!is_click(on[j])) {
				d.push_back((double)(on[j] - on[i]) * 1000.0 / RATE);
				break;
			}
		}
	}
	return d;
}

void BM_MouthToEar(benchmark::State &state)
{
	PulseServer pulse;
	if (!pulse.ok()) {
		state.SkipWithError("no PulseAudio server");
		return;
	}
	TempDir dir;
	const bool impaired = state.range(1);
	const uint16_t echo_port = (uint16_t)free_udp_port();
	std::unique_ptr<JitterRelay> relay;
	std::string scenario = "call_uas.xml";
	if (impaired) {
		relay = std::make_unique<JitterRelay>(echo_port);
		scenario = relay->ok() ? scenario_via(dir, relay->port()) : "";
		if (scenario.empty()) {
			state.SkipWithError("no relay");
			return;
		}
	}
	Sipp bob(scenario, free_udp_port(),
		 {"-mp", std::to_string(echo_port), "-rtp_echo",
		  "-key", "ring_ms", "0", "-key", "reinv_ms", "0"});
	CoreHarness core;
	const std::string jb = state.range(0) ? "neteq" : "fixed";
	const std::string opts =
		"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":"
		"\"127.0.0.1:0\",\"transports\":\"udp\",\"audio\":{"
		"\"driver\":\"coreaudio\",\"source\":\"Monitor of TestSink\","
		"\"player\":\"TestSink\",\"jitter_buffer\":{\"type\":\"" + jb +
		"\"}},\"data_dir\":\"" + dir.path() + "\"}";
	if (core.start(opts) ||
	    !core.command("account.add", "\"account\":{\"id\":\"l1\",\"uri\":"
			  "\"sip:alice@127.0.0.1\",\"register\":false}")
		     .boolean("ok")) {
		state.SkipWithError("the core did not start");
		return;
	}
	Json r = core.command("call.dial", "\"to\":\"sip:bob@127.0.0.1:" +
			      std::to_string(bob.port()) + "\"");
	const std::string id = r.obj("data").str("call");
	if (!core.wait_for([&](const Json &ev) {
		return ev.str("ev") == "call.state" && ev.str("call") == id &&
		       ev.str("state") == "established";
	}, ms(10000)).valid()) {
		state.SkipWithError("the call was not set up");
		return;
	}
	std::this_thread::sleep_for(ms(1000));

	Probe probe;
	struct cab_desc desc;
	struct cab_stream *mon = nullptr, *clicks = nullptr;
	(void)cab_desc_make(&desc, RATE, 1, SAMPFMT_S16LE, CAB_FLAG_SIGNED_INT);
	std::vector<double> d;
	for (auto _ : state) {
		if (cab_pulse.open(&mon, CAB_INPUT, "testsink.monitor", &desc,
				   PERIOD * 2, Probe::monitor_h, &probe) ||
		    cab_pulse.open(&clicks, CAB_OUTPUT, "testsink", &desc,
				   PERIOD * 2, Probe::click_h, &probe)) {
			state.SkipWithError("no streams");
			break;
		}
		std::this_thread::sleep_for(ms(CLICKS * 1500));
		cab_pulse.close(clicks);
		cab_pulse.close(mon);
		d = returns(probe.onsets(), probe.heard);
	}
	(void)core.command("call.hangup", "\"call\":\"" + id + "\"");
	if (d.empty()) {
		state.SkipWithError("no click came back");
		return;
	}
	std::sort(d.begin(), d.end());
	state.counters["clicks_back"] = (double)d.size();
	state.counters["mouth_ear_ms_p50"] = d[d.size() / 2];
	state.counters["mouth_ear_ms_min"] = d.front();
	state.counters["mouth_ear_ms_max"] = d.back();
}
BENCHMARK(BM_MouthToEar)->Args({0, 0})->Args({1, 0})->Args({0, 1})
	->Args({1, 1})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
