// Loss concealment: pitch repetition, the fade, silence, and the
// cross-fade back into the real audio.
#include <gtest/gtest.h>

#include "auconceal.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

/* A voiced-like periodic signal: a few harmonics of a fundamental whose
 * period is a whole number of samples. */
int16_t voiced(size_t i, size_t period)
{
	const double ph = 2.0 * M_PI * (double)(i % period) / (double)period;
	return (int16_t)(6000 * std::sin(ph) + 3000 * std::sin(2 * ph + 1) +
			 1500 * std::sin(3 * ph + 2));
}

class AuconcealTest : public ::testing::Test {
protected:
	void TearDown() override { mem_deref(ac_); }

	void make(uint32_t srate, uint8_t ch)
	{
		srate_ = srate;
		ch_ = ch;
		ASSERT_EQ(0, auconceal_alloc(&ac_, srate, ch));
	}

	size_t ms(size_t n) const { return srate_ * n / 1000; }

	/* Sample i of channel c of the reference signal. */
	int16_t truth(size_t i, uint8_t c) const
	{
		const int16_t v = voiced(i, period_);
		return c == 0 ? v : (int16_t)(-v / 2);
	}

	std::vector<int16_t> frame(size_t from, size_t n) const
	{
		std::vector<int16_t> f(n * ch_);
		for (size_t i = 0; i < n; i++)
			for (uint8_t c = 0; c < ch_; c++)
				f[i * ch_ + c] = truth(from + i, c);
		return f;
	}

	/* Feeds good 20 ms frames of the signal from 0 to the given time. */
	size_t feed(size_t upto_ms)
	{
		size_t t = 0;
		for (; t < ms(upto_ms); t += ms(20)) {
			auto f = frame(t, ms(20));
			auconceal_good(ac_, f.data(), f.size());
		}
		return t;
	}

	std::vector<int16_t> conceal(size_t n)
	{
		std::vector<int16_t> f(n * ch_, 0x5555);
		auconceal_fill(ac_, f.data(), f.size());
		return f;
	}

	double gain(size_t pos) const
	{
		if (pos < ms(10))
			return 1.0;
		if (pos < ms(60))
			return 1.0 - (double)(pos - ms(10)) / (double)(ms(60) - ms(10));
		return 0.0;
	}

	uint32_t srate_ = 0;
	uint8_t ch_ = 1;
	size_t period_ = 50;
	struct auconceal *ac_ = nullptr;
};

TEST_F(AuconcealTest, TwentyMsLossRepeatsThePitchAndFades)
{
	const struct {
		uint32_t srate;
		uint8_t ch;
		size_t period;
	} cases[] = {
		{8000, 1, 50},   /* 160 Hz */
		{8000, 1, 73},   /* 109.6 Hz: no multiple of the other */
		{48000, 1, 270}, /* 178 Hz, found on the decimated signal */
		{16000, 2, 88},  /* stereo: each channel repeats its own */
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.srate);
		mem_deref(ac_);
		period_ = c.period;
		make(c.srate, c.ch);
		const size_t t = feed(1000);

		/* The repeated periods continue the periodic signal (up to
		 * the truncations of the loop-point smoothing and the gain);
		 * the gain is 1 for 10 ms and then falls linearly. */
		auto lost = conceal(ms(20));
		for (size_t i = 0; i < ms(20); i++)
			for (uint8_t ch = 0; ch < c.ch; ch++)
				ASSERT_NEAR(gain(i) * truth(t + i, ch),
					    lost[i * c.ch + ch], 2.0)
					<< "sample " << i;
		EXPECT_EQ(ms(20), auconceal_frames(ac_));

		/* The next good frame fades in over 4.8 ms. */
		auto good = frame(t + ms(20), ms(20));
		const auto orig = good;
		auconceal_good(ac_, good.data(), good.size());
		const size_t u = srate_ * 48 / 10000;
		for (size_t e = 0; e < ms(20); e++) {
			for (uint8_t ch = 0; ch < c.ch; ch++) {
				const double g = orig[e * c.ch + ch];
				double want = g;
				if (e < u) {
					const double f = (double)(e + 1) / (double)(u + 1);
					const double conc = gain(ms(20) + e) *
						truth(t + ms(20) + e, ch);
					want = g * f + (1 - f) * conc;
				}
				ASSERT_NEAR(want, good[e * c.ch + ch], 2.0) << e;
			}
		}
	}
}

