// Call tones: the end tone and when it plays, the call-waiting beep, the
// keypad tones, and the prompt release of each sound at its end.
#include <gtest/gtest.h>

#include "../../ua/src/audio_util.h"
#include "../../ua/src/log_capture.h"
#include "../../ua/src/pull_player.h"
#include "../../ua/src/re_loop.h"
#include "conf.h"
#include "corefeatures.h"
#include "settings.h"
#include "svua.h"

#include <cerrno>
#include <memory>
#include <string>

namespace {

constexpr uint32_t RATE = 16000;

class EndtoneTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop_.ok());
		struct config *cfg = conf_config();
		str_ncpy(cfg->audio.play_mod, "pullplay", sizeof(cfg->audio.play_mod));
		str_ncpy(cfg->audio.play_dev, "headset", sizeof(cfg->audio.play_dev));
		/* The engine's registries start empty: the player after it. */
		ASSERT_EQ(0, svua_init(cfg));
		pp_ = std::make_unique<PullPlayer>();
		ASSERT_TRUE(pp_->ok());
		ASSERT_EQ(0, settings_init());
	}
	void TearDown() override
	{
		endtone_close();
		settings_close();
		svua_close();
		pp_.reset();
	}

	/* Plays the newest sound out; its samples. */
	std::vector<int16_t> played(size_t ms)
	{
		return pp_->pull(ms / 40);
	}

	bool released()
	{
		return loop_.run_until([&] { return pp_->alive() == 0; }, 300);
	}

	LogCapture log_;
	ReLoop loop_;
	std::unique_ptr<PullPlayer> pp_;
};

double amp(const std::vector<int16_t> &s, size_t from, size_t n, double f)
{
	return tone_amplitude(s.data() + from, n, f, RATE);
}

TEST_F(EndtoneTest, EndToneOfAConnectedCall)
{
	endtone_established("call-1");
	EXPECT_TRUE(endtone_call_closed("call-1", false));
	EXPECT_TRUE(log_.has("endtone: call-1 ended\n", LEVEL_INFO));
	EXPECT_EQ("headset", pp_->device());
	EXPECT_EQ(RATE, pp_->prm().srate);
	EXPECT_EQ(1, pp_->prm().ch);

	const auto s = played(400);
	ASSERT_EQ(6400u, s.size());
	/* 140 ms of 620 Hz, 70 ms of silence, 140 ms of 465 Hz; full level
	 * between the soft edges, which start and end at zero. */
	EXPECT_NEAR(4100, amp(s, 240, 1760, 620), 60);
	EXPECT_LT(amp(s, 240, 1760, 465), 100);
	EXPECT_EQ(std::vector<int16_t>(1120, 0),
		  std::vector<int16_t>(s.begin() + 2240, s.begin() + 3360));
	EXPECT_NEAR(4100, amp(s, 3360 + 240, 1760, 465), 60);
	EXPECT_EQ(0, s[0]);
	EXPECT_LT(std::abs(s[100]), 4100 / 2);
	EXPECT_EQ(std::vector<int16_t>(800, 0),
		  std::vector<int16_t>(s.begin() + 5600, s.end()));
	EXPECT_TRUE(released());
}

TEST_F(EndtoneTest, WhenNoEndToneIsPlayed)
{
	/* Never connected; ended by the system itself; another call is
	 * active; already reported once. */
	EXPECT_FALSE(endtone_call_closed("rejected", false));

	endtone_established("moved");
	endtone_local("moved");
	EXPECT_FALSE(endtone_call_closed("moved", false));

	endtone_established("busy");
	EXPECT_FALSE(endtone_call_closed("busy", true));
	EXPECT_FALSE(endtone_call_closed("busy", false));

	/* A seventeenth connected call pushes the oldest one out. */
	for (int i = 0; i < 17; i++)
		endtone_established(("c" + std::to_string(i)).c_str());
	endtone_established("c5");
	EXPECT_FALSE(endtone_call_closed("c0", false));
	EXPECT_TRUE(endtone_call_closed("c1", false));
	EXPECT_TRUE(endtone_call_closed("c16", false));
	EXPECT_EQ(2, pp_->opened());

	/* The setting switches it off. */
	const char layer[] = R"({"audio.end_tone":{"v":false}})";
	struct odict *od = nullptr;
	ASSERT_EQ(0, json_decode_strict(&od, 8, layer, sizeof(layer) - 1, 4));
	ASSERT_EQ(0, settings_set_provisioned(od, nullptr, 0));
	mem_deref(od);
	endtone_established("off");
	EXPECT_FALSE(endtone_call_closed("off", false));
	EXPECT_EQ(2, pp_->opened());
	EXPECT_FALSE(log_.has_prefix("endtone: off"));
}

