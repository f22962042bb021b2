// Mouth to ear through a PulseAudio server of the benchmark's own: a
// click is played into a null sink whose monitor is the core's
// microphone; the call goes to a sipp callee that sends the audio back
// (-rtp_echo), and the core plays it into the same sink. The monitor is
// recorded: the time from the click to its return is the delay from the
// microphone through sending, the network, the receive buffers and the
// player to the speaker. A click is told from its return by its samples:
// the sink hands it to the monitor as it was played. Arguments: 0 the
// fixed jitter buffer, 1 the NetEq-style receive engine; 0 G.711 (PCMU),
// 1 Opus; 0 a clean loopback for a minute, 1 a relay between the core
// and the echo that delays every returning packet by 0 to 40 ms (in
// order) and loses 5 % of them, for 12 s. Echo unit on (as the core
// starts). Needs the pulseaudio program.
//
// Each case also prints its budget: where the milliseconds of one way
// through the call go, each measured on its own:
//   capture     half the sound server's capture fragment of the core's
//               source (the driver logs what the server granted)
//   packetise   the packet time: a sample waits for its packet to fill
//   encode      one packet's encoding, timed here on the same codec
//   send        the round trip to the echo and back over loopback
//   jitter      what the jitter buffer holds (call statistics)
//   decode      one packet's decoding, timed here
//   playback    the decoded audio waiting for the player (fixed buffer;
//               call statistics) plus the sound server's playback buffer
//               less half a request
//   echo        the echo unit's queue (10 ms when frames are not whole
//               blocks, else none)
//   rest        the measured delay less all of the above
// and how steady the delay stayed: the spread of the click returns and
// the range of the receive buffer over the call.
#include "aucodec.h"
#include "bench_smoke.h"
#include "click_returns.h"
#include "core_harness.h"
#include "sipp.h"
#include "svua.h"
#include "test_dirs.h"

#include "../../tests/core/src/paced_rtp_peer.h"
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

constexpr uint32_t RATE = click::RATE;
constexpr size_t PERIOD = RATE / 100;           /* 10 ms blocks */
/* The clicker's stream keeps 300 ms queued (blocks of 100 ms), so that it
 * never runs short under load and cuts a click: a click is timed where
 * the monitor hears it, so the clicker's own delay is in no figure. */
constexpr size_t CLICKER_PERIOD = RATE / 5;
constexpr int CLICKS_CLEAN = 40;                /* a minute's call */
constexpr int CLICKS_IMPAIRED = 8;
/* The quick run stops at the first click back; it gives up only after
 * this many, a generous deadline on a loaded machine. */
constexpr int CLICKS_SMOKE = 20;
/* A new stream may wait for the null sink to wake (it sleeps up to 2 s
 * at a time); the clicks start once the monitor hears. */
constexpr auto HEARING_WITHIN = ms(15000);
constexpr int JITTER_MAX_MS = 40;
constexpr double LOSS = 0.05;

/* The clicks into the sink, and what its monitor heard. The clicks start
 * once the monitor hears, so that none is cut by its start. */
struct Probe {
	std::mutex lock;
	std::atomic<bool> hearing{false};
	uint64_t played = 0;
	std::vector<int16_t> heard;

	static void click_h(void *data, size_t bytes, uint64_t t, void *arg)
	{
		Probe *p = (Probe *)arg;
		int16_t *s = (int16_t *)data;
		const bool on = p->hearing;
		for (size_t i = 0; i < bytes / 2; i++)
			s[i] = on ? click::sample(p->played++ % click::EVERY) : 0;
	}

	static void monitor_h(void *data, size_t bytes, uint64_t t, void *arg)
	{
		Probe *p = (Probe *)arg;
		const int16_t *s = (const int16_t *)data;
		std::lock_guard<std::mutex> lk(p->lock);
		p->heard.insert(p->heard.end(), s, s + bytes / 2);
		p->hearing = true;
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
		echo_ = LoopbackSocket::loopback(echo_port);
		if (sock_.ok())
			thr_ = std::thread([this] { run(); });
	}
	~JitterRelay()
	{
		stop_ = true;
		if (thr_.joinable())
			thr_.join();
	}