TEST_F(AuconcealTest, LossAfterStartIsSilentAndFadesInFromZero)
{
	make(8000, 1);
	const size_t t = feed(40); /* 40 ms of history: too short */

	auto lost = conceal(ms(20));
	for (int16_t v : lost)
		ASSERT_EQ(0, v);

	auto good = frame(t + ms(20), ms(20));
	const auto orig = good;
	auconceal_good(ac_, good.data(), good.size());
	const size_t u = srate_ * 48 / 10000;
	for (size_t e = 0; e < u; e++) {
		const double f = (double)(e + 1) / (double)(u + 1);
		ASSERT_EQ((int16_t)(orig[e] * f), good[e]) << e;
	}
	EXPECT_EQ(orig[u], good[u]);
}

TEST_F(AuconcealTest, LongLossFadesOutBySixtyMsThenSilence)
{
	make(8000, 1);
	const size_t t = feed(1000);

	std::vector<int16_t> all;
	for (int i = 0; i < 5; i++) {
		auto f = conceal(ms(20));
		all.insert(all.end(), f.begin(), f.end());
	}
	for (size_t i = 0; i < ms(60); i++)
		ASSERT_NEAR(gain(i) * truth(t + i, 0), all[i], 1.0) << i;
	for (size_t i = ms(60); i < all.size(); i++)
		ASSERT_EQ(0, all[i]) << i;
}

TEST_F(AuconcealTest, FadeInLengthGrowsWithTheLoss)
{
	const struct {
		size_t loss_ms;
		size_t fade_tenths_ms;
	} cases[] = {
		{20, 48}, {80, 72}, {140, 96}, {150, 100}, {400, 100},
	};
	for (const auto &c : cases) {
		mem_deref(ac_);
		make(8000, 1);
		feed(1000);
		for (size_t l = 0; l < c.loss_ms; l += 20)
			conceal(ms(20));

		/* A constant good frame shows the fade's length: the samples
		 * reach the full value right after it. */
		std::vector<int16_t> good(ms(20), 10000);
		auconceal_good(ac_, good.data(), good.size());
		const size_t u = srate_ * c.fade_tenths_ms / 10000;
		EXPECT_NE(10000, good[u - 1]) << c.loss_ms;
		EXPECT_EQ(10000, good[u]) << c.loss_ms;
	}
}

TEST_F(AuconcealTest, RestartFadesInFromSilence)
{
	make(8000, 1);
	feed(1000);
	auconceal_restart(ac_);

	std::vector<int16_t> good(ms(20), 10000);
	auconceal_good(ac_, good.data(), good.size());
	const size_t u = srate_ * 64 / 10000; /* 6.4 ms */
	for (size_t e = 0; e < u; e++)
		ASSERT_EQ((int16_t)(10000.0 * (e + 1) / (u + 1)), good[e]);
	EXPECT_EQ(10000, good[u]);
	EXPECT_EQ(0u, auconceal_frames(ac_));
}

TEST_F(AuconcealTest, LongGoodFrameReplacesTheHistory)
{
	make(8000, 1);
	/* A lone 80 ms frame is enough history for a repetition. */
	auto f = frame(0, ms(80));
	auconceal_good(ac_, f.data(), f.size());
	auto lost = conceal(ms(10));
	for (size_t i = 0; i < ms(10); i++)
		ASSERT_NEAR(truth(ms(80) + i, 0), lost[i], 1.0) << i;
}

TEST_F(AuconcealTest, RefusedArguments)
{
	struct auconceal *ac;
	EXPECT_EQ(EINVAL, auconceal_alloc(&ac, 0, 1));
	EXPECT_EQ(EINVAL, auconceal_alloc(&ac, 8000, 0));
	EXPECT_EQ(EINVAL, auconceal_alloc(nullptr, 8000, 1));
	auconceal_fill(nullptr, nullptr, 0);
	auconceal_good(nullptr, nullptr, 0);
	EXPECT_EQ(0u, auconceal_frames(nullptr));
}

} // namespace
