// The receive engine's operations: argument checks, registration, pulls,
// payload parsing, comfort noise after discontinuous transmission, source
// changes, flushes and overflow, and the time stretching and concealment
// it is built from.
#include "svneteq.h"

#include "nq_trace.h"
#include "svneteq_int.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

const struct svneteq_config DEFAULT_CFG = {20, 200, 0, -1, false};

/* An engine on a fake clock, pulled like the audio receiver pulls it. */
class Svneteq : public ::testing::Test {
protected:
	void SetUp() override { make(DEFAULT_CFG); }
	void TearDown() override { svneteq_free(nq_); }

	void make(const struct svneteq_config &cfg)
	{
		svneteq_free(nq_);
		nq_ = nullptr;
		ASSERT_EQ(0, svneteq_alloc(&nq_, &cfg));
		svneteq_set_clock(nq_, nq_trace::Fake::now, &clock_);
	}

	std::vector<int16_t> get(uint32_t *rate = nullptr)
	{
		int16_t buf[1920];
		size_t n = 1920;
		uint32_t r = 0;
		uint8_t ch = 0;
		EXPECT_EQ(0, svneteq_get(nq_, buf, &n, &r, &ch));
		EXPECT_EQ(1, ch);
		if (rate)
			*rate = r;
		return std::vector<int16_t>(buf, buf + n);
	}

	/* Sends packets k0..k1 of an encoded list at 20 ms, pulling every
	 * 10 ms; packets for which skip() is true are not sent. */
	template <class Skip>
	void stream(const std::vector<nq_trace::Packet> &pkts, uint8_t pt,
		    uint32_t ssrc, size_t k0, size_t k1, Skip skip)
	{
		for (size_t k = k0; k < k1; k++) {
			const nq_trace::Packet &p = pkts[k];
			if (!skip(k)) {
				EXPECT_EQ(0, svneteq_insert(nq_, pt, p.seq, p.ts,
							    ssrc, false,
							    p.payload.data(),
							    p.payload.size()));
			}
			get();
			clock_.ms += 10;
			get();
			clock_.ms += 10;
		}
	}

	struct svneteq_stat stats()
	{
		struct svneteq_stat st;
		EXPECT_EQ(0, svneteq_stats(nq_, &st));
		return st;
	}

	struct svneteq *nq_ = nullptr;
	nq_trace::Fake clock_;
};

TEST(SvneteqAlloc, RefusesBadConfigurations)
{
	struct Case {
		struct svneteq_config cfg;
		int err;
	};
	const Case cases[] = {
		{{0, 0, 0, -1, false}, 0},
		{{20, 200, 60, 10, false}, 0},
		{{-1, 0, 0, -1, false}, EINVAL},
		{{0, -5, 0, -1, false}, EINVAL},
		{{120, 100, 0, -1, false}, EINVAL},
		{{0, 0, 0, 11, false}, EINVAL},
		{{0, 0, 0, -1, true}, ENOTSUP},
	};
	for (const Case &c : cases) {
		struct svneteq *nq = nullptr;
		EXPECT_EQ(c.err, svneteq_alloc(&nq, &c.cfg));
		EXPECT_EQ(c.err == 0, nq != nullptr);
		svneteq_free(nq);
	}
	struct svneteq *nq = nullptr;
	EXPECT_EQ(EINVAL, svneteq_alloc(nullptr, &cases[0].cfg));
	EXPECT_EQ(EINVAL, svneteq_alloc(&nq, nullptr));
	svneteq_free(nullptr);
}

TEST_F(Svneteq, RegistersOpusAndG711Only)
{
	struct Case {
		uint8_t pt;
		const char *name;
		uint32_t rate;
		uint8_t ch;
		int err;
	};
	const Case cases[] = {
		{111, "opus", 48000, 2, 0},
		{96, "OPUS", 48000, 1, 0},
		{0, "PCMU", 8000, 0, 0},
		{8, "pcma", 8000, 1, 0},
		{111, "opus", 48000, 2, EEXIST},
		{9, "G722", 8000, 1, ENOTSUP},
		{97, "opus", 16000, 2, ENOTSUP},
		{98, "PCMU", 8000, 2, ENOTSUP},
		{99, "opus", 48000, 6, ENOTSUP},
		{128, "PCMU", 8000, 1, EINVAL},
		{100, nullptr, 8000, 1, EINVAL},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.err, svneteq_register(nq_, c.pt, c.name, c.rate,
						  c.ch)) << (c.name ? c.name : "");
	EXPECT_EQ(EINVAL, svneteq_register(nullptr, 0, "PCMU", 8000, 1));
}

