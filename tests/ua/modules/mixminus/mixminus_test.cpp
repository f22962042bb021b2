// The "mixminus" filter: in a local conference of two calls each outgoing
// stream carries its microphone and the other call's received audio, never
// its own; sums clip at +-32767; a call that joins or leaves is mixed from
// the next frame on; a partner whose audio is late is heard the frame
// after, and one whose audio piled up is heard at most a frame late.
#include <gtest/gtest.h>

#include "../../src/audio_pair.h"
#include "../../src/audio_util.h"
#include "../../src/log_capture.h"
#include "../../src/re_loop.h"
#include "aucodec.h"
#include "aufilt.h"
#include "module.h"
#include "svua.h"

#include <cstring>

namespace {

constexpr uint32_t RATE = 8000;
constexpr size_t N = 160;   /* 20 ms */

class MixminusTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop_.ok());
		ASSERT_EQ(0, exports_g711.init());
		ASSERT_EQ(0, exports_mixminus.init());
		for (struct le *le = list_head(svua_aufiltl()); le; le = le->next)
			if (!strcmp(((struct aufilt *)le->data)->name, "mixminus"))
				af_ = (struct aufilt *)le->data;
		ASSERT_NE(nullptr, af_);

		cfg_ = audio_test_config("ausine", "500", "aufile", "x.wav");
		ASSERT_EQ(0, AudioEnd::make(a_, "a", &cfg_, svua_aucodecl(), true));
		ASSERT_EQ(0, AudioEnd::make(b_, "b", &cfg_, svua_aucodecl(), true));
		for (AudioEnd *e : {a_.get(), b_.get()}) {
			Side s;
			s.au = e->au;
			struct aufilt_prm prm = {RATE, 1, SAMPFMT_S16LE};
			ASSERT_EQ(0, af_->encupdh(&s.enc, &s.ctx, af_, &prm, e->au));
			ASSERT_EQ(0, af_->decupdh(&s.dec, &s.ctx, af_, &prm, e->au));
			ASSERT_EQ(0, audio_set_conference(e->au, true));
			sides_.push_back(s);
		}
	}
	void TearDown() override
	{
		for (Side &s : sides_) {
			mem_deref(s.enc);
			mem_deref(s.dec);
		}
		a_.reset();
		b_.reset();
		exports_mixminus.close();
		exports_g711.close();
	}

	struct Side {
		struct audio *au;
		struct aufilt_enc_st *enc = nullptr;
		struct aufilt_dec_st *dec = nullptr;
		void *ctx = nullptr;
	};

	/* What call i received and decoded. */
	void received(size_t i, std::vector<int16_t> s)
	{
		struct auframe f;
		auframe_init(&f, SAMPFMT_S16LE, s.data(), s.size(), RATE, 1);
		ASSERT_EQ(0, af_->dech(sides_[i].dec, &f));
	}

	/* Call i's microphone frame as it goes out. */
	std::vector<int16_t> sent(size_t i, std::vector<int16_t> s)
	{
		struct auframe f;
		auframe_init(&f, SAMPFMT_S16LE, s.data(), s.size(), RATE, 1);
		EXPECT_EQ(0, af_->ench(sides_[i].enc, &f));
		return s;
	}

	LogCapture log_;
	ReLoop loop_;
	struct aufilt *af_ = nullptr;
	struct config cfg_;
	std::unique_ptr<AudioEnd> a_, b_;
	std::vector<Side> sides_;
};

/* Frame k of a continuous tone. */
std::vector<int16_t> tone(double f, size_t k)
{
	const auto s = sine(f, RATE, N * (k + 1), 4000);
	return std::vector<int16_t>(s.end() - N, s.end());
}

std::vector<int16_t> constant(int16_t v)
{
	return std::vector<int16_t>(N, v);
}

