// The receive side: decoding, the decoded-audio buffer, and the player's
// pull with its stall trim, catch-up, underrun accounting and concealment;
// the receive engine path. A fake clock and a player the test pulls.
#include <gtest/gtest.h>

#include "aurecv.h"
#include "conf.h"
#include "fake_clock.h"
#include "log_capture.h"
#include "media_fakes.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

constexpr int PT = 96;

class AurecvTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		cfg_ = conf_config()->audio;
		cfg_.buffer = {20, 400};
		cfg_.play_fmt = SAMPFMT_S16LE;
		cfg_.dec_fmt = SAMPFMT_S16LE;
		cfg_.srate_play = 0;
		cfg_.channels_play = 0;
		FakeCodec::current() = &codec_;
		ASSERT_EQ(0, aurecv_alloc(&ar_, &cfg_, 5760, 20));
		ASSERT_EQ(0, aurecv_set_module(ar_, "fakeplay"));
	}
	void TearDown() override
	{
		mem_deref(ar_);
		FakeCodec::current() = nullptr;
	}

	void start(FakeCodec *codec = nullptr)
	{
		ASSERT_EQ(0, aurecv_decoder_set(ar_, codec ? &codec->ac : &codec_.ac,
						 PT, nullptr));
		ASSERT_EQ(0, aurecv_start_player(ar_, svua_auplayl()));
		ASSERT_TRUE(player_.started());
	}

	/* A 20 ms packet whose samples all carry the value v. */
	void packet(int16_t v, unsigned lostc = 0, size_t n = 160)
	{
		std::vector<int16_t> s(n, v);
		packet(s, lostc);
	}

	void packet(const std::vector<int16_t> &s, unsigned lostc = 0)
	{
		struct rtp_header hdr = {};
		hdr.pt = PT;
		hdr.seq = seq_++;
		hdr.ts = ts_;
		ts_ += (uint32_t)s.size();
		struct mbuf *mb = mbuf_alloc(s.size() * 2);
		(void)mbuf_write_mem(mb, (const uint8_t *)s.data(), s.size() * 2);
		mb->pos = 0;
		aurecv_receive(ar_, &hdr, mb, lostc);
		mem_deref(mb);
	}

	/* A pull 20 ms after the previous one. */
	std::vector<int16_t> pull()
	{
		clock_.advance_media(20);
		return player_.pull();
	}

	struct rx_window window()
	{
		struct rx_window w;
		aurecv_window(ar_, &w);
		return w;
	}

	/* Starts the buffer: it delivers from now on. */
	void prime()
	{
		packet(1);
		player_.pull();
		player_.pull();
	}

	LogCapture log_;
	FakeClock clock_{FakeClock::media};
	FakePlayer player_;
	FakeCodec codec_;
	struct config_audio cfg_;
	struct aurecv *ar_ = nullptr;
	uint16_t seq_ = 1;
	uint32_t ts_ = 1000;
};

TEST_F(AurecvTest, DecodedAudioReachesThePlayer)
{
	start();
	EXPECT_EQ(8000u, player_.prm().srate);
	EXPECT_EQ(20u, player_.prm().ptime);
	EXPECT_TRUE(log_.has("audio_recv: player started with sample format"
			     " S16LE\n", LEVEL_INFO));

	/* The minimum of 20 ms is one packet: it plays at once. */
	packet(7);
	EXPECT_EQ(20u, aurecv_latency(ar_));
	EXPECT_EQ(std::vector<int16_t>(160, 7), pull());
	EXPECT_EQ(&codec_.ac, aurecv_codec(ar_));
	EXPECT_EQ(PT, aurecv_payload_type(ar_));

	/* Another payload type is not for the decoder. */
	struct rtp_header hdr = {};
	hdr.pt = PT + 1;
	struct mbuf *mb = mbuf_alloc(320);
	(void)mbuf_fill(mb, 1, 320);
	mb->pos = 0;
	aurecv_receive(ar_, &hdr, mb, 0);
	mem_deref(mb);
	EXPECT_EQ(std::vector<int16_t>(160, 0), pull());
}

