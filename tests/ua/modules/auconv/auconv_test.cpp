// The "auconv" filter: sample-format conversion on both sides.
#include <gtest/gtest.h>

#include "../../src/log_capture.h"
#include "aufilt.h"
#include "module.h"
#include "svua.h"

#include <cerrno>
#include <vector>

namespace {

// Loads the module for each test and holds one encoder and one decoder state, which make() creates
// for the format under test.
class AuconvTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(0, exports_auconv.init());
		// Takes the first filter in the list; the name check below catches a different one at the
		// head.
		af_ = (const struct aufilt *)list_head(svua_aufiltl())->data;
		ASSERT_STREQ("auconv", af_->name);
	}
	void TearDown() override
	{
		// The states go before the module that made them is closed.
		mem_deref(enc_);
		mem_deref(dec_);
		exports_auconv.close();
	}

	// Both states get the same target format at 8 kHz mono. It overwrites enc_ and dec_, so a
	// second call needs them released first.
	void make(enum sample_fmt target)
	{
		struct aufilt_prm prm = {8000, 1, target};
		void *ctx = nullptr;
		ASSERT_EQ(0, af_->encupdh(&enc_, &ctx, af_, &prm, nullptr));
		ASSERT_EQ(0, af_->decupdh(&dec_, &ctx, af_, &prm, nullptr));
	}

	LogCapture log_;
	const struct aufilt *af_ = nullptr;
	struct aufilt_enc_st *enc_ = nullptr;
	struct aufilt_dec_st *dec_ = nullptr;
};

TEST_F(AuconvTest, FrameInTheTargetFormatPassesUntouched)
{
	make(SAMPFMT_S16LE);
	int16_t s[4] = {1, 2, 3, 4};
	struct auframe af;
	auframe_init(&af, SAMPFMT_S16LE, s, 4, 8000, 1);
	EXPECT_EQ(0, af_->ench(enc_, &af));
	// Compares pointers, not samples: the frame must still refer to the caller's own buffer.
	EXPECT_EQ(s, af.sampv);
	EXPECT_EQ(0, af_->dech(dec_, &af));
	EXPECT_EQ(s, af.sampv);
}

TEST_F(AuconvTest, ConvertsBetweenSixteenBitAndFloat)
{
	make(SAMPFMT_FLOAT);
	int16_t s[3] = {16384, -32768, 0};
	struct auframe af;
	auframe_init(&af, SAMPFMT_S16LE, s, 3, 8000, 1);
	ASSERT_EQ(0, af_->ench(enc_, &af));
	EXPECT_EQ(SAMPFMT_FLOAT, af.fmt);
	const float *f = (const float *)af.sampv;
	// 16-bit samples scale by 32768: 16384 becomes 0.5 and -32768 becomes -1.
	EXPECT_FLOAT_EQ(0.5f, f[0]);
	EXPECT_FLOAT_EQ(-1.0f, f[1]);

	// Released and cleared before make() runs again, so that TearDown cannot release an old
	// pointer twice if make() fails.
	mem_deref(enc_);
	mem_deref(dec_);
	enc_ = nullptr;
	dec_ = nullptr;
	make(SAMPFMT_S16LE);
	const float in[2] = {0.25f, -0.5f};
	auframe_init(&af, SAMPFMT_FLOAT, (void *)in, 2, 8000, 1);
	ASSERT_EQ(0, af_->dech(dec_, &af));
	EXPECT_EQ(SAMPFMT_S16LE, af.fmt);
	// The same scale backwards: 0.25 × 32768 = 8192.
	EXPECT_EQ(8192, ((const int16_t *)af.sampv)[0]);
	EXPECT_EQ(-16384, ((const int16_t *)af.sampv)[1]);
}

TEST_F(AuconvTest, UnsupportedFormats)
{
	// Here the target format is the unsupported one; further down it is the frame's own format.
	make(SAMPFMT_S24_3LE);
	int16_t s[2] = {};
	struct auframe af;
	auframe_init(&af, SAMPFMT_S16LE, s, 2, 8000, 1);
	EXPECT_EQ(ENOTSUP, af_->ench(enc_, &af));
	EXPECT_TRUE(log_.has("auconv: format not supported (S24_3LE)\n",
			     LEVEL_WARN));

	mem_deref(enc_);
	mem_deref(dec_);
	enc_ = nullptr;
	dec_ = nullptr;
	make(SAMPFMT_S16LE);
	// The two 16-bit zeros are four bytes, exactly one 32-bit sample.
	auframe_init(&af, SAMPFMT_S32LE, s, 1, 8000, 1);
	EXPECT_EQ(ENOTSUP, af_->ench(enc_, &af));

	struct aufilt_enc_st *st = nullptr;
	void *ctx = nullptr;
	EXPECT_EQ(EINVAL, af_->encupdh(&st, &ctx, af_, nullptr, nullptr));
}

} // namespace
