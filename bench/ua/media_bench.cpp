// The audio path's costs: the send path per 20 ms frame and the receive
// path per packet (and a stranger's packet, dropped), each next to the
// bare G.711 conversion of the same frame, with the heap allocations
// counted on the measuring thread; and the jitter buffer replaying a
// trace with 40 ms of jitter and 5 % loss.
#include "../bench_smoke.h"
#include "aucodec.h"
#include "audio_priv.h"
#include "auplay.h"
#include "conf.h"
#include "log.h"
#include "module.h"
#include "rtprecv.h"
#include "stream.h"
#include "svjbuf.h"
#include "svua.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <vector>

/* Heap allocations of this thread while counting is on: malloc and its
 * kin are interposed for the whole program. */
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t n, size_t size);
void *__libc_realloc(void *p, size_t size);
void __libc_free(void *p);
}

namespace {
__thread bool alloc_counting __attribute__((tls_model("initial-exec")));
__thread uint64_t alloc_count __attribute__((tls_model("initial-exec")));

inline void alloc_note()
{
	if (alloc_counting)
		++alloc_count;
}
} // namespace

extern "C" {
void *malloc(size_t size)
{
	alloc_note();
	return __libc_malloc(size);
}

void *calloc(size_t n, size_t size)
{
	alloc_note();
	return __libc_calloc(n, size);
}

void *realloc(void *p, size_t size)
{
	alloc_note();
	return __libc_realloc(p, size);
}

void free(void *p)
{
	__libc_free(p);
}
}

namespace {

/* Frames before the counting starts: the buffers' pools fill up once. */
constexpr int WARM_UP = 100;

std::atomic<uint64_t> fake_now{1000000};

uint64_t fake_clock(void)
{
	return fake_now.load();
}

const struct aucodec *pcmu()
{
	return aucodec_find(svua_aucodecl(), "PCMU", 0, 0);
}

/* libre, the G.711 module and a frozen media clock for one benchmark. */
class Media {
public:
	Media()
	{
		log_level_set(LEVEL_WARN);
		(void)libre_init();
		(void)exports_g711.init();
		media_clock_set(fake_clock);
	}
	~Media()
	{
		media_clock_set(nullptr);
		exports_g711.close();
		libre_close();
	}
};

/* A capture driver that only remembers its read handler: the benchmark
 * plays the driver's thread. */
struct Capture {
	struct ausrc *as = nullptr;
	ausrc_read_h *rh = nullptr;
	void *arg = nullptr;

	static Capture *&self()
	{
		static Capture *c;
		return c;
	}
	static int alloc(void **stp, const struct ausrc *as, struct ausrc_prm *prm,
			 const char *dev, ausrc_read_h *rh, ausrc_error_h *errh,
			 void *arg)
	{
		self()->rh = rh;
		self()->arg = arg;
		*stp = mem_zalloc(1, nullptr);
		return *stp ? 0 : ENOMEM;
	}
	Capture()
	{
		self() = this;
		(void)ausrc_register(&as, svua_ausrcl(), "benchsrc", alloc);
	}
	~Capture() { mem_deref(as); }
};

/* A player driver whose frames the benchmark pulls. */
struct Playback {
	struct auplay *ap = nullptr;
	auplay_write_h *wh = nullptr;
	void *arg = nullptr;

	static Playback *&self()
	{
		static Playback *p;
		return p;
	}
	static int alloc(void **stp, const struct auplay *ap,
			 struct auplay_prm *prm, const char *dev,
			 auplay_write_h *wh, void *arg)
	{
		self()->wh = wh;
		self()->arg = arg;
		*stp = mem_zalloc(1, nullptr);
		return *stp ? 0 : ENOMEM;
	}
	Playback()
	{
		self() = this;
		(void)auplay_register(&ap, svua_auplayl(), "benchplay", alloc);
	}
	~Playback() { mem_deref(ap); }
};

/* One end of a call: an SDP session and an audio object. */
struct End {
	struct sdp_session *sess = nullptr;
	struct list streaml = LIST_INIT;
	struct audio *au = nullptr;

	End(const struct config *cfg, struct list *codecs, bool offerer)
	{
		struct sa laddr;
		sa_set_str(&laddr, "127.0.0.1", 0);
		(void)sdp_session_alloc(&sess, &laddr);
		const struct stream_param prm = {true, true, AF_INET, "bench"};
		(void)audio_alloc(&au, &streaml, &prm, cfg, nullptr, sess, 20,
				  codecs, offerer, nullptr, nullptr, nullptr);
	}
	~End()
	{
		mem_deref(au);
		mem_deref(sess);
	}