TEST_F(Svneteq, InsertRefusesWhatItCantPlay)
{
	ASSERT_EQ(0, svneteq_register(nq_, 111, "opus", 48000, 2));
	ASSERT_EQ(0, svneteq_register(nq_, 0, "PCMU", 8000, 1));
	const uint8_t bad_opus[] = {0x03};          /* code 3 without count */
	const std::vector<uint8_t> long_pcmu(5761, 0xff);
	const uint8_t ok[] = {0xff, 0xff};

	EXPECT_EQ(EINVAL, svneteq_insert(nullptr, 0, 1, 1, 1, false, ok, 2));
	EXPECT_EQ(EINVAL, svneteq_insert(nq_, 0, 1, 1, 1, false, nullptr, 2));
	EXPECT_EQ(EBADMSG, svneteq_insert(nq_, 8, 1, 1, 1, false, ok, 2));
	EXPECT_EQ(EBADMSG, svneteq_insert(nq_, 200, 1, 1, 1, false, ok, 2));
	EXPECT_EQ(EBADMSG, svneteq_insert(nq_, 0, 1, 1, 1, false, ok, 0));
	EXPECT_EQ(EBADMSG, svneteq_insert(nq_, 111, 1, 1, 1, false, bad_opus,
					  1));
	EXPECT_EQ(EBADMSG, svneteq_insert(nq_, 0, 1, 1, 1, false,
					  long_pcmu.data(), long_pcmu.size()));
	EXPECT_EQ(0, svneteq_insert(nq_, 0, 1, 1, 1, false, ok, 2));
}

TEST_F(Svneteq, SilentBlocksUntilPlayoutStarts)
{
	uint32_t rate = 0;
	const std::vector<int16_t> b = get(&rate);
	EXPECT_EQ(480u, b.size());
	EXPECT_EQ(48000u, rate);
	EXPECT_EQ(std::vector<int16_t>(480, 0), b);

	const struct svneteq_stat st = stats();
	EXPECT_EQ(0u, st.samples_received);
	EXPECT_EQ(0u, st.concealed_samples);
	EXPECT_EQ(0, svneteq_delay_ms(nq_));
	EXPECT_EQ(0, svneteq_delay_ms(nullptr));
	struct svneteq_stat dummy;
	EXPECT_EQ(EINVAL, svneteq_stats(nullptr, &dummy));
	EXPECT_EQ(EINVAL, svneteq_stats(nq_, nullptr));
}

/* G.711 comes out sample for sample, 80 samples at 8 kHz per pull; a
 * buffer one sample short gets ENOMEM and the block waits for the next
 * pull. */
TEST_F(Svneteq, G711DecodesExactlyAndKeepsAShortPull)
{
	struct Law {
		const char *name;
		uint8_t pt;
		int16_t (*expand)(uint8_t);
	};
	const Law laws[] = {{"PCMU", 0, g711_ulaw2pcm},
			    {"PCMA", 8, g711_alaw2pcm}};
	for (const Law &law : laws) {
		make({0, 0, 20, -1, false});
		ASSERT_EQ(0, svneteq_register(nq_, law.pt, law.name, 8000, 1));
		std::vector<uint8_t> bytes;
		for (size_t k = 0; k < 5; k++) {
			std::vector<uint8_t> p(160);
			for (size_t i = 0; i < 160; i++)
				p[i] = (uint8_t)(k * 160 + i);
			ASSERT_EQ(0, svneteq_insert(nq_, law.pt, (uint16_t)k,
						    (uint32_t)(k * 160), 7,
						    false, p.data(), p.size()));
			bytes.insert(bytes.end(), p.begin(), p.end());
		}

		int16_t buf[80];
		size_t n = 79;
		EXPECT_EQ(ENOMEM, svneteq_get(nq_, buf, &n, nullptr, nullptr));
		EXPECT_EQ(79u, n);

		std::vector<int16_t> out;
		for (int i = 0; i < 10; i++) {
			uint32_t rate = 0;
			const std::vector<int16_t> b = get(&rate);
			EXPECT_EQ(8000u, rate);
			ASSERT_EQ(80u, b.size());
			out.insert(out.end(), b.begin(), b.end());
		}
		ASSERT_EQ(bytes.size(), out.size());
		for (size_t i = 0; i < out.size(); i++)
			ASSERT_EQ(law.expand(bytes[i]), out[i]) << law.name << i;
	}
}

