// The echo-loop driver: what its player plays comes back in its source,
// delayed and scaled as the environment says, at 48 kHz mono only.
#include <gtest/gtest.h>

#include "corefeatures.h"

#include "auplay.h"
#include "ausrc.h"
#include "remau.h"
#include "svua.h"
#include "test_dirs.h"

#include "../../../ua/src/log_capture.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr size_t FRAME = 960;     /* 20 ms at 48 kHz */

/* Plays silence, then a 1 kHz tone from frame 10 to 14; with a stall,
 * its handler returns the tone's first frame only that long after it was
 * asked for it, as a thread of a loaded machine that gets to run late. */
struct TonePlayer {
	std::mutex lock;
	unsigned frames = 0;
	uint64_t tone_us = 0;             /* due time of the tone's start */
	std::vector<int16_t> played;      /* the tone as played */
	std::chrono::milliseconds stall{0};

	static void write(struct auframe *af, void *arg)
	{
		TonePlayer *p = (TonePlayer *)arg;
		std::lock_guard<std::mutex> lk(p->lock);
		int16_t *s = (int16_t *)af->sampv;
		const unsigned f = p->frames++;
		for (size_t i = 0; i < af->sampc; i++) {
			const bool on = f >= 10 && f < 15;
			const size_t k = (f - 10) * af->sampc + i;
			s[i] = on ? (int16_t)(8000 * std::sin(2 * M_PI * 1000 *
							      k / 48000.0))
				  : 0;
			if (on)
				p->played.push_back(s[i]);
		}
		if (f == 10) {
			p->tone_us = af->timestamp;
			std::this_thread::sleep_for(p->stall);
		}
	}
};

/* Keeps every captured frame with its due time. */
struct Capture {
	std::mutex lock;
	std::vector<std::pair<uint64_t, std::vector<int16_t>>> frames;

	static void read(struct auframe *af, void *arg)
	{
		Capture *c = (Capture *)arg;
		const int16_t *s = (const int16_t *)af->sampv;
		std::lock_guard<std::mutex> lk(c->lock);
		c->frames.emplace_back(af->timestamp,
				       std::vector<int16_t>(s, s + af->sampc));
	}

	size_t count()
	{
		std::lock_guard<std::mutex> lk(lock);
		return frames.size();
	}

	bool wait(const std::function<bool()> &pred)
	{
		for (int i = 0; i < 1000; i++) {
			if (pred())
				return true;
			std::this_thread::sleep_for(10ms);
		}
		return false;
	}
};

class EcholoopTest : public ::testing::Test {
protected:
	void start(const char *gain_db, const char *delay_ms = nullptr)
	{
		setenv("SVILO_ECHOLOOP_GAIN_DB", gain_db, 1);
		if (delay_ms)
			setenv("SVILO_ECHOLOOP_DELAY_MS", delay_ms, 1);
		else
			unsetenv("SVILO_ECHOLOOP_DELAY_MS");
		ASSERT_EQ(0, echoloop_init());
	}
	void TearDown() override
	{
		src_ = mem_deref(src_);
		play_ = mem_deref(play_);
		echoloop_close();
		unsetenv("SVILO_ECHOLOOP_GAIN_DB");
		unsetenv("SVILO_ECHOLOOP_DELAY_MS");
	}

	/* The tone came back whole, in level, 80 ms after it was due (on the
	 * time line, whenever the threads got to run). */
	void expect_tone_back()
	{
		/* Where the tone's first sample lands in the captured stream. */
		uint64_t back_us = 0;
		std::vector<int16_t> heard;
		ASSERT_TRUE(cap_.wait([&] {
			std::lock_guard<std::mutex> lk(cap_.lock);
			heard.clear();
			for (const auto &[ts, s] : cap_.frames)
				for (size_t j = 0; j < s.size(); j++) {
					if (heard.empty() && !s[j])
						continue;
					if (heard.empty())
						back_us = ts + j * 1000000 / 48000;
					heard.push_back(s[j]);
				}
			return heard.size() >= 5 * FRAME;
		}));

		std::lock_guard<std::mutex> lk(tone_.lock);
		/* The tone's first sample is 0 (sin 0): the first non-zero
		 * one is the second. */
		EXPECT_EQ(tone_.tone_us + 80000 + 1000000 / 48000, back_us);
		ASSERT_EQ(5 * FRAME, tone_.played.size());
		EXPECT_EQ(std::vector<int16_t>(tone_.played.begin() + 1,
					       tone_.played.end()),
			  std::vector<int16_t>(heard.begin(),
					       heard.begin() + 5 * FRAME - 1));
	}

	int open_source(uint32_t srate, const char *device = "")
	{
		struct ausrc_prm prm = {srate, 1, 20, SAMPFMT_S16LE, 0};
		return ausrc_alloc(&src_, svua_ausrcl(), "echoloop", &prm, device,
				   Capture::read, nullptr, &cap_);
	}
	int open_player(uint32_t srate, const char *device = "")
	{
		struct auplay_prm prm = {srate, 1, 20, SAMPFMT_S16LE};
		return auplay_alloc(&play_, svua_auplayl(), "echoloop", &prm,
				    device, TonePlayer::write, &tone_);
	}