	std::string sdp(bool offer)
	{
		struct mbuf *mb = nullptr;
		(void)sdp_encode(&mb, sess, offer);
		std::string s = mb ? std::string((char *)mb->buf, mb->end) : "";
		mem_deref(mb);
		return s;
	}

	int apply(const std::string &text, bool offer)
	{
		struct mbuf *mb = mbuf_alloc(text.size() + 1);
		(void)mbuf_write_str(mb, text.c_str());
		mb->pos = 0;
		int err = sdp_decode(sess, mb, offer);
		mem_deref(mb);
		err = err ? err : stream_update(audio_strm(au));
		err = err ? err : audio_update(au);
		/* The source and the player open on a thread of their own:
		 * wait for them here, as the core thread would on their
		 * report. */
		return err ? err : audio_open_finish(au);
	}
};

int negotiate(End &offerer, End &answerer)
{
	int err = answerer.apply(offerer.sdp(true), true);
	return err ? err : offerer.apply(answerer.sdp(false), false);
}

struct config bench_config(bool jbuf)
{
	struct config cfg = *conf_config();
	str_ncpy(cfg.audio.src_mod, "benchsrc", sizeof(cfg.audio.src_mod));
	str_ncpy(cfg.audio.play_mod, "benchplay", sizeof(cfg.audio.play_mod));
	cfg.audio.src_fmt = cfg.audio.play_fmt = SAMPFMT_S16LE;
	cfg.audio.enc_fmt = cfg.audio.dec_fmt = SAMPFMT_S16LE;
	cfg.audio.srate_src = cfg.audio.srate_play = 0;
	cfg.audio.channels_src = cfg.audio.channels_play = 0;
	cfg.audio.buffer = {20, 160};
	cfg.audio.txprime = 1;
	cfg.avt.rtp_ports = {20000, 40000};
	cfg.avt.audio = {jbuf ? JBUF_FIXED : JBUF_OFF, {80, 250}, 50};
	cfg.avt.rtp_stats = false;
	return cfg;
}

std::vector<int16_t> speech_like()
{
	std::vector<int16_t> s(160);
	for (size_t i = 0; i < s.size(); i++)
		s[i] = (int16_t)(6000 * std::sin(2 * M_PI * 200 * i / 8000.0));
	return s;
}

void BM_G711Encode(benchmark::State &state)
{
	Media media;
	const struct aucodec *ac = pcmu();
	const std::vector<int16_t> s = speech_like();
	uint8_t out[160];
	for (auto _ : state) {
		size_t len = sizeof(out);
		bool marker = false;
		(void)ac->ench(nullptr, &marker, out, &len, SAMPFMT_S16LE,
			       s.data(), s.size());
		benchmark::DoNotOptimize(out);
	}
}
BENCHMARK(BM_G711Encode);

void BM_G711Decode(benchmark::State &state)
{
	Media media;
	const struct aucodec *ac = pcmu();
	uint8_t in[160];
	std::fill(in, in + 160, 0x55);
	int16_t out[160];
	for (auto _ : state) {
		size_t n = 160;
		(void)ac->dech(nullptr, SAMPFMT_S16LE, out, &n, false, in, 160);
		benchmark::DoNotOptimize(out);
	}
}
BENCHMARK(BM_G711Decode);

/* One captured 20 ms frame through the source handler, the send buffer,
 * the encoder and the stream onto the socket. */
void BM_SendPath(benchmark::State &state)
{
	Media media;
	Capture cap;
	struct list codecs = LIST_INIT;
	struct le le = LE_INIT;
	list_append(&codecs, &le, (void *)pcmu());
	const struct config cfg = bench_config(true);
	End a(&cfg, &codecs, true);
	End b(&cfg, &codecs, false);
	stream_set_ldir(audio_strm(b.au), SDP_RECVONLY);
	if (negotiate(a, b) || !cap.rh) {
		state.SkipWithError("call set-up failed");
		return;
	}

	/* The source's handler makes the send pass of every frame. */
	std::vector<int16_t> s = speech_like();
	struct auframe af;
	auto frame = [&] {
		auframe_init(&af, SAMPFMT_S16LE, s.data(), s.size(), 8000, 1);
		cap.rh(&af, cap.arg);
	};

	/* Steady state: every record of the send buffer's pool has its
	 * storage. */
	for (int i = 0; i < WARM_UP; i++)
		frame();

	alloc_count = 0;
	for (auto _ : state) {
		alloc_counting = true;
		frame();
		alloc_counting = false;
	}
	state.counters["allocs_per_frame"] = benchmark::Counter(
		(double)alloc_count, benchmark::Counter::kAvgIterations);
	state.counters["packets"] = stream_metric_get_tx_n_packets(
		audio_strm(a.au));
}
BENCHMARK(BM_SendPath);

/* The peer's address: its packets are played (the SDP gives another
 * port; the first packets teach the receiver this one). */
struct sa peer_addr()
{
	struct sa a;
	sa_set_str(&a, "127.0.0.1", 40000);
	return a;
}

/* A receiving call with its packets as the socket hands them on: the
 * screen's look at the raw packet, then the receiver's entry with the
 * decoded header; and the player's pull of its 20 ms. */
class ReceiveCall {
public:
	ReceiveCall()
		: cfg_(bench_config(false)), p_(&cfg_, codecs(), true),
		  r_(&cfg_, codecs(), false)
	{
		stream_set_ldir(audio_strm(r_.au), SDP_RECVONLY);
		stream_set_ldir(audio_strm(p_.au), SDP_SENDONLY);
		ok_ = !negotiate(p_, r_) && play_.wh;
		rx_ = stream_rtprecv(audio_strm(r_.au));
		hdr_.ver = 2;
		hdr_.pt = 0;
		hdr_.ssrc = 0x1234;
		mb_ = mbuf_alloc(160);
		(void)mbuf_fill(mb_, 0x55, 160);
		raw_ = mbuf_alloc(12 + 160);
		(void)rtp_hdr_encode(raw_, &hdr_);
		(void)mbuf_fill(raw_, 0x55, 160);
	}
	~ReceiveCall()
	{
		mem_deref(mb_);
		mem_deref(raw_);
	}

