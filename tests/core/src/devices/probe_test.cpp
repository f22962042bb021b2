// The delay probe: beeps written into the outgoing audio, heard back in
// the incoming audio, reported per beep and as a median.
#include <gtest/gtest.h>

#include "corefeatures.h"
#include "devices/probe.h"
#include "devices/taps.h"
#include "events.h"
#include "core_harness.h"

#include "auplay.h"
#include "ausrc.h"
#include "svua.h"

#include "../../../ua/src/audio_pair.h"
#include "../../../ua/src/media_fakes.h"
#include "../../../ua/src/re_loop.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

TEST(ProbeMedianTest, OnlyTheBeepsHeardBackCount)
{
	struct Case {
		std::vector<int64_t> results;
		int64_t median;
	};
	const Case cases[] = {
		{{100, 140, -1, -1}, 120},
		{{180, 170, 190, 185}, 182},
		{{-1, 90, -1, -1}, 90},
		{{-1, -1, -1, -1}, -1},
		{{0, 30, 10, -1}, 10},
		{{101, 102, -1, -1}, 101},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.median, probe_median(c.results.data(),
						  c.results.size()));
}

/* Probe events as the core would send them. */
struct Events {
	static std::mutex &lock()
	{
		static std::mutex m;
		return m;
	}
	static std::vector<std::string> &texts()
	{
		static std::vector<std::string> t;
		return t;
	}
	static void collect(const char *json, void *arg)
	{
		std::lock_guard<std::mutex> lk(lock());
		if (strstr(json, "\"call.delay_probe\""))
			texts().push_back(json);
	}
};

/* The probe's taps driven by the echo-loop driver: the player's frames
 * are the call's outgoing audio (the beeps go into them), the source's
 * frames are its incoming audio (the beeps come back in them). */
class ProbeLoopTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop_.ok());
		setenv("SVILO_ECHOLOOP_DELAY_MS", "60", 1);
		setenv("SVILO_ECHOLOOP_GAIN_DB", "-6", 1);
		ASSERT_EQ(0, echoloop_init());
		ASSERT_EQ(0, probe_init());
		core_event_handler_set(Events::collect, nullptr);
		Events::texts().clear();

		list_append(&codecs_, &codec_.ac.le, &codec_.ac);
		cfg_ = audio_test_config("fakesrc", "", "fakeplay", "");
		ASSERT_EQ(0, AudioEnd::make(end_, "alice", &cfg_, &codecs_,
					    true));
		tap_st_ = audio_tap_state(end_->au);
		ASSERT_NE(nullptr, tap_st_);
	}
	void TearDown() override
	{
		src_ = mem_deref(src_);
		play_ = mem_deref(play_);
		probe_close();
		end_.reset();
		echoloop_close();
		core_event_handler_set(nullptr, nullptr);
		list_unlink(&codec_.ac.le);
		unsetenv("SVILO_ECHOLOOP_DELAY_MS");
		unsetenv("SVILO_ECHOLOOP_GAIN_DB");
	}

	static void outgoing(struct auframe *af, void *arg)
	{
		memset(af->sampv, 0, af->sampc * 2);
		taps_table()->capture_frame(arg, af, true);
	}
	static void incoming(struct auframe *af, void *arg)
	{
		taps_table()->play_frame(arg, af);
	}

	void loop_start()
	{
		struct auplay_prm pp = {48000, 1, 20, SAMPFMT_S16LE};
		ASSERT_EQ(0, auplay_alloc(&play_, svua_auplayl(), "echoloop",
					  &pp, "", outgoing, tap_st_));
		struct ausrc_prm sp = {48000, 1, 20, SAMPFMT_S16LE, 0};
		ASSERT_EQ(0, ausrc_alloc(&src_, svua_ausrcl(), "echoloop", &sp,
					 "", incoming, nullptr, tap_st_));
	}

	size_t event_count()
	{
		std::lock_guard<std::mutex> lk(Events::lock());
		return Events::texts().size();
	}

	ReLoop loop_;
	FakeCodec codec_;
	struct list codecs_ = LIST_INIT;
	struct config cfg_;
	std::unique_ptr<AudioEnd> end_;
	void *tap_st_ = nullptr;
	void *src_ = nullptr;
	void *play_ = nullptr;
};

TEST_F(ProbeLoopTest, ASecondProbeOfTheCallIsBusy)
{
	EXPECT_EQ(0, probe_run("call-1", end_->au));
	EXPECT_EQ(EBUSY, probe_run("call-1", end_->au));
	EXPECT_EQ(ENOENT, probe_run("call-2", nullptr));
}