TEST_F(Svneteq, ShortPullArgumentsRefused)
{
	int16_t buf[480];
	size_t n = 480;
	EXPECT_EQ(EINVAL, svneteq_get(nullptr, buf, &n, nullptr, nullptr));
	EXPECT_EQ(EINVAL, svneteq_get(nq_, nullptr, &n, nullptr, nullptr));
	EXPECT_EQ(EINVAL, svneteq_get(nq_, buf, nullptr, nullptr, nullptr));
}

/* A packet that carries the FEC of its predecessor gives that copy first,
 * one frame earlier; a packet without it gives its own frame only. */
TEST(SvneteqParse, FecFrameComesFirst)
{
	const std::vector<nq_trace::Packet> pkts =
		nq_trace::encode(nq_trace::Codec::opus_fec, 1.0);
	struct nq_dec *dec = nullptr;
	ASSERT_EQ(0, nq_dec_alloc(&dec, NQ_OPUS, -1));

	bool seen_fec = false, seen_plain = false;
	for (const nq_trace::Packet &p : pkts) {
		struct nq_frame frv[2];
		size_t frc = 0;
		ASSERT_EQ(0, nq_dec_parse(dec, p.payload.data(),
					  p.payload.size(), p.ts, frv, &frc));
		if (p.lbrr) {
			seen_fec = true;
			ASSERT_EQ(2u, frc);
			EXPECT_TRUE(frv[0].fec);
			EXPECT_EQ(p.ts - 960, frv[0].ts);
			EXPECT_EQ(960u, frv[0].dur);
			EXPECT_FALSE(frv[1].fec);
			EXPECT_EQ(p.ts, frv[1].ts);
		} else {
			seen_plain = true;
			ASSERT_EQ(1u, frc);
			EXPECT_FALSE(frv[0].fec);
			EXPECT_EQ(960u, frv[0].dur);
		}
	}
	EXPECT_TRUE(seen_fec);
	EXPECT_TRUE(seen_plain);
	mem_deref(dec);
}

/* Discontinuous transmission: the sender announces a pause with a DTX
 * frame, stays quiet and sends one every 400 ms. The pauses are comfort
 * noise, not concealment. */
TEST_F(Svneteq, DtxPausesAreNotLosses)
{
	ASSERT_EQ(0, svneteq_register(nq_, 111, "opus", 48000, 2));
	std::vector<int16_t> pcm = test_signal::speech(48000, 3.0);
	pcm.resize(pcm.size() + 2 * 48000, 0);
	const std::vector<int16_t> more = test_signal::speech(48000, 2.0, 5);
	pcm.insert(pcm.end(), more.begin(), more.end());
	int err = 0;
	OpusEncoder *enc = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP,
					       &err);
	opus_encoder_ctl(enc, OPUS_SET_DTX(1));

	uint16_t seq = 0;
	size_t quiet = 0;
	bool in_pause = false;
	uint8_t buf[1500];
	for (size_t off = 0; off + 960 <= pcm.size(); off += 960) {
		const int n = opus_encode(enc, pcm.data() + off, 960, buf,
					  sizeof(buf));
		ASSERT_GT(n, 0);
		const bool dtx = n <= 2;
		const bool first = dtx && !in_pause;
		in_pause = dtx;
		if (!dtx || first || ++quiet % 20 == 0) {
			EXPECT_EQ(0, svneteq_insert(nq_, 111, seq++,
						    (uint32_t)off, 9, false,
						    buf, (size_t)n));
		}
		get();
		clock_.ms += 10;
		get();
		clock_.ms += 10;
	}
	opus_encoder_destroy(enc);

	ASSERT_GT(quiet, 20u);
	const struct svneteq_stat st = stats();
	EXPECT_EQ(0u, st.concealment_events);
	EXPECT_EQ(0u, st.concealed_samples);
	EXPECT_EQ(0u, st.packets_discarded);
}

