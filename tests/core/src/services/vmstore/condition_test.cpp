// Greeting conditioning: trimming to the voiced part with its margins,
// the 8 kHz output length, the normalised peak and the gain cap.
#include <gtest/gtest.h>

#include "compat.h"
#include "services/vmstore/condition.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

namespace {

/* ms of silence, then ms of a 440 Hz tone of amplitude amp, then ms of
 * silence, at rate. */
std::vector<int16_t> voice(uint32_t rate, uint32_t lead_ms, uint32_t tone_ms,
			   uint32_t tail_ms, double amp)
{
	std::vector<int16_t> x((size_t)rate * (lead_ms + tone_ms + tail_ms) / 1000);
	const size_t from = (size_t)rate * lead_ms / 1000;
	const size_t to = from + (size_t)rate * tone_ms / 1000;
	for (size_t i = from; i < to; i++)
		x[i] = (int16_t)(amp * std::sin(2 * M_PI * 440 * (double)i / rate));
	return x;
}

struct Draft {
	int err = 0;
	std::vector<int16_t> y;
};

Draft condition(const std::vector<int16_t> &x, uint32_t rate)
{
	Draft d;
	int16_t *out = nullptr;
	size_t n = 0;
	d.err = greeting_condition(x.data(), x.size(), rate, &out, &n);
	if (!d.err)
		d.y.assign(out, out + n);
	mem_deref(out);
	return d;
}

int peak(const std::vector<int16_t> &y)
{
	int p = 0;
	for (int16_t s : y)
		p = std::max(p, std::abs((int)s));
	return p;
}

TEST(GreetingCondition, TrimsToTheVoiceWithMarginsAndNormalises)
{
	for (uint32_t rate : {8000u, 16000u, 44100u, 48000u}) {
		const Draft d = condition(voice(rate, 1000, 3000, 1000, 3000), rate);
		ASSERT_EQ(0, d.err) << rate;
		/* 3 s of tone plus at most 150 ms on each side, at 8 kHz. */
		EXPECT_GE(d.y.size(), 3000u * 8) << rate;
		EXPECT_LE(d.y.size(), 3340u * 8) << rate;
		EXPECT_NEAR(0.708 * 32768, peak(d.y), 2) << rate;
	}
}

TEST(GreetingCondition, ABandAboveTheTelephoneBandIsRemoved)
{
	const uint32_t rate = 48000;
	std::vector<int16_t> x = voice(rate, 0, 2000, 0, 8000);
	for (size_t i = 0; i < x.size(); i++)
		x[i] = (int16_t)(x[i] + 8000 * std::sin(2 * M_PI * 12000 * i / rate));
	const Draft d = condition(x, rate);
	ASSERT_EQ(0, d.err);
	/* The 12 kHz part is gone: the peak is the 440 Hz tone's, so the
	 * middle of the output is a clean sine of the normalised peak. */
	double sq = 0;
	for (size_t i = 2000; i < 14000; i++)
		sq += (double)d.y[i] * d.y[i];
	EXPECT_NEAR(0.708 * 32768 / std::sqrt(2.0), std::sqrt(sq / 12000), 300);
}

TEST(GreetingCondition, GainIsCappedForAQuietVoice)
{
	/* Amplitude 400: normalising would need about 58 times. */
	const Draft d = condition(voice(8000, 0, 2000, 0, 400), 8000);
	ASSERT_EQ(0, d.err);
	EXPECT_NEAR(400 * 15.85, peak(d.y), 80);
}

TEST(GreetingCondition, SilenceAndShortVoiceAreRefused)
{
	EXPECT_EQ(ENODATA, condition(std::vector<int16_t>(48000 * 3), 48000).err);
	EXPECT_EQ(ENODATA, condition(voice(8000, 500, 150, 500, 8000), 8000).err);
	EXPECT_EQ(ENODATA, condition(std::vector<int16_t>(100, 9000), 8000).err);
	/* -46 dBFS is below the voiced level. */
	EXPECT_EQ(ENODATA, condition(voice(8000, 0, 2000, 0, 230), 8000).err);
	EXPECT_EQ(EINVAL, condition({}, 8000).err);
	EXPECT_EQ(EINVAL, condition(std::vector<int16_t>(10, 1), 0).err);
}

TEST(GreetingCondition, OutputStopsAt120Seconds)
{
	const Draft d = condition(voice(8000, 0, 121000, 0, 8000), 8000);
	ASSERT_EQ(0, d.err);
	EXPECT_EQ(960000u, d.y.size());
}

} // namespace