TEST_F(ProbeLoopTest, NothingComingBackIsMinusOneFourTimesIntegration)
{
	/* Only the outgoing side runs: no beep ever returns. */
	struct auplay_prm pp = {48000, 1, 20, SAMPFMT_S16LE};
	ASSERT_EQ(0, auplay_alloc(&play_, svua_auplayl(), "echoloop", &pp, "",
				  outgoing, tap_st_));
	struct ausrc_prm sp = {48000, 1, 20, SAMPFMT_S16LE, 0};
	ASSERT_EQ(0, ausrc_alloc(&src_, svua_ausrcl(), "echoloop", &sp, "",
				 [](struct auframe *af, void *arg) {
					 memset(af->sampv, 0, af->sampc * 2);
					 taps_table()->play_frame(arg, af);
				 }, nullptr, tap_st_));
	ASSERT_EQ(0, probe_run("call-1", end_->au));
	ASSERT_TRUE(loop_.run_until([&] { return event_count() >= 4; },
				    20000));
	std::lock_guard<std::mutex> lk(Events::lock());
	for (size_t i = 0; i < 4; i++) {
		Json ev(Events::texts()[i]);
		EXPECT_EQ(-1, ev.num("ms"));
		EXPECT_EQ((int64_t)i + 1, ev.num("beep"));
		EXPECT_EQ(i == 3, ev.boolean("done"));
	}
	EXPECT_EQ(-1, Json(Events::texts()[3]).num("median_ms"));
}

/* Frames pushed through the taps by hand, faster than they would play:
 * the incoming audio is the outgoing audio of delay_ms before, at the
 * player's own rate and frame size, so the result is the delay line's
 * length, counted in audio, whenever the hooks run. */
TEST_F(ProbeLoopTest, CountsTheDelayInAudioWhateverTheFrames)
{
	struct Case {
		uint32_t in_rate;
		uint32_t in_frame_ms;
		uint32_t delay_ms;
	};
	const Case cases[] = {
		{48000, 20, 80},
		{16000, 10, 70},
		{8000, 20, 140},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.in_rate);
		TearDown();
		SetUp();
		ASSERT_EQ(0, probe_run("call-1", end_->au));

		std::vector<int16_t> sent;
		const size_t out_n = 960;
		const size_t in_n = c.in_rate / 1000 * c.in_frame_ms;
		std::vector<int16_t> out(out_n), in(in_n);
		uint64_t in_us = 0;
		for (int k = 0; k < 60; k++) {
			struct auframe af;
			auframe_init(&af, SAMPFMT_S16LE, out.data(), out_n,
				     48000, 1);
			outgoing(&af, tap_st_);
			sent.insert(sent.end(), out.begin(), out.end());
			const uint64_t sent_us = sent.size() * 1000000 / 48000;
			while (in_us + c.in_frame_ms * 1000 <= sent_us) {
				for (size_t i = 0; i < in_n; i++) {
					const int64_t t = (int64_t)in_us +
						(int64_t)(i * 1000000 /
							  c.in_rate) -
						c.delay_ms * 1000;
					in[i] = t < 0 ? 0 :
						sent[t * 48 / 1000];
				}
				auframe_init(&af, SAMPFMT_S16LE, in.data(),
					     in_n, c.in_rate, 1);
				incoming(&af, tap_st_);
				in_us += c.in_frame_ms * 1000;
			}
		}
		ASSERT_TRUE(loop_.run_until([&] { return event_count() >= 1; },
					    20000));
		std::lock_guard<std::mutex> lk(Events::lock());
		EXPECT_EQ((int64_t)c.delay_ms,
			  Json(Events::texts()[0]).num("ms"));
	}
}

TEST_F(ProbeLoopTest, MeasuresTheLoopsDelayIntegration)
{
	loop_start();
	ASSERT_EQ(0, probe_run("call-1", end_->au));
	ASSERT_TRUE(loop_.run_until([&] { return event_count() >= 4; },
				    20000));

	/* 60 ms of delay plus one 20 ms packet, whatever the scheduling: the
	 * probe counts the loop's audio, not the moments its hooks run. */
	std::lock_guard<std::mutex> lk(Events::lock());
	ASSERT_EQ(4u, Events::texts().size());
	for (const std::string &text : Events::texts()) {
		Json ev(text);
		EXPECT_EQ("call-1", ev.str("call"));
		EXPECT_EQ(4, ev.num("of"));
		EXPECT_NEAR(80, ev.num("ms"), 2) << text;
	}
	Json last(Events::texts()[3]);
	EXPECT_TRUE(last.boolean("done"));
	EXPECT_NEAR(80, last.num("median_ms"), 1);
}

} // namespace