	LogCapture log_;
	TempDir dir_;
	TonePlayer tone_;
	Capture cap_;
	void *src_ = nullptr;
	void *play_ = nullptr;
};

TEST_F(EcholoopTest, AToneComesBackUnchanged80msLater)
{
	start("0");
	ASSERT_EQ(0, open_player(48000));
	ASSERT_EQ(0, open_source(48000));
	expect_tone_back();
}

/* A player that is late by more than the loop's 80 ms: the source waits
 * for it rather than hear silence where the tone was. */
TEST_F(EcholoopTest, ALatePlayerDelaysTheSourceAndLosesNothing)
{
	tone_.stall = 150ms;
	start("0");
	ASSERT_EQ(0, open_player(48000));
	ASSERT_EQ(0, open_source(48000));
	expect_tone_back();
}

TEST_F(EcholoopTest, OnlyFortyEightKilohertzMonoIsServed)
{
	start("-6");
	EXPECT_EQ(ENOTSUP, open_source(16000));
	EXPECT_EQ(ENOTSUP, open_player(16000));
	struct ausrc_prm stereo = {48000, 2, 20, SAMPFMT_S16LE, 0};
	EXPECT_EQ(ENOTSUP, ausrc_alloc(&src_, svua_ausrcl(), "echoloop",
				       &stereo, "", Capture::read, nullptr,
				       &cap_));
}

TEST_F(EcholoopTest, ASpeechFileMustBe48kMono)
{
	start("-6");
	const std::string path = dir_.file("speech.wav");
	struct aufile *f = nullptr;
	struct aufile_prm prm = {44100, 1, AUFMT_S16LE};
	ASSERT_EQ(0, aufile_open(&f, &prm, path.c_str(), AUFILE_WRITE));
	const int16_t some[441] = {100};
	ASSERT_EQ(0, aufile_write(f, (const uint8_t *)some, sizeof(some)));
	mem_deref(f);

	EXPECT_EQ(EINVAL, open_source(48000, path.c_str()));
	EXPECT_TRUE(log_.has("echoloop: " + path + " is not 48 kHz mono S16\n",
			     LEVEL_WARN));

	/* A file that isn't there is no speech, not a failure. */
	EXPECT_EQ(0, open_source(48000, dir_.file("missing.wav").c_str()));
}

/* With a delay as long as the run and no player, every read position
 * lies before the loop's start: silence, plus the speech mixed in once. */
TEST_F(EcholoopTest, BeforeItsStartTheLoopGivesSilenceAndTheSpeech)
{
	start("0", "2000");
	const std::string path = dir_.file("speech.wav");
	struct aufile *f = nullptr;
	struct aufile_prm prm = {48000, 1, AUFMT_S16LE};
	ASSERT_EQ(0, aufile_open(&f, &prm, path.c_str(), AUFILE_WRITE));
	std::vector<int16_t> speech(1500);
	for (size_t i = 0; i < speech.size(); i++)
		speech[i] = (int16_t)(i + 1);
	ASSERT_EQ(0, aufile_write(f, (const uint8_t *)speech.data(),
				  speech.size() * 2));
	mem_deref(f);

	ASSERT_EQ(0, open_source(48000, path.c_str()));
	ASSERT_TRUE(cap_.wait([&] { return cap_.count() >= 10; }));

	std::vector<int16_t> heard;
	{
		std::lock_guard<std::mutex> lk(cap_.lock);
		for (const auto &fr : cap_.frames)
			heard.insert(heard.end(), fr.second.begin(),
				     fr.second.end());
	}
	ASSERT_GE(heard.size(), 10 * FRAME);
	EXPECT_EQ(speech, std::vector<int16_t>(heard.begin(),
					       heard.begin() + 1500));
	for (size_t i = 1500; i < heard.size(); i++)
		ASSERT_EQ(0, heard[i]) << i;
}

TEST_F(EcholoopTest, ThePlayerRecordsWhatItPlays)
{
	start("-6");
	const std::string path = dir_.file("played.wav");
	ASSERT_EQ(0, open_player(48000, path.c_str()));
	ASSERT_TRUE(cap_.wait([&] {
		std::lock_guard<std::mutex> lk(tone_.lock);
		return tone_.frames >= 16;
	}));
	play_ = mem_deref(play_);

	struct aufile *f = nullptr;
	struct aufile_prm prm = {};
	ASSERT_EQ(0, aufile_open(&f, &prm, path.c_str(), AUFILE_READ));
	EXPECT_EQ(48000u, prm.srate);
	EXPECT_EQ(1, prm.channels);
	std::vector<int16_t> rec(16 * FRAME);
	size_t sz = rec.size() * 2;
	ASSERT_EQ(0, aufile_read(f, (uint8_t *)rec.data(), &sz));
	mem_deref(f);
	ASSERT_EQ(rec.size() * 2, sz);
	std::lock_guard<std::mutex> lk(tone_.lock);
	EXPECT_EQ(tone_.played, std::vector<int16_t>(rec.begin() + 10 * FRAME,
						     rec.begin() + 15 * FRAME));
}

} // namespace