	bool ok() const { return sock_.ok(); }
	uint16_t port() const { return sock_.port; }

private:
	using clock = std::chrono::steady_clock;

	struct held {
		clock::time_point due;
		std::vector<uint8_t> data;
	};

	void receive(std::mt19937 &rng)
	{
		uint8_t buf[2048];
		struct sockaddr_in from = {};
		socklen_t len = sizeof(from);
		const ssize_t n = recvfrom(sock_.fd, buf, sizeof(buf), 0,
					   (struct sockaddr *)&from, &len);
		if (n <= 0)
			return;
		if (from.sin_port != echo_.sin_port) {
			core_ = from;
			(void)sendto(sock_.fd, buf, (size_t)n, 0,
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
			struct pollfd pfd = {sock_.fd, POLLIN, 0};
			if (poll(&pfd, 1, wait) > 0)
				receive(rng);
			while (!queue_.empty() &&
			       queue_.front().due <= clock::now()) {
				const std::vector<uint8_t> &d =
					queue_.front().data;
				(void)sendto(sock_.fd, d.data(), d.size(), 0,
					     (struct sockaddr *)&core_,
					     sizeof(core_));
				queue_.pop_front();
			}
		}
	}

	LoopbackSocket sock_;
	struct sockaddr_in echo_ = {}, core_ = {};
	std::deque<held> queue_;
	std::atomic<bool> stop_{false};
	std::thread thr_;
};

/* The callee's scenario, its media port replaced by port when one is
 * given (the relay's), answering Opus instead of PCMU when asked; "" when
 * it cannot be written. */
std::string scenario_for(const TempDir &dir, uint16_t port, bool opus)
{
	std::string path = dir.file("call_uas.xml");
	{
		std::ifstream in(std::string(SVILO_TEST_SOURCE_DIR) +
				 "/sip/call_uas.xml");
		std::stringstream text;
		text << in.rdbuf();
		std::ofstream out(path);
		out << text.str();
	}
	if (port) {
		path = scenario_with_media_port(dir, "call_uas.xml", port);
		if (path.empty())
			return "";
	}
	if (!opus)
		return path;

	std::stringstream text;
	text << std::ifstream(path).rdbuf();
	std::string s = text.str();
	const std::pair<std::string, std::string> swaps[] = {
		{"RTP/AVP 0 101", "RTP/AVP 96 101"},
		{"a=rtpmap:0 PCMU/8000", "a=rtpmap:96 opus/48000/2"},
	};
	for (const auto &sw : swaps)
		for (size_t at = s.find(sw.first); at != std::string::npos;
		     at = s.find(sw.first, at + sw.second.size()))
			s.replace(at, sw.first.size(), sw.second);
	std::ofstream out(path);
	out << s;
	return out.good() ? path : "";
}

/* The clicks' returns that the monitor heard so far, while it may still
 * be hearing. */
std::vector<double> clicks_back(Probe &probe)
{
	std::vector<int16_t> heard;
	{
		std::lock_guard<std::mutex> lk(probe.lock);
		heard = probe.heard;
	}
	return click::returns(heard);
}

/* Waits for the monitor to hear, then the clicks go out for their time;
 * in the quick run only until the first came back, which shows the path
 * works. The seconds listened from the first click; -1 when the monitor
 * heard nothing. */
double listen(Probe &probe, int clicks)
{
	using clock = std::chrono::steady_clock;
	const auto asked = clock::now();
	while (!probe.hearing) {
		if (clock::now() - asked > HEARING_WITHIN)
			return -1;
		std::this_thread::sleep_for(ms(10));
	}
	const auto start = clock::now();
	const auto end = start + ms(clicks * 1500);
	if (!bench_smoke())
		std::this_thread::sleep_until(end);
	while (clock::now() < end && clicks_back(probe).empty())
		std::this_thread::sleep_for(ms(50));
	return std::chrono::duration<double>(clock::now() - start).count();
}

/* The mean ms that one packet's encoding and decoding of the call's
 * codec take on this machine: the codec the core registered, a 20 ms
 * tone frame, 50 rounds. */
void codec_ms(const char *name, double *enc_ms, double *dec_ms)
{
	*enc_ms = *dec_ms = 0;
	const struct aucodec *ac = aucodec_find(svua_aucodecl(), name, 0, 0);
	if (!ac || !ac->ench || !ac->dech)
		return;
	void *enc = nullptr, *dec = nullptr;
	const struct audio_encoder_param prm = {0, -1, -1};
	if ((ac->encupdh && ac->encupdh(&enc, ac, &prm, nullptr)) ||
	    (ac->decupdh && ac->decupdh(&dec, ac, nullptr))) {
		mem_deref(enc);
		mem_deref(dec);
		return;
	}
	const size_t n = (size_t)ac->srate * ac->ch / 50;
	std::vector<int16_t> in(n), out(5760 * 2);
	for (size_t k = 0; k < n; k++)
		in[k] = (int16_t)(8000 * std::sin(2 * M_PI * 440.0 * (k / ac->ch) /
						  ac->srate));
	std::vector<uint8_t> pkt(4000);
	constexpr int ROUNDS = 50;
	using clk = std::chrono::steady_clock;
	clk::duration te{}, td{};
	for (int r = 0; r < ROUNDS; r++) {
		bool marker = false;
		size_t len = pkt.size();
		const auto t0 = clk::now();
		(void)ac->ench(enc, &marker, pkt.data(), &len, SAMPFMT_S16LE,
			       in.data(), n);
		const auto t1 = clk::now();
		size_t sampc = out.size();
		(void)ac->dech(dec, SAMPFMT_S16LE, out.data(), &sampc, false,
			       pkt.data(), len);
		td += clk::now() - t1;
		te += t1 - t0;
	}
	mem_deref(enc);
	mem_deref(dec);
	*enc_ms = std::chrono::duration<double, std::milli>(te).count() / ROUNDS;
	*dec_ms = std::chrono::duration<double, std::milli>(td).count() / ROUNDS;
}

/* The median round trip (ms) of a small packet to sipp's echo and back
 * over loopback; 0 when none came back. */
double echo_rtt_ms(uint16_t echo_port)
{
	const int fd = socket(AF_INET, SOCK_DGRAM, 0);
	if (fd < 0)
		return 0;
	struct sockaddr_in to = {};
	to.sin_family = AF_INET;
	to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	to.sin_port = htons(echo_port);
	std::vector<double> rtt;
	for (int i = 0; i < 20; i++) {
		uint8_t pkt[12] = {0x80, 0};
		pkt[3] = (uint8_t)i;
		const auto t0 = std::chrono::steady_clock::now();
		if (sendto(fd, pkt, sizeof(pkt), 0, (struct sockaddr *)&to,
			   sizeof(to)) < 0)
			break;
		struct pollfd pfd = {fd, POLLIN, 0};
		uint8_t back[64];
		if (poll(&pfd, 1, 200) > 0 &&
		    recv(fd, back, sizeof(back), 0) > 0)
			rtt.push_back(std::chrono::duration<double, std::milli>(
				std::chrono::steady_clock::now() - t0).count());
	}
	close(fd);
	if (rtt.empty())
		return 0;
	std::sort(rtt.begin(), rtt.end());
	return rtt[rtt.size() / 2];
}

/* What the call's statistics said while the clicks ran. */
struct CallFigures {
	double jitter_ms = 0;       /* mean jb_delay_ms */
	double rx_buffer_ms = 0;    /* mean rx_buffer_ms */
	double rx_min = 0, rx_max = 0;
	double echo_fifo_pct = 0;   /* the echo unit's queued share */
	std::string codec;
};

CallFigures call_figures(const CoreHarness &core, const std::string &id,
			 size_t from)
{
	CallFigures f;
	const std::vector<Json> evs = core.events();
	double n = 0;
	for (size_t i = from; i < evs.size(); i++) {
		const Json &ev = evs[i];
		if (ev.str("ev") != "call.stats" || ev.str("call") != id)
			continue;
		const double rx = (double)ev.num("rx_buffer_ms");
		f.rx_min = n ? std::min(f.rx_min, rx) : rx;
		f.rx_max = n ? std::max(f.rx_max, rx) : rx;
		f.rx_buffer_ms += rx;
		f.jitter_ms += (double)ev.num("jb_delay_ms");
		f.echo_fifo_pct = std::max(f.echo_fifo_pct,
					   ev.obj("echo").dbl("cap_fifo_pct"));
		f.codec = ev.str("codec");
		++n;
	}
	if (n) {
		f.rx_buffer_ms /= n;
		f.jitter_ms /= n;
	}
	return f;
}

/* The first number after key in the first log line between from and to
 * that starts with head; -1 when none. */
double logged_ms(const CoreHarness &core, size_t from, size_t to,
		 const std::string &head, const char *key)
{
	const std::vector<Json> evs = core.events();
	for (size_t i = from; i < evs.size() && i < to; i++) {
		const std::string msg = evs[i].str("msg");
		if (evs[i].str("ev") != "log" || msg.find(head) != 0)
			continue;
		const size_t at = msg.find(key);
		if (at != std::string::npos)
			return std::atof(msg.c_str() + at + strlen(key));
	}
	return -1;
}

/* What the sound server's buffers of the core's streams add on average,
 * from what the server granted (the driver logs it as a stream opens): a
 * captured sample waits for its fragment to fill, half a fragment; a
 * played one waits behind the playback buffer, less half a request. */
void device_ms(const CoreHarness &core, size_t from, size_t to,
	       double *capture, double *playback)
{
	const double frag = logged_ms(core, from, to,
				      "cab_pulse: capture on 'testsink.monitor'",
				      "fragments of ");
	const double buf = logged_ms(core, from, to,
				     "cab_pulse: playback on 'testsink'",
				     "buffer ");
	const double req = logged_ms(core, from, to,
				     "cab_pulse: playback on 'testsink'",
				     "requests of ");
	*capture = frag > 0 ? frag / 2 : 0;
	*playback = buf > 0 ? buf - (req > 0 ? req / 2 : 0) : 0;
}

void BM_MouthToEar(benchmark::State &state)
{
	PulseServer pulse;
	if (!pulse.ok()) {
		state.SkipWithError("no PulseAudio server");
		return;
	}
	TempDir dir;
	const bool engine = state.range(0);
	const bool opus = state.range(1);
	const bool impaired = state.range(2);
	const int clicks = bench_smoke() ? CLICKS_SMOKE
			 : impaired ? CLICKS_IMPAIRED : CLICKS_CLEAN;
	const uint16_t echo_port = (uint16_t)free_udp_port();
	std::unique_ptr<JitterRelay> relay;
	if (impaired) {
		relay = std::make_unique<JitterRelay>(echo_port);
		if (!relay->ok()) {
			state.SkipWithError("no relay");
			return;
		}
	}
	const std::string scenario = scenario_for(
		dir, relay ? relay->port() : 0, opus);
	if (scenario.empty()) {
		state.SkipWithError("no scenario");
		return;
	}
	Sipp bob(scenario, free_udp_port(),
		 {"-mp", std::to_string(echo_port), "-rtp_echo",
		  "-key", "ring_ms", "0", "-key", "reinv_ms", "0"});
	CoreHarness core;
	const std::string jb = engine ? "neteq" : "fixed";
	const std::string opts =
		"{\"net_interface\":\"127.0.0.1\",\"sip_listen\":"
		"\"127.0.0.1:0\",\"transports\":\"udp\",\"log_level\":\"info\","
		"\"stats_interval\":1,\"audio\":{"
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
	const size_t dial_from = core.event_count();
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
	if (!bench_smoke())
		std::this_thread::sleep_for(ms(1000));

	Probe probe;
	struct cab_desc desc;
	struct cab_stream *mon = nullptr, *clicker = nullptr;
	(void)cab_desc_make(&desc, RATE, 1, SAMPFMT_S16LE, CAB_FLAG_SIGNED_INT);
	std::vector<double> d;
	size_t stats_from = 0;
	double listened_s = 0;
	for (auto _ : state) {
		stats_from = core.event_count();
		if (cab_pulse.open(&mon, CAB_INPUT, "testsink.monitor", &desc,
				   PERIOD * 2, Probe::monitor_h, &probe) ||
		    cab_pulse.open(&clicker, CAB_OUTPUT, "testsink", &desc,
				   CLICKER_PERIOD * 2, Probe::click_h, &probe)) {
			state.SkipWithError("no streams");
			break;
		}
		listened_s = listen(probe, clicks);
		cab_pulse.close(clicker);
		cab_pulse.close(mon);
		if (listened_s < 0) {
			state.SkipWithError("the sink's monitor heard nothing");
			break;
		}
		d = clicks_back(probe);
	}
	const CallFigures fig = call_figures(core, id, stats_from);
	const double rtt = echo_rtt_ms(echo_port);

	(void)core.command("call.hangup", "\"call\":\"" + id + "\"");
	double capture = 0, playback_dev = 0;
	device_ms(core, dial_from, stats_from, &capture, &playback_dev);
	if (d.empty()) {
		state.SkipWithError("no click came back");
		return;
	}
	std::sort(d.begin(), d.end());
	const double p50 = d[d.size() / 2];

	double enc = 0, dec = 0;
	codec_ms(opus ? "opus" : "PCMU", &enc, &dec);
	const double packetise = 20;
	const double playback = (engine ? 0 : fig.rx_buffer_ms) + playback_dev;
	const double echo = fig.echo_fifo_pct > 0 ? 10 : 0;
	const double parts = capture + packetise + enc + rtt + fig.jitter_ms +
			     dec + playback + echo;

	state.counters["clicks_back"] = (double)d.size();
	state.counters["mouth_ear_ms_p50"] = p50;
	state.counters["mouth_ear_ms_min"] = d.front();
	state.counters["mouth_ear_ms_max"] = d.back();
	state.counters["capture_ms"] = capture;
	state.counters["packetise_ms"] = packetise;
	state.counters["encode_ms"] = enc;
	state.counters["send_ms"] = rtt;
	state.counters["jitter_ms"] = fig.jitter_ms;
	state.counters["decode_ms"] = dec;
	state.counters["playback_ms"] = playback;
	state.counters["echo_ms"] = echo;
	state.counters["rest_ms"] = p50 - parts;
	state.counters["rx_buffer_ms_min"] = fig.rx_min;
	state.counters["rx_buffer_ms_max"] = fig.rx_max;

	std::printf("\n%s, %s, %s (%s), %zu clicks back over %.1f s:\n"
		    "  capture    %6.1f ms  sound server: half a fragment\n"
		    "  packetise  %6.1f ms\n"
		    "  encode     %6.2f ms\n"
		    "  send       %6.2f ms  loopback round trip to the echo\n"
		    "  jitter     %6.1f ms  %s\n"
		    "  decode     %6.2f ms\n"
		    "  playback   %6.1f ms  decoded audio %.1f ms, sound server's"
		    " buffer %.1f ms\n"
		    "  echo       %6.1f ms\n"
		    "  rest       %6.1f ms\n"
		    "  mouth to ear %.1f ms (median; %.1f to %.1f), receive"
		    " buffer %.0f to %.0f ms\n",
		    engine ? "receive engine" : "fixed buffer",
		    opus ? "Opus" : "PCMU", impaired ? "0-40 ms jitter, 5 % lost"
		    : "clean", fig.codec.c_str(), d.size(), listened_s,
		    capture, packetise, enc, rtt, fig.jitter_ms,
		    engine ? "the engine's buffer" : "the fixed buffer's delay",
		    dec, playback, engine ? 0.0 : fig.rx_buffer_ms, playback_dev,
		    echo, p50 - parts, p50, d.front(), d.back(), fig.rx_min,
		    fig.rx_max);
}
BENCHMARK(BM_MouthToEar)
	->ArgNames({"engine", "opus", "impaired"})
	->Args({0, 0, 0})->Args({1, 0, 0})->Args({0, 1, 0})->Args({1, 1, 0})
	->Args({0, 0, 1})->Args({1, 0, 1})
	->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