/* A new source starts over: what was buffered of the old one is dropped
 * and counted, and the jump in timestamps is no loss. */
TEST_F(Svneteq, NewSourceStartsOver)
{
	ASSERT_EQ(0, svneteq_register(nq_, 111, "opus", 48000, 2));
	const std::vector<nq_trace::Packet> pkts =
		nq_trace::encode(nq_trace::Codec::opus, 3.0);
	const auto none = [](size_t) { return false; };
	stream(pkts, 111, 1, 0, 60, none);

	const struct svneteq_stat before = stats();
	std::vector<nq_trace::Packet> other(pkts.begin() + 60, pkts.end());
	for (nq_trace::Packet &p : other) {
		p.ts += 123456789;
		p.seq += 4000;
	}
	stream(other, 111, 2, 0, other.size(), none);

	const struct svneteq_stat st = stats();
	EXPECT_EQ(0u, st.concealment_events);
	EXPECT_EQ(before.packets_discarded + 1, st.packets_discarded);
	EXPECT_GT(st.samples_received, before.samples_received);
}

/* A sender that restarts its sequence numbers under the same SSRC: the
 * first packet of the new numbering is left out and counted, the second
 * starts the engine over, and the tone it carries plays again within the
 * start delay, whatever the timestamps did. */
TEST_F(Svneteq, SequenceJumpStartsOverAfterTwoInSequence)
{
	struct JumpCase {
		const char *name;
		uint16_t from;
		int32_t seq_jump;    /* from the last number */
		int64_t ts_jump;     /* samples, from the timestamp that would
				      * follow */
		bool restart;
	};
	const JumpCase cases[] = {
		{"600 back", 1000, -600, 0, true},
		{"600 back, timestamps 10 s back", 1000, -600, -80000, true},
		{"600 back across the wrap", 65500, -600, -96000, true},
		{"20000 back across the wrap", 5000, -20000, -160000, true},
		{"5000 ahead, timestamps 10 min ahead", 1000, 5000, 4800000,
		 true},
		{"5000 ahead across the wrap, timestamps back", 62000, 5000,
		 -4800000, true},
		{"2999 ahead is a gap", 1000, 2999, 0, false},
	};
	constexpr int RUN = 100, AFTER = 50;
	/* 20 ms of a 500 Hz tone from sample ts on, in PCMU. */
	auto tone = [](uint32_t ts) {
		std::vector<uint8_t> p(160);
		for (size_t i = 0; i < p.size(); i++)
			p[i] = g711_pcm2ulaw((int16_t)(8000 * std::sin(
				2 * M_PI * 500 * (double)(ts + i) / 8000)));
		return p;
	};

	for (const JumpCase &c : cases) {
		SCOPED_TRACE(c.name);
		make(DEFAULT_CFG);
		ASSERT_EQ(0, svneteq_register(nq_, 0, "PCMU", 8000, 1));
		std::vector<double> rms;  /* of each 10 ms after the jump */
		auto send = [&](uint16_t seq, uint32_t ts, bool record) {
			const std::vector<uint8_t> p = tone(ts);
			EXPECT_EQ(0, svneteq_insert(nq_, 0, seq, ts, 9, false,
						    p.data(), p.size()));
			for (int i = 0; i < 2; i++) {
				const std::vector<int16_t> b = get();
				double e = 0;
				for (int16_t v : b)
					e += (double)v * v;
				if (record)
					rms.push_back(std::sqrt(e / b.size()));
				clock_.ms += 10;
			}
		};

		uint32_t ts = 5000;
		for (int k = 0; k < RUN; k++, ts += 160)
			send((uint16_t)(c.from + k), ts, false);
		const struct svneteq_stat before = stats();
		const uint16_t first = (uint16_t)(c.from + RUN - 1 + c.seq_jump);
		ts = (uint32_t)((int64_t)ts + c.ts_jump);
		for (int k = 0; k < AFTER; k++)
			send((uint16_t)(first + k), ts + 160u * k, true);

		/* The packet that jumped, and what the old numbering still
		 * had buffered. */
		if (c.restart)
			EXPECT_LT(before.packets_discarded,
				  stats().packets_discarded);
		else
			EXPECT_EQ(before.packets_discarded,
				  stats().packets_discarded);
		/* Playing again 200 ms after the jump at the latest. */
		for (size_t i = 20; i < rms.size(); i++)
			ASSERT_GT(rms[i], 3000.0) << "10 ms block " << i;
	}
}

