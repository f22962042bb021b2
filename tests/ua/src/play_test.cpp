// Tone and file playback: repetitions with pauses, loops, the release at
// the end or by the owner, file names with options, and the WAV formats.
#include <gtest/gtest.h>

#include "audio_util.h"
#include "conf.h"
#include "fake_clock.h"
#include "log_capture.h"
#include "play.h"
#include "pull_player.h"
#include "re_loop.h"
#include "test_dirs.h"

#include <cerrno>

namespace {

constexpr uint32_t RATE = 8000;
constexpr size_t FRAME = RATE * 40 / 1000;   /* the player's 40 ms */

/* A sound of n samples counting 1, 2, 3 ...: where it restarts shows. */
struct mbuf *ramp(size_t n)
{
	struct mbuf *mb = mbuf_alloc(n * 2);
	for (size_t i = 0; i < n; i++)
		(void)mbuf_write_u16(mb, (uint16_t)(i + 1));
	mb->pos = 0;
	return mb;
}

/* Where the sound starts (sample 1) in what was played. */
std::vector<size_t> starts(const std::vector<int16_t> &s)
{
	std::vector<size_t> out;
	for (size_t i = 0; i < s.size(); i++)
		if (s[i] == 1)
			out.push_back(i);
	return out;
}

class PlayTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop_.ok());
		ASSERT_TRUE(pp_.ok());
		str_ncpy(conf_config()->audio.audio_path, "/nonexistent",
			 sizeof(conf_config()->audio.audio_path));
		ASSERT_EQ(0, play_init(&player_));
	}
	void TearDown() override
	{
		mem_deref(player_);
		mem_deref(tone_);
	}

	static void finish_h(struct play *p, void *arg)
	{
		++*(int *)arg;
	}

	/* Pulls frames while the clock moves with them. */
	std::vector<int16_t> play_for(size_t frames)
	{
		std::vector<int16_t> out;
		for (size_t f = 0; f < frames; f++) {
			const auto fr = pp_.pull();
			out.insert(out.end(), fr.begin(), fr.end());
			clock_.advance_media(40);
		}
		return out;
	}

	std::string wav(const char *name, enum aufmt fmt, const void *data,
			size_t bytes)
	{
		const std::string path = dir_.file(name);
		EXPECT_EQ(0, wav_write(path, fmt, RATE, 1, data, bytes));
		return path;
	}

	LogCapture log_;
	ReLoop loop_;
	FakeClock clock_{FakeClock::media};
	TempDir dir_;
	PullPlayer pp_;
	struct player *player_ = nullptr;
	struct mbuf *tone_ = nullptr;
	struct play *play_ = nullptr;
	int finished_ = 0;
};

TEST_F(PlayTest, ToneOnceThenReleasedWithinATimerPeriod)
{
	tone_ = ramp(500);
	ASSERT_EQ(0, play_tone(&play_, player_, tone_, RATE, 1, 0, "pullplay",
			       "spk"));
	play_set_finish_handler(play_, finish_h, &finished_);
	EXPECT_EQ("spk", pp_.device());
	EXPECT_EQ(40u, pp_.prm().ptime);
	EXPECT_EQ(SAMPFMT_S16LE, pp_.prm().fmt);

	const auto s = play_for(4);
	EXPECT_EQ(std::vector<size_t>{0}, starts(s));
	EXPECT_EQ(500, s[499]);
	EXPECT_EQ(0, s[500]);
	EXPECT_EQ(0, s.back());

	/* The 40 ms timer sees the end and releases it 1 ms later. */
	ASSERT_TRUE(loop_.run_until([&] { return finished_ == 1; }, 200));
	EXPECT_EQ(nullptr, play_);
	EXPECT_EQ(0, pp_.alive());
	EXPECT_TRUE(log_.has("play: player complete.\n", LEVEL_DEBUG));
}

TEST_F(PlayTest, LoopRestartsAtTheNextFrame)
{
	/* 1.5 frames of sound: each play ends mid-frame and the next one
	 * starts with the next frame. */
	tone_ = ramp(FRAME * 3 / 2);
	ASSERT_EQ(0, play_tone(&play_, player_, tone_, RATE, 1, -1, nullptr,
			       nullptr));
	const auto s = play_for(8);
	EXPECT_EQ((std::vector<size_t>{0, 2 * FRAME, 4 * FRAME, 6 * FRAME}),
		  starts(s));

	loop_.run_for(100);
	EXPECT_NE(nullptr, play_);

	/* The owner stops it: any frame asked for on the way is silence. */
	play_set_finish_handler(play_, finish_h, &finished_);
	mem_deref(play_);
	EXPECT_EQ(nullptr, play_);
	EXPECT_EQ(1, finished_);
	EXPECT_EQ(std::vector<int16_t>(FRAME, 0), pp_.last_words());
}

