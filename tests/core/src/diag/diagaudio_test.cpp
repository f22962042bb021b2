// The microphone meter, the test tone and the ring of the diagnostics
// page, on the echo-loop driver.
#include <gtest/gtest.h>

#include "core_harness.h"
#include "test_dirs.h"

#include "remau.h"

#include <vector>

namespace {

using namespace std::chrono_literals;

// Checks microphone levels, the test tone and the ring on a core whose audio runs through the
// echoloop driver, so no sound hardware is needed. A command's reply only says whether the device
// or file could be opened; levels and the end of a tone follow as events, which the tests wait
// for.
class DiagAudioTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(0, core_.start(R"({"audio":{"driver":"echoloop"}})"));
	}
	void TearDown() override { core_.stop(); }

	CoreHarness core_;
};

TEST_F(DiagAudioTest, ASilentMicrophoneReadsMinus120)
{
	Json r = core_.command("diag.mic_start", R"("driver":"echoloop")");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	// A level event that covers no samples yet says nothing about the signal, so those are passed
	// over.
	Json level = core_.wait_for([](const Json &e) {
		return e.str("ev") == "diag.mic_level" && e.num("samples") > 0;
	});
	ASSERT_TRUE(level.valid());
	EXPECT_EQ(-120.0, level.dbl("rms_db"));
	EXPECT_EQ(-120.0, level.dbl("peak_db"));
	EXPECT_TRUE(core_.command("diag.mic_stop").boolean("ok"));

	r = core_.command("diag.mic_start", R"("driver":"nosuch")");
	EXPECT_EQ("device_error", r.str("error"));
}

TEST_F(DiagAudioTest, AFullScaleSquareWaveReadsMinusOneTenth)
{
	/* The echo-loop source mixes this file into its silence. */
	TempDir dir;
	const std::string path = dir.file("square.wav");
	std::vector<int16_t> square(48000);
	// The sign flips every 24 samples, so a period is 48 samples: 1 kHz at 48 kHz, for one second.
	for (size_t i = 0; i < square.size(); i++)
		square[i] = (i / 24) % 2 ? 32767 : -32768;
	struct aufile *f = nullptr;
	struct aufile_prm prm = {48000, 1, AUFMT_S16LE};
	ASSERT_EQ(0, aufile_open(&f, &prm, path.c_str(), AUFILE_WRITE));
	// The length is in bytes: 48000 samples of 2 bytes are 96000.
	ASSERT_EQ(0, aufile_write(f, (const uint8_t *)square.data(),
				  square.size() * 2));
	// Dropping the last reference closes the file, which must be complete before the core reads
	// it.
	mem_deref(f);

	Json r = core_.command("diag.mic_start",
			       R"("driver":"echoloop","device":")" + path +
			       "\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	Json level = core_.wait_for([](const Json &e) {
		return e.str("ev") == "diag.mic_level" && e.num("samples") > 0;
	});
	ASSERT_TRUE(level.valid());
	// A square wave sits at its peak all the time, so its RMS level equals its peak level.
	EXPECT_EQ(-0.1, level.dbl("rms_db"));
	EXPECT_EQ(-0.1, level.dbl("peak_db"));
}

TEST_F(DiagAudioTest, AToneOfAnyLengthEndsWithDone)
{
	// Even a length of 0 must end in the "done" event.
	Json r = core_.command("diag.tone", R"("seconds":0)");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	Json done = core_.wait_event("diag.tone", 10s);
	ASSERT_TRUE(done.valid());
	EXPECT_TRUE(done.boolean("done"));
}

TEST_F(DiagAudioTest, TheRingNeedsAFileAndStopsQuietly)
{
	// Stopping with no ring playing is not an error.
	EXPECT_TRUE(core_.command("audio.ring", R"("stop":true)")
		    .boolean("ok"));
	EXPECT_EQ("invalid", core_.command("audio.ring").str("error"));
	EXPECT_EQ("device_error", core_.command("audio.ring",
		R"("file":"/nonexistent/ring.wav")").str("error"));
}

} // namespace