TEST_F(EndtoneTest, CallWaitingBeep)
{
	ASSERT_EQ(0, endtone_wait(true));
	ASSERT_EQ(0, endtone_wait(true));
	EXPECT_EQ(1, pp_->opened());
	EXPECT_TRUE(log_.has("endtone: call waiting beep on\n", LEVEL_INFO));

	/* Two 120 ms bursts of 440 Hz 120 ms apart, then silence to 5 s. */
	const auto s = played(5000);
	EXPECT_NEAR(2050, amp(s, 160, 1600, 440), 40);
	EXPECT_LT(amp(s, 1920, 1920, 440), 1);
	EXPECT_NEAR(2050, amp(s, 3840 + 160, 1600, 440), 40);
	EXPECT_EQ(std::vector<int16_t>(80000 - 5760, 0),
		  std::vector<int16_t>(s.begin() + 5760, s.end()));
	/* The pattern repeats from the frame after the one in which it
	 * ended: it filled the last frame exactly. */
	const auto again = played(240);
	EXPECT_EQ(std::vector<int16_t>(640, 0),
		  std::vector<int16_t>(again.begin(), again.begin() + 640));
	EXPECT_NEAR(2050, amp(again, 640 + 160, 1600, 440), 40);

	ASSERT_EQ(0, endtone_wait(false));
	EXPECT_TRUE(log_.has("endtone: call waiting beep off\n", LEVEL_INFO));
	EXPECT_EQ(0, pp_->alive());
	ASSERT_EQ(0, endtone_wait(false));
}

TEST_F(EndtoneTest, KeypadTones)
{
	const struct {
		const char *key, *level;
		double row, col, amp;
	} cases[] = {
		{"1", "soft", 697, 1209, 520},
		{"5", "medium", 770, 1336, 1300},
		{"9", "loud", 852, 1477, 3270},
		{"*", nullptr, 941, 1209, 520},
		{"0", "LOUD", 941, 1336, 520},
		{"#", "loud", 941, 1477, 3270},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.key);
		ASSERT_EQ(0, endtone_key(c.key, c.level));
		const auto s = played(160);
		EXPECT_NEAR(c.amp, amp(s, 80, 1760, c.row), c.amp * 0.03);
		EXPECT_NEAR(c.amp, amp(s, 80, 1760, c.col), c.amp * 0.03);
		EXPECT_EQ(0, s[0]);
		EXPECT_EQ(std::vector<int16_t>(640, 0),
			  std::vector<int16_t>(s.begin() + 1920, s.end()));
	}
	/* Each press cut the one before. */
	EXPECT_EQ(1, pp_->alive());
	EXPECT_TRUE(released());

	for (const char *bad : {"A", "12", "", "d"})
		EXPECT_EQ(EINVAL, endtone_key(bad, "soft")) << bad;
	EXPECT_EQ(EINVAL, endtone_key(nullptr, "soft"));
}

TEST_F(EndtoneTest, CloseStopsEverySound)
{
	ASSERT_EQ(0, endtone_wait(true));
	ASSERT_EQ(0, endtone_key("3", "soft"));
	endtone_established("x");
	ASSERT_TRUE(endtone_call_closed("x", false));
	EXPECT_EQ(3, pp_->alive());
	endtone_close();
	EXPECT_EQ(0, pp_->alive());

	/* The rings are empty too. */
	endtone_established("y");
	endtone_close();
	EXPECT_FALSE(endtone_call_closed("y", false));
}

} // namespace