TEST_F(AurecvTest, PlayerStallKeepsOneFramePlusTwiceTheMinimum)
{
	start();
	prime();
	for (int i = 0; i < 15; i++)
		packet((int16_t)(1000 + i));        /* 300 ms */

	clock_.advance_media(150);
	const std::vector<int16_t> f = player_.pull();
	/* The player's thread only notes it; the core thread logs it. */
	EXPECT_FALSE(log_.has("audio_recv: player away 150 ms, 300 ms buffered,"
			      " 60 ms kept\n", LEVEL_INFO));

	/* The oldest kept frame plays, faded in from silence over 6.4 ms
	 * (51 samples at 8000 Hz). */
	EXPECT_EQ(1012, f[159]);
	EXPECT_EQ(1012 * 1 / 52, f[0]);
	EXPECT_LT(f[25], 1012);
	EXPECT_EQ(1012, f[51]);
	EXPECT_EQ(40u, window().max_ms);
	EXPECT_TRUE(log_.has("audio_recv: player away 150 ms, 300 ms buffered,"
			     " 60 ms kept\n", LEVEL_INFO));
}

TEST_F(AurecvTest, HighDelayIsCaughtUpInQuietFramesOnly)
{
	start();
	prime();
	/* 160 ms buffered, 140 ms more than the minimum (20 ms), then one
	 * packet per pull. Every third packet is loud and must never be
	 * dropped; a dropped frame plays the frame after it instead. */
	int16_t next = 1;
	auto send = [&] {
		const bool loud = next % 3 == 0;
		packet((int16_t)(loud ? 20000 + next : next));
		++next;
	};
	for (int i = 0; i < 8; i++)
		send();

	std::vector<int16_t> played;
	for (int i = 0; i < 250; i++) {
		send();
		played.push_back(pull()[80]);
	}

	for (int16_t v = 3; v < next - 8; v += 3)
		EXPECT_NE(played.end(), std::find(played.begin(), played.end(),
						  20000 + v)) << v;

	/* After 2 s the delay falls to the minimum, 20 ms per dropped
	 * frame, and stays there. */
	EXPECT_EQ(160u, window().caught_up_ms);
	/* Measured as a packet arrives, before its pull: the one packet of
	 * the minimum. */
	EXPECT_EQ(20u, aurecv_latency(ar_));
	mem_deref(ar_);
	ar_ = nullptr;
	EXPECT_TRUE(log_.has("audio_recv: caught up 160 ms of delay\n",
			     LEVEL_INFO));
}

TEST_F(AurecvTest, UnderrunIsTimedFromItsStartToTheNextGoodFrame)
{
	start();
	prime();
	packet(5);
	pull();
	(void)window();
	pull();   /* underrun starts */
	pull();
	pull();
	packet(6);
	pull();   /* 60 ms later: filling is over, audio again */

	EXPECT_FALSE(log_.has("audio_recv: underrun 60 ms\n", LEVEL_INFO));
	const struct rx_window w = window();
	EXPECT_TRUE(log_.has("audio_recv: underrun 60 ms\n", LEVEL_INFO));
	EXPECT_EQ(1u, w.underruns);
	EXPECT_EQ(60u, w.underrun_ms);

	/* No pull since the last read: the minimum reads 0. */
	EXPECT_EQ(0u, window().min_ms);
}

/* Packets held up on the way come in a burst after the player concealed
 * their time: played late, they would keep the wait in the delay for
 * good. What the player concealed is given up at once, oldest first,
 * down to what a punctual packet leaves, and counted as caught up. */
TEST_F(AurecvTest, LateAudioIsGivenUpAsFarAsItWasConcealed)
{
	start();
	prime();
	for (int16_t v = 5; v < 8; v++) {
		packet(v);
		EXPECT_EQ(v, pull()[159]);
	}
	(void)window();
	for (int i = 0; i < 4; i++)
		pull();                   /* 80 ms concealed */
	for (int16_t v = 10; v < 15; v++)
		packet(v);                /* the late ones, then the punctual */

	/* The good frame fades in from the concealment. */
	EXPECT_EQ(14, pull()[159]);
	const struct rx_window w = window();
	EXPECT_EQ(80u, w.caught_up_ms);
	EXPECT_EQ(0u, w.max_ms) << "the delay is back at a punctual packet's";

	/* A shorter underrun is given up as far as it went: one packet
	 * late by a frame, the next punctual. */
	pull();
	packet(20);
	packet(21);
	EXPECT_EQ(21, pull()[159]);
	EXPECT_EQ(20u, window().caught_up_ms);
	packet(22);
	EXPECT_EQ(22, pull()[159]);
	EXPECT_EQ(0u, window().caught_up_ms);
}

