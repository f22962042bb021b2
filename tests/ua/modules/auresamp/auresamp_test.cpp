// The "auresamp" filter: rate, channel and format conversion.
#include <gtest/gtest.h>

#include "../../src/audio_util.h"
#include "../../src/log_capture.h"
#include "aufilt.h"
#include "module.h"
#include "svua.h"

#include <cerrno>
#include <vector>

namespace {

class AuresampTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(0, exports_auresamp.init());
		// Takes the first filter of the list; the name check makes sure that it is the one this
		// module registered.
		af_ = (const struct aufilt *)list_head(svua_aufiltl())->data;
		ASSERT_STREQ("auresamp", af_->name);
	}
	void TearDown() override
	{
		mem_deref(enc_);
		exports_auresamp.close();
	}

	// prm is what the encoder has to deliver; the input format comes with each frame. An encoder
	// from an earlier call is released first.
	void make(uint32_t srate, uint8_t ch, enum sample_fmt fmt)
	{
		enc_ = (struct aufilt_enc_st *)mem_deref(enc_);
		struct aufilt_prm prm = {srate, ch, fmt};
		void *ctx = nullptr;
		ASSERT_EQ(0, af_->encupdh(&enc_, &ctx, af_, &prm, nullptr));
	}

	LogCapture log_;
	const struct aufilt *af_ = nullptr;
	struct aufilt_enc_st *enc_ = nullptr;
};

TEST_F(AuresampTest, UpsamplesKeepingTheTone)
{
	make(48000, 1, SAMPFMT_S16LE);
	std::vector<int16_t> out;
	for (int f = 0; f < 10; f++) {
		// 160 samples at 8000 Hz hold 20 whole periods of 1000 Hz, so packets generated separately
		// join without a jump in phase.
		auto s = sine(1000, 8000, 160, 8000);
		struct auframe af;
		auframe_init(&af, SAMPFMT_S16LE, s.data(), s.size(), 8000, 1);
		ASSERT_EQ(0, af_->ench(enc_, &af));
		// Six times the rate gives six times the samples: 160 * 6 = 960.
		ASSERT_EQ(960u, af.sampc);
		EXPECT_EQ(48000u, af.srate);
		// After the call the frame points at the converted samples, no longer at s. They are
		// copied out before the next packet is converted.
		const int16_t *p = (const int16_t *)af.sampv;
		out.insert(out.end(), p, p + af.sampc);
	}
	EXPECT_TRUE(log_.has("auresamp: resample encoder 8000/1 (S16LE) -->"
			     " 48000/1 (S16LE)\n", LEVEL_DEBUG));
	/* After the filter settled, the tone is there at its level. */
	EXPECT_NEAR(8000.0, tone_amplitude(out.data() + 960, out.size() - 960,
					   1000, 48000), 800.0);
}

TEST_F(AuresampTest, MonoToStereoAndToFloat)
{
	make(16000, 2, SAMPFMT_FLOAT);
	// 16384 is half of the 16-bit full scale of 32768, hence 0.5 as a float.
	std::vector<int16_t> s(160, 16384);
	struct auframe af;
	auframe_init(&af, SAMPFMT_S16LE, s.data(), s.size(), 16000, 1);
	ASSERT_EQ(0, af_->ench(enc_, &af));
	// sampc counts the samples of all channels: 160 mono samples become 160 pairs.
	EXPECT_EQ(320u, af.sampc);
	EXPECT_EQ(2, af.ch);
	EXPECT_EQ(SAMPFMT_FLOAT, af.fmt);
	EXPECT_FLOAT_EQ(0.5f, ((const float *)af.sampv)[100]);
}

// The frame is float although S16LE was asked for: with rate and channels equal the filter does
// not convert the format either, and the frame keeps its own buffer.
TEST_F(AuresampTest, EqualRateAndChannelsLeaveTheFrame)
{
	make(8000, 1, SAMPFMT_S16LE);
	float s[160] = {};
	struct auframe af;
	auframe_init(&af, SAMPFMT_FLOAT, s, 160, 8000, 1);
	ASSERT_EQ(0, af_->ench(enc_, &af));
	EXPECT_EQ(SAMPFMT_FLOAT, af.fmt);
	EXPECT_EQ(s, af.sampv);
}

TEST_F(AuresampTest, Refusals)
{
	make(48000, 1, SAMPFMT_S16LE);
	std::vector<int16_t> s(441);
	struct auframe af;
	// 48000 / 44100 is not a whole number, and the resampler's setup takes only whole ratios.
	auframe_init(&af, SAMPFMT_S16LE, s.data(), s.size(), 44100, 1);
	EXPECT_NE(0, af_->ench(enc_, &af));
	EXPECT_TRUE(log_.has_prefix("resample: auresamp_setup error"));

	auframe_init(&af, SAMPFMT_S16LE, s.data(), s.size(), 0, 1);
	EXPECT_EQ(EINVAL, af_->ench(enc_, &af));

	// A target rate of zero is refused when the encoder is made. A separate st keeps the working
	// encoder in enc_ out of this call.
	struct aufilt_prm prm = {0, 1, SAMPFMT_S16LE};
	struct aufilt_enc_st *st = nullptr;
	void *ctx = nullptr;
	EXPECT_EQ(EINVAL, af_->encupdh(&st, &ctx, af_, &prm, nullptr));
}

} // namespace