	/* Whether the call is up: the peer's first packets played (its
	 * address learnt, the buffers' pools filled); else the benchmark is
	 * skipped. */
	bool started(benchmark::State &state)
	{
		if (!ok_) {
			state.SkipWithError("call set-up failed");
			return false;
		}
		const struct sa peer = peer_addr();
		for (int i = 0; i < WARM_UP; i++)
			packet(&peer);
		return true;
	}

	/* The next packet of the stream from `from`, ms after the last one,
	 * and, when it got past the screen, the player's pull; false when
	 * the screen dropped it. */
	bool packet(const struct sa *from, uint64_t ms = 20)
	{
		struct sa src = *from;
		++hdr_.seq;
		hdr_.ts += 160;
		fake_now += ms;
		raw_->pos = 0;
		if (rtprecv_screen(&src, raw_, rx_))
			return false;
		mb_->pos = 0;
		rtprecv_decode(&src, &hdr_, mb_, rx_);
		struct auframe af;
		auframe_init(&af, SAMPFMT_S16LE, out_.data(), out_.size(), 8000,
			     1);
		play_.wh(&af, play_.arg);
		return true;
	}

	const std::vector<int16_t> &out() const { return out_; }

private:
	struct list *codecs()
	{
		if (list_isempty(&codecs_))
			list_append(&codecs_, &le_, (void *)pcmu());
		return &codecs_;
	}