TEST_F(AurecvTest, UnderrunAfterSpeechIsConcealed)
{
	start();
	prime();
	/* One second of a periodic signal, then one frame lost. */
	std::vector<int16_t> tone(160);
	for (int i = 0; i < 50; i++) {
		for (size_t k = 0; k < 160; k++)
			tone[k] = (int16_t)(((i * 160 + k) % 50) * 400 - 10000);
		packet(tone);
		pull();
	}
	const std::vector<int16_t> lost = pull();
	size_t nonzero = 0;
	for (int16_t v : lost)
		nonzero += v != 0;
	EXPECT_GT(nonzero, 150u);
}

TEST_F(AurecvTest, LostPacketsAreConcealedByDistanceOldestFirst)
{
	FakeCodec plc(true);
	FakeCodec::current() = &plc;
	start(&plc);
	prime();
	packet(9, 3);
	EXPECT_EQ((std::vector<unsigned>{3, 2, 1}), plc.plc_dist);

	/* The concealed frames carry the packet's timestamp and keep their
	 * order before it. The player already concealed one frame's time
	 * (its underrun after the priming): the codec conceals all three
	 * but the oldest one's time is not played twice. */
	std::vector<int16_t> got;
	for (int i = 0; i < 3; i++)
		got.push_back(pull()[159]);
	EXPECT_EQ((std::vector<int16_t>{2, 1, 9}), got);

	/* Without an underrun in between, every concealed frame plays. */
	packet(8, 2);
	EXPECT_EQ((std::vector<unsigned>{3, 2, 1, 2, 1}), plc.plc_dist);
	got.clear();
	for (int i = 0; i < 3; i++)
		got.push_back(pull()[159]);
	EXPECT_EQ((std::vector<int16_t>{2, 1, 8}), got);
}

TEST_F(AurecvTest, BackwardsTimestampWrapIsDiscarded)
{
	start();
	ts_ = 100;
	packet(1);
	ts_ = 4294967296u - 256;
	packet(2);
	EXPECT_TRUE(log_.has_prefix("audio_recv: rtp timestamp wraps backwards"
				    " (delta = 356) -- discard"));
	EXPECT_EQ(20u, aurecv_latency(ar_));
}

TEST_F(AurecvTest, FirstPullChecksTheFormat)
{
	start();
	player_.pull();
	aurecv_stop_auplay(ar_);
	ASSERT_EQ(0, aurecv_start_player(ar_, svua_auplayl()));

	/* The first pull of a player: it asks for 16000 Hz and gets the
	 * buffered 8000 Hz audio. */
	packet(1);
	packet(1);
	player_.pull(320, nullptr, 16000, 1);
	EXPECT_TRUE(log_.has("audio_recv: srate/ch of frame 8000/1 vs player"
			     " 16000/1. Use module auresamp!\n", LEVEL_WARN));
}

TEST_F(AurecvTest, StopKeepsTheBufferButForgetsTheDecoder)
{
	start();
	packet(3);
	aurecv_stop(ar_);
	EXPECT_FALSE(player_.started());
	EXPECT_EQ(nullptr, aurecv_codec(ar_));
	EXPECT_FALSE(aurecv_player_started(ar_));
	packet(3);   /* no decoder: dropped */
	EXPECT_EQ(20u, aurecv_latency(ar_));

	aurecv_flush(ar_);
	start();
	EXPECT_EQ(std::vector<int16_t>(160, 0), pull());
}

/* A receive engine that hands out blocks of a given size and rate. */
struct FakeEngine {
	size_t block = 480;
	uint32_t srate = 48000;
	int inserts = 0;
	int gets = 0;
	int16_t next = 0;