TEST_F(MixminusTest, EachSideHearsTheOtherNeverItself)
{
	/* Microphones 500 Hz (a) and 300 Hz (b); a received 1000 Hz from
	 * its party, b 700 Hz. */
	std::vector<int16_t> out_a, out_b;
	for (size_t k = 0; k < 30; k++) {
		received(0, tone(1000, k));
		received(1, tone(700, k));
		const auto fa = sent(0, tone(500, k));
		const auto fb = sent(1, tone(300, k));
		if (k == 0) {
			/* The first frame after joining: no partner yet. */
			EXPECT_EQ(tone(500, 0), fa);
			EXPECT_EQ(tone(300, 0), fb);
		}
		if (k >= 10) {
			out_a.insert(out_a.end(), fa.begin(), fa.end());
			out_b.insert(out_b.end(), fb.begin(), fb.end());
		}
	}
	const size_t n = out_a.size();
	EXPECT_NEAR(4000, tone_amplitude(out_a.data(), n, 500, RATE), 100);
	EXPECT_NEAR(4000, tone_amplitude(out_a.data(), n, 700, RATE), 100);
	EXPECT_LT(tone_amplitude(out_a.data(), n, 1000, RATE), 40);
	EXPECT_NEAR(4000, tone_amplitude(out_b.data(), n, 300, RATE), 100);
	EXPECT_NEAR(4000, tone_amplitude(out_b.data(), n, 1000, RATE), 100);
	EXPECT_LT(tone_amplitude(out_b.data(), n, 700, RATE), 40);
}

TEST_F(MixminusTest, SumsClipSymmetrically)
{
	const struct {
		int16_t mic, other, sum;
	} cases[] = {
		{30000, 10000, 32767},
		{-30000, -10000, -32767},
		{-32768, -1, -32767},
		{1000, -3000, -2000},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.mic);
		std::vector<int16_t> last;
		for (int k = 0; k < 6; k++) {
			received(1, constant(c.other));
			last = sent(0, constant(c.mic));
		}
		EXPECT_EQ(constant(c.sum), last);
	}
}

TEST_F(MixminusTest, LeavingAndJoining)
{
	/* Each step: b receives a frame, a sends one. */
	const auto step = [&](int16_t other) {
		received(1, constant(other));
		return sent(0, constant(1));
	};
	for (int k = 0; k < 4; k++)
		(void)step(100);
	EXPECT_EQ(constant(101), step(100));

	/* b leaves: a goes out alone. */
	ASSERT_EQ(0, audio_set_conference(b_->au, false));
	EXPECT_EQ(constant(1), step(100));

	/* b comes back: the first frame has nothing of it, and nothing of
	 * what it received while away comes later. */
	ASSERT_EQ(0, audio_set_conference(b_->au, true));
	EXPECT_EQ(constant(1), step(100));
	for (int k = 0; k < 3; k++)
		(void)step(200);
	EXPECT_EQ(constant(201), step(200));

	/* A call outside the conference hears nobody. */
	ASSERT_EQ(0, audio_set_conference(a_->au, false));
	EXPECT_EQ(constant(1), step(200));
}

/* The sending side never waits for a partner: a frame of b that is not
 * there yet when a sends is mixed into a's next frame, not lost; audio of
 * b that piled up while a's sending stalled is given up down to one frame
 * beyond the one mixed, oldest first. */
TEST_F(MixminusTest, LateOrPiledUpPartnerAudio)
{
	for (int k = 0; k < 3; k++) {
		received(1, constant(100));
		(void)sent(0, constant(1));
	}

	EXPECT_EQ(constant(1), sent(0, constant(1))) << "b is late";
	received(1, constant(300));
	received(1, constant(400));
	EXPECT_EQ(constant(301), sent(0, constant(1)));
	EXPECT_EQ(constant(401), sent(0, constant(1)));

	for (int16_t v : {500, 600, 700, 800})
		received(1, constant(v));
	EXPECT_EQ(constant(701), sent(0, constant(1)));
	EXPECT_EQ(constant(801), sent(0, constant(1)));
	EXPECT_EQ(constant(1), sent(0, constant(1))) << "nothing left";
}

TEST_F(MixminusTest, OneSendingSidePerCall)
{
	/* The second sending side of one call is the first one. */
	struct aufilt_enc_st *again = sides_[0].enc;
	struct aufilt_prm prm = {RATE, 1, SAMPFMT_S16LE};
	ASSERT_EQ(0, af_->encupdh(&again, &sides_[0].ctx, af_, &prm, a_->au));
	EXPECT_EQ(sides_[0].enc, again);
	EXPECT_EQ(EINVAL, af_->encupdh(nullptr, nullptr, af_, &prm, a_->au));
}

} // namespace