	Media media_;
	Playback play_;
	struct list codecs_ = LIST_INIT;
	struct le le_ = LE_INIT;
	const struct config cfg_;
	End p_, r_;
	bool ok_ = false;
	struct rtprecv *rx_ = nullptr;
	struct rtp_header hdr_ = {};
	struct mbuf *mb_ = nullptr;
	struct mbuf *raw_ = nullptr;
	std::vector<int16_t> out_ = std::vector<int16_t>(160);
};

/* One packet from the socket's screen through the receiver, the decoder
 * and the decoded-audio buffer, and the player's pull of its 20 ms. */
void BM_ReceivePath(benchmark::State &state)
{
	ReceiveCall call;
	if (!call.started(state))
		return;
	const struct sa peer = peer_addr();
	alloc_count = 0;
	for (auto _ : state) {
		alloc_counting = true;
		call.packet(&peer);
		alloc_counting = false;
		benchmark::DoNotOptimize(call.out());
	}
	state.counters["allocs_per_packet"] = benchmark::Counter(
		(double)alloc_count, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReceivePath);

/* One packet of a stranger (another address) in a call whose peer the
 * receiver has taken: the socket's screen drops it, before decryption,
 * libre's RTP layer and its statistics. */
void BM_ReceiveForeignPacket(benchmark::State &state)
{
	ReceiveCall call;
	if (!call.started(state))
		return;

	/* The stranger sends much faster than the peer, to a receiver that
	 * took the peer on a host its messages name: the screen drops each
	 * packet. */
	struct sa stranger;
	sa_set_str(&stranger, "127.0.0.2", 40000);
	size_t played = 0;
	alloc_count = 0;
	for (auto _ : state) {
		alloc_counting = true;
		played += call.packet(&stranger, 0);
		alloc_counting = false;
	}
	if (played)
		state.SkipWithError("a stranger's packet was played");
	state.counters["allocs_per_packet"] = benchmark::Counter(
		(double)alloc_count, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReceiveForeignPacket);

/* The jitter buffer's share of the receive path: one put and one get. */
void BM_JbufPutGet(benchmark::State &state)
{
	Media media;
	struct svjbuf *jb = nullptr;
	(void)svjbuf_alloc(&jb, 80, 250, 50);
	svjbuf_set_srate(jb, 8000);
	struct rtp_header hdr = {};
	hdr.ssrc = 1;
	struct mbuf *mb = mbuf_alloc(160);

	/* Keep four packets buffered, as at 80 ms. */
	for (int i = 0; i < 4; i++) {
		++hdr.seq;
		hdr.ts += 160;
		fake_now += 20;
		(void)svjbuf_put(jb, &hdr, fake_now, mb);
	}

	alloc_count = 0;
	for (auto _ : state) {
		++hdr.seq;
		hdr.ts += 160;
		fake_now += 20;
		alloc_counting = true;
		(void)svjbuf_put(jb, &hdr, fake_now, mb);
		struct rtp_header out;
		struct mbuf *got = nullptr;
		(void)svjbuf_get(jb, &out, &got);
		mem_deref(got);
		alloc_counting = false;
	}
	state.counters["allocs_per_packet"] = benchmark::Counter(
		(double)alloc_count, benchmark::Counter::kAvgIterations);
	mem_deref(mb);
	mem_deref(jb);
}
BENCHMARK(BM_JbufPutGet);

/* A minute of 20 ms packets whose network delay varies uniformly over
 * 0-40 ms, with 5 % lost, replayed through the fixed 80-250 ms buffer.
 * The receiver takes every packet that is due, 1 ms at a time.
 *   playout_ratio:   packets played / packets that arrived
 *   concealed_share: 20 ms slots without a packet / all slots
 *   added_delay_ms:  mean send-to-play delay beyond the smallest network
 *                    delay plus the configured 80 ms */
void BM_JbufTrace(benchmark::State &state)
{
	Media media;
	constexpr int PACKETS = 3000;
	constexpr uint64_t START = 5000000;

	struct Pkt {
		uint16_t seq;
		uint64_t sent, arrive;
	};
	std::mt19937 rng(4711);
	std::uniform_int_distribution<int> delay(0, 40);
	std::uniform_int_distribution<int> loss(0, 99);
	std::vector<Pkt> trace;
	uint64_t min_delay = UINT64_MAX;
	for (int i = 0; i < PACKETS; i++) {
		const uint64_t sent = START + (uint64_t)i * 20;
		const uint64_t d = (uint64_t)delay(rng);
		if (loss(rng) < 5)
			continue;
		trace.push_back({(uint16_t)(i + 1), sent, sent + d});
		min_delay = std::min(min_delay, d);
	}
	std::vector<Pkt> by_arrival = trace;
	std::stable_sort(by_arrival.begin(), by_arrival.end(),
			 [](const Pkt &x, const Pkt &y) { return x.arrive < y.arrive; });

	double played = 0, delay_sum = 0;
	for (auto _ : state) {
		struct svjbuf *jb = nullptr;
		(void)svjbuf_alloc(&jb, 80, 250, 50);
		svjbuf_set_srate(jb, 8000);
		struct mbuf *mb = mbuf_alloc(1);
		played = delay_sum = 0;

		size_t next = 0;
		const uint64_t end = START + (uint64_t)PACKETS * 20 + 500;
		for (uint64_t t = START; t < end; t++) {
			fake_now = t;
			for (; next < by_arrival.size() &&
				     by_arrival[next].arrive <= t; next++) {
				struct rtp_header hdr = {};
				hdr.ssrc = 1;
				hdr.seq = by_arrival[next].seq;
				hdr.ts = (uint32_t)(by_arrival[next].seq - 1) * 160;
				(void)svjbuf_put(jb, &hdr, t, mb);
			}
			for (;;) {
				struct rtp_header hdr;
				struct mbuf *got = nullptr;
				const int err = svjbuf_get(jb, &hdr, &got);
				if (err && err != EAGAIN)
					break;
				mem_deref(got);
				++played;
				delay_sum += (double)(t - (START + (hdr.seq - 1u) * 20));
				if (!err)
					break;
			}
		}
		mem_deref(mb);
		mem_deref(jb);
	}

	state.counters["playout_ratio"] = played / (double)trace.size();
	state.counters["concealed_share"] = 1.0 - played / PACKETS;
	state.counters["added_delay_ms"] =
		delay_sum / played - (double)min_delay - 80.0;
}
BENCHMARK(BM_JbufTrace)->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(3));

} // namespace

BENCHMARK_MAIN();