TEST_F(Svneteq, FlushEmptiesTheBuffer)
{
	ASSERT_EQ(0, svneteq_register(nq_, 111, "opus", 48000, 2));
	const std::vector<nq_trace::Packet> pkts =
		nq_trace::encode(nq_trace::Codec::opus, 1.0);
	stream(pkts, 111, 1, 0, 30, [](size_t) { return false; });

	svneteq_flush(nq_);
	svneteq_flush(nullptr);
	const struct svneteq_stat st = stats();
	EXPECT_EQ(0, st.jb_delay_ms);
	EXPECT_EQ(std::vector<int16_t>(480, 0), get());
	EXPECT_EQ(st.samples_received, stats().samples_received);
}

/* 201 packets and no pull: the buffer holds 200, then starts over. */
TEST_F(Svneteq, OverflowStartsOver)
{
	ASSERT_EQ(0, svneteq_register(nq_, 0, "PCMU", 8000, 1));
	const std::vector<uint8_t> p(160, 0x55);
	for (uint32_t k = 0; k < 201; k++)
		ASSERT_EQ(0, svneteq_insert(nq_, 0, (uint16_t)k, k * 160, 3,
					    false, p.data(), p.size()));
	EXPECT_EQ(200u, stats().packets_discarded);
}

/* A packet whose place was already concealed is dropped and counted. */
TEST_F(Svneteq, LatePacketDiscarded)
{
	ASSERT_EQ(0, svneteq_register(nq_, 111, "opus", 48000, 2));
	const std::vector<nq_trace::Packet> pkts =
		nq_trace::encode(nq_trace::Codec::opus, 3.0);
	stream(pkts, 111, 1, 0, 100, [](size_t k) { return k == 50; });
	const nq_trace::Packet &p = pkts[50];
	EXPECT_EQ(0, svneteq_insert(nq_, 111, p.seq, p.ts, 1, false,
				    p.payload.data(), p.payload.size()));
	const struct svneteq_stat st = stats();
	EXPECT_EQ(1u, st.packets_discarded);
	EXPECT_EQ(1u, st.concealment_events);
	EXPECT_EQ(960u, st.concealed_samples);
}

/* Packets arrive on the core thread, the player pulls on its own and
 * statistics are read in between. */
TEST_F(Svneteq, OperationsFromThreeThreads)
{
	ASSERT_EQ(0, svneteq_register(nq_, 111, "opus", 48000, 2));
	svneteq_set_clock(nq_, nullptr, nullptr);
	const std::vector<nq_trace::Packet> pkts =
		nq_trace::encode(nq_trace::Codec::opus, 1.0);

	std::thread net([&] {
		for (const nq_trace::Packet &p : pkts)
			EXPECT_EQ(0, svneteq_insert(nq_, 111, p.seq, p.ts, 5,
						    false, p.payload.data(),
						    p.payload.size()));
	});
	std::thread player([&] {
		for (int i = 0; i < 200; i++)
			get();
	});
	for (int i = 0; i < 200; i++) {
		stats();
		(void)svneteq_delay_ms(nq_);
	}
	net.join();
	player.join();
}