TEST_F(PlayTest, FileRepeatedWithPauses)
{
	std::vector<int16_t> samples(RATE / 2);   /* 500 ms */
	for (size_t i = 0; i < samples.size(); i++)
		samples[i] = (int16_t)(i + 1);
	const std::string path = wav("ring.wav", AUFMT_S16LE, samples.data(),
				     samples.size() * 2);

	const struct {
		std::string opts;
		std::vector<size_t> starts;   /* in frames */
		bool ends;
	} cases[] = {
		/* A 500 ms sound ends in frame 12 (at 480 ms); the pause
		 * runs from there: the next play starts at 2480 ms. */
		{",3,2000", {0, 62, 124}, true},
		{", 2, 400", {0, 22}, true},
		{",x", {0}, true},
		{",-1", {0, 13, 26, 39, 52, 65, 78, 91, 104, 117, 130, 143, 156,
			 169, 182}, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.opts);
		finished_ = 0;
		ASSERT_EQ(0, play_file(&play_, player_, (path + c.opts).c_str(),
				       0, "pullplay", nullptr));
		play_set_finish_handler(play_, finish_h, &finished_);
		const auto s = play_for(190);
		std::vector<size_t> frames;
		for (size_t at : starts(s))
			frames.push_back(at / FRAME);
		EXPECT_EQ(c.starts, frames);

		loop_.run_for(100);
		EXPECT_EQ(c.ends, play_ == nullptr);
		EXPECT_EQ(c.ends ? 1 : 0, finished_);
		mem_deref(play_);
	}
}

TEST_F(PlayTest, FileFormatsAndNames)
{
	const auto tone = sine(440, RATE, RATE / 4, 8000);
	const std::string s16 = wav("s16.wav", AUFMT_S16LE, tone.data(),
				    tone.size() * 2);
	std::vector<uint8_t> alaw(tone.size()), ulaw(tone.size());
	for (size_t i = 0; i < tone.size(); i++) {
		alaw[i] = g711_pcm2alaw(tone[i]);
		ulaw[i] = g711_pcm2ulaw(tone[i]);
	}
	const std::string pcma = wav("a.wav", AUFMT_PCMA, alaw.data(), alaw.size());
	const std::string pcmu = wav("u.wav", AUFMT_PCMU, ulaw.data(), ulaw.size());

	for (const std::string &f : {s16, pcma, pcmu}) {
		SCOPED_TRACE(f);
		ASSERT_EQ(0, play_file(&play_, player_, f.c_str(), 0, "pullplay",
				       nullptr));
		EXPECT_EQ(RATE, pp_.prm().srate);
		const auto s = play_for(7);
		EXPECT_NEAR(8000, tone_amplitude(s.data(), tone.size(), 440, RATE),
			    300);
		mem_deref(play_);
	}

	/* 8-bit PCM is not read. */
	const std::string u8 = dir_.file("u8.wav");
	ASSERT_EQ(0, system(("sox -n -r 8000 -b 8 -e unsigned-integer -c 1 " +
			     u8 + " synth 0.1 sine 440").c_str()));
	EXPECT_EQ(ENOSYS, play_file(&play_, player_, u8.c_str(), 0, "pullplay",
				    nullptr));
	EXPECT_TRUE(log_.has_prefix("play: could not load " + u8 + " ("));

	/* A relative name is looked for in the sound folder. */
	log_.clear();
	EXPECT_EQ(ENOENT, play_file(&play_, player_, "ring.wav,3,2000", 0,
				    "pullplay", nullptr));
	EXPECT_FALSE(log_.has_prefix("play: could not load"));
	EXPECT_EQ(nullptr, play_);
	EXPECT_EQ(0, pp_.alive());
}

TEST_F(PlayTest, Refusals)
{
	tone_ = ramp(100);
	EXPECT_EQ(EINVAL, play_tone(&play_, nullptr, tone_, RATE, 1, 0, nullptr,
				    nullptr));
	EXPECT_EQ(EINVAL, play_file(&play_, nullptr, "x.wav", 0, nullptr,
				    nullptr));

	ASSERT_EQ(0, play_tone(&play_, player_, tone_, RATE, 1, -1, nullptr,
			       nullptr));
	struct play *first = play_;
	EXPECT_EQ(EALREADY, play_tone(&play_, player_, tone_, RATE, 1, 0,
				      nullptr, nullptr));
	EXPECT_EQ(first, play_);
	EXPECT_EQ(1, pp_.opened());

	/* A player that cannot start leaves no playback. */
	struct play *other = nullptr;
	EXPECT_EQ(ENOENT, play_tone(&other, player_, tone_, RATE, 1, 0, "nosuch",
				    "dev"));
	EXPECT_TRUE(log_.has_prefix("play: could not start auplay nosuch/dev ("));
	EXPECT_EQ(nullptr, other);

	/* Releasing the player object releases its playbacks. */
	player_ = (struct player *)mem_deref(player_);
	EXPECT_EQ(nullptr, play_);
	EXPECT_EQ(0, pp_.alive());
}

} // namespace