	static FakeEngine *&self()
	{
		static FakeEngine *e;
		return e;
	}
	static int alloc(void **stp, const struct aucodec *ac, uint8_t pt,
			 void *arg)
	{
		*stp = arg;
		return 0;
	}
	static void free_st(void *st) {}
	static int insert(void *st, const struct rtp_header *hdr,
			  const uint8_t *p, size_t len)
	{
		++((FakeEngine *)st)->inserts;
		return 0;
	}
	static int get(void *st, int16_t *s, size_t *n, uint32_t *srate,
		       uint8_t *ch)
	{
		FakeEngine *e = (FakeEngine *)st;
		++e->gets;
		*n = e->block;
		for (size_t i = 0; i < e->block; i++)
			s[i] = e->next++;
		*srate = e->srate;
		*ch = 1;
		return 0;
	}
	static int delay(void *st) { return 42; }
};

class AurecvEngineTest : public AurecvTest {
protected:
	void SetUp() override
	{
		AurecvTest::SetUp();
		const struct recv_engine re = {FakeEngine::alloc, FakeEngine::free_st,
					       FakeEngine::insert, FakeEngine::get,
					       nullptr, FakeEngine::delay, &engine_};
		audio_set_recv_engine(&re);
		codec48_.ac.srate = 48000;
		codec48_.ac.crate = 48000;
		start(&codec48_);
	}
	void TearDown() override
	{
		audio_set_recv_engine(nullptr);
		AurecvTest::TearDown();
	}

	FakeEngine engine_;
	FakeCodec codec48_;
};

TEST_F(AurecvEngineTest, PacketsGoToTheEngineWhichFeedsThePlayer)
{
	EXPECT_EQ(&engine_, aurecv_engine_state(ar_));
	packet(1);
	EXPECT_EQ(1, engine_.inserts);

	/* 960 samples from two blocks of 480. */
	const std::vector<int16_t> f = player_.pull();
	ASSERT_EQ(960u, f.size());
	EXPECT_EQ(2, engine_.gets);
	for (size_t i = 0; i < f.size(); i++)
		ASSERT_EQ((int16_t)i, f[i]);
	EXPECT_EQ(42u, aurecv_latency(ar_));

	/* The engine path takes even a backwards-wrapped packet. */
	ts_ = 4294967296u - 256;
	packet(2);
	EXPECT_EQ(2, engine_.inserts);
}

TEST_F(AurecvEngineTest, WrongBlockRateGivesSilenceAndOneWarning)
{
	engine_.srate = 44100;
	for (int i = 0; i < 2; i++)
		EXPECT_EQ(std::vector<int16_t>(960, 0), player_.pull());
	auto warnings = [this] {
		size_t n = 0;
		for (const auto &l : log_.lines())
			n += l.text.rfind("audio_recv: engine block", 0) == 0;
		return n;
	};
	/* The player's thread only notes it; the core thread logs it. */
	EXPECT_EQ(0u, warnings());
	struct rx_window w;
	aurecv_window(ar_, &w);
	EXPECT_EQ(1u, warnings());
	EXPECT_TRUE(log_.has("audio_recv: engine block 44100 Hz/1 ch, player"
			     " 48000/1\n", LEVEL_WARN));
}

TEST(AurecvArgsTest, Refusals)
{
	struct config_audio cfg = conf_config()->audio;
	struct aurecv *ar = nullptr;
	EXPECT_EQ(EINVAL, aurecv_alloc(nullptr, &cfg, 5760, 20));
	EXPECT_EQ(EINVAL, aurecv_alloc(&ar, nullptr, 5760, 20));
	EXPECT_EQ(EINVAL, aurecv_decoder_set(nullptr, nullptr, 0, nullptr));
	EXPECT_EQ(0u, aurecv_latency(nullptr));
	EXPECT_EQ(-1, aurecv_payload_type(nullptr));
	EXPECT_FALSE(aurecv_filt_empty(nullptr));
	EXPECT_EQ(EINVAL, aurecv_set_module(nullptr, "x"));
	struct rx_window w = {1, 2, 3, 4, 5};
	aurecv_window(nullptr, &w);
	EXPECT_EQ(0u, w.max_ms + w.underruns + w.caught_up_ms);
}

} // namespace