/* ---- time stretching and concealment --------------------------------- */

std::vector<int16_t> voiced(uint32_t rate, double f0, size_t n)
{
	std::vector<int16_t> x(n);
	for (size_t i = 0; i < n; i++) {
		const double t = (double)i / rate;
		x[i] = (int16_t)(6000 * std::sin(2 * M_PI * f0 * t) +
				 3000 * std::sin(2 * M_PI * 2 * f0 * t) +
				 1500 * std::sin(2 * M_PI * 3 * f0 * t));
	}
	return x;
}

/* Largest step between neighbouring samples: a splice shows as a jump. */
int max_step(const std::vector<int16_t> &x, size_t n)
{
	int m = 0;
	for (size_t i = 1; i < n; i++)
		m = std::max(m, std::abs(x[i] - x[i - 1]));
	return m;
}

struct StretchCase {
	const char *what;
	uint32_t rate;
	int kind;           /* 0 voiced 160 Hz, 1 loud noise, 2 silence */
	bool stretches;
	size_t period;      /* expected, 0: any */
};

class SvneteqStretch : public ::testing::TestWithParam<StretchCase> {};

TEST_P(SvneteqStretch, ByOnePitchPeriodWithoutAClick)
{
	const StretchCase c = GetParam();
	const size_t n = c.rate / 50;
	std::vector<int16_t> src =
		c.kind == 0 ? voiced(c.rate, 160, n)
		: c.kind == 1 ? test_signal::noise(n, 8000)
			      : std::vector<int16_t>(n, 0);
	const int step = max_step(src, n);

	std::vector<int16_t> a = src;
	const size_t removed = nq_accelerate(a.data(), n, c.rate);
	std::vector<int16_t> p = src;
	p.resize(n + c.rate / 100);
	const size_t added = nq_preemptive(p.data(), n, c.rate);

	if (!c.stretches) {
		EXPECT_EQ(0u, removed);
		EXPECT_EQ(0u, added);
		EXPECT_EQ(src, a);
		return;
	}
	EXPECT_GT(removed, 0u);
	EXPECT_GT(added, 0u);
	if (c.period) {
		EXPECT_NEAR((double)c.period, (double)removed, 2.0);
		EXPECT_NEAR((double)c.period, (double)added, 2.0);
	}
	EXPECT_LE(max_step(a, n - removed), step + step / 4 + 1);
	EXPECT_LE(max_step(p, n + added), step + step / 4 + 1);
}

INSTANTIATE_TEST_SUITE_P(
	Signals, SvneteqStretch,
	::testing::Values(StretchCase{"voiced48k", 48000, 0, true, 300},
			  StretchCase{"voiced8k", 8000, 0, true, 50},
			  StretchCase{"noise", 48000, 1, false, 0},
			  StretchCase{"silence", 8000, 2, true, 0}),
	[](const ::testing::TestParamInfo<StretchCase> &pi) {
		return std::string(pi.param.what);
	});

/* The engine's own concealment repeats the last period at full level for
 * 10 ms, fades out, and is silent from 60 ms on. */
TEST(SvneteqExpand, RepeatsThenFadesToSilence)
{
	const uint32_t rate = 8000;
	const std::vector<int16_t> hist = voiced(rate, 160, 320);
	struct nq_expand ex = {};
	nq_expand_history(&ex, hist.data(), hist.size(), rate);

	std::vector<int16_t> out(560);
	nq_expand_run(&ex, out.data(), 400);
	nq_expand_run(&ex, out.data() + 400, 160);

	/* The first 10 ms continue the tone one period on. */
	for (size_t i = 0; i < 80; i++)
		EXPECT_NEAR(hist[hist.size() - 50 + i % 50], out[i], 1) << i;
	EXPECT_GT(test_signal::energy(out, 0, 80),
		  4 * test_signal::energy(out, 320, 400));
	for (size_t i = 480; i < out.size(); i++)
		ASSERT_EQ(0, out[i]) << i;
}

} // namespace
