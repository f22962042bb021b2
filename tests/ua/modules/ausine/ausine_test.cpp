// The "ausine" module: a sine tone as the microphone.
#include <gtest/gtest.h>

#include "../../src/audio_util.h"
#include "../../src/log_capture.h"
#include "ausrc.h"
#include "module.h"
#include "svua.h"

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Tone {
	std::mutex lock;
	std::vector<int16_t> samples;
	std::vector<float> fsamples;
	size_t frames = 0;
	struct auframe meta = {};

	// Float frames and 16-bit frames are gathered apart; any format but float is read as 16-bit.
	// meta keeps just the latest frame's header. frames is raised last, under the same lock, so a
	// waiter that sees the count also finds the samples.
	static void read_h(struct auframe *af, void *arg)
	{
		Tone *t = (Tone *)arg;
		std::lock_guard<std::mutex> lk(t->lock);
		if (af->fmt == SAMPFMT_FLOAT) {
			const float *s = (const float *)af->sampv;
			t->fsamples.insert(t->fsamples.end(), s, s + af->sampc);
		}
		else {
			const int16_t *s = (const int16_t *)af->sampv;
			t->samples.insert(t->samples.end(), s, s + af->sampc);
		}
		t->meta = *af;
		++t->frames;
	}

	/* Waits (bounded) until n frames came. */
	bool wait(size_t n)
	{
		// 500 rounds of 10 ms: gives up after about five seconds.
		for (int i = 0; i < 500; i++) {
			{
				// The lock is dropped before the sleep; held through it, it would keep the
				// driver's thread out of read_h.
				std::lock_guard<std::mutex> lk(lock);
				if (frames >= n)
					return true;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return false;
	}
};

class AusineTest : public ::testing::Test {
protected:
	void SetUp() override { ASSERT_EQ(0, exports_ausine.init()); }
	void TearDown() override
	{
		mem_deref(st_);
		exports_ausine.close();
	}

	// prm is taken by value so that tests can pass braced literals; what the source may write into
	// it is lost.
	int start(const char *dev, struct ausrc_prm prm)
	{
		return ausrc_alloc(&st_, svua_ausrcl(), "ausine", &prm, dev,
				   Tone::read_h, nullptr, &tone_);
	}

	LogCapture log_;
	Tone tone_;
	void *st_ = nullptr;
};

TEST_F(AusineTest, MonoToneHasItsFrequencyAndAQuarterOfFullScale)
{
	ASSERT_EQ(0, start("1000", {8000, 1, 20, SAMPFMT_S16LE, 0}));
	ASSERT_TRUE(tone_.wait(10));
	// Released before the lock is taken: a release that waits for the driver's thread would hang
	// if that thread were itself waiting for the lock.
	st_ = mem_deref(st_);

	std::lock_guard<std::mutex> lk(tone_.lock);
	EXPECT_EQ(160u, tone_.meta.sampc);
	int16_t peak = 0;
	for (int16_t v : tone_.samples)
		peak = std::max<int16_t>(peak, (int16_t)std::abs(v));
	// A quarter of 32767 is 8191.75, cut to 8191. With 8 samples per period, a tone that starts at
	// zero has its third sample right on the crest, so the peak is met exactly.
	EXPECT_EQ(8191, peak);

	/* Continuous across packets: all of it is one tone. */
	const double a = tone_amplitude(tone_.samples.data(),
					tone_.samples.size(), 1000, 8000);
	EXPECT_NEAR(8191.0, a, 20.0);
	// 1200 Hz is 200 Hz away from the tone, four whole cycles in each 20 ms packet. Over whole
	// packets an unbroken 1000 Hz tone therefore adds next to nothing here, while jumps between
	// packets would.
	EXPECT_LT(tone_amplitude(tone_.samples.data(), tone_.samples.size(),
				 1200, 8000), 50.0);
}

TEST_F(AusineTest, ChannelModes)
{
	const struct {
		const char *dev;
		bool left, right;
	} cases[] = {
		{"1000,stereo_left", true, false},
		{"1000,stereo_right", false, true},
		{"1000,both", true, true},
		{"1000", true, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.dev);
		// No source is running at this point, as the previous round released its own, so the
		// collector can be reset without the lock.
		tone_.samples.clear();
		tone_.frames = 0;
		ASSERT_EQ(0, start(c.dev, {16000, 2, 20, SAMPFMT_S16LE, 0}));
		ASSERT_TRUE(tone_.wait(3));
		st_ = mem_deref(st_);

		std::lock_guard<std::mutex> lk(tone_.lock);
		std::vector<int16_t> l, r;
		// Stereo samples are interleaved: even positions are left, odd ones right.
		for (size_t i = 0; i + 1 < tone_.samples.size(); i += 2) {
			l.push_back(tone_.samples[i]);
			r.push_back(tone_.samples[i + 1]);
		}
		// Each channel is measured alone at 16000 Hz; a silent one has to come out near zero, not
		// just quieter.
		const double al = tone_amplitude(l.data(), l.size(), 1000, 16000);
		const double ar = tone_amplitude(r.data(), r.size(), 1000, 16000);
		EXPECT_NEAR(c.left ? 8191.0 : 0.0, al, 30.0);
		EXPECT_NEAR(c.right ? 8191.0 : 0.0, ar, 30.0);
	}
}

TEST_F(AusineTest, FloatSamples)
{
	ASSERT_EQ(0, start("", {8000, 1, 20, SAMPFMT_FLOAT, 0}));
	ASSERT_TRUE(tone_.wait(2));
	st_ = mem_deref(st_);

	std::lock_guard<std::mutex> lk(tone_.lock);
	float peak = 0;
	for (float v : tone_.fsamples)
		peak = std::max(peak, std::fabs(v));
	// Float full scale is 1.0, so the same quarter level is 0.25 here.
	EXPECT_NEAR(0.25, peak, 0.01);
	EXPECT_EQ(SAMPFMT_FLOAT, tone_.meta.fmt);
}

TEST_F(AusineTest, Refusals)
{
	const struct ausrc_prm s16 = {8000, 1, 20, SAMPFMT_S16LE, 0};
	EXPECT_EQ(ENOTSUP, start("5", s16));
	EXPECT_TRUE(log_.has("ausine: frequency must be between 10 and 20000"
			     " Hz\n", LEVEL_WARN));
	// Just above the upper limit of 20000; the 5 before it lies below the lower limit of 10.
	EXPECT_EQ(ENOTSUP, start("20001", s16));
	EXPECT_EQ(ENOTSUP, start("1000", {8000, 1, 20, SAMPFMT_S32LE, 0}));
	EXPECT_TRUE(log_.has("ausine: unsupported sample format (S32LE)\n",
			     LEVEL_WARN));
	EXPECT_EQ(EINVAL, start(nullptr, s16));

	// start() always passes a read handler, so the call without one goes to the driver directly.
	const struct ausrc *as = ausrc_find(svua_ausrcl(), "ausine");
	struct ausrc_prm prm = s16;
	EXPECT_EQ(EINVAL, as->alloch(&st_, as, &prm, "440", nullptr, nullptr,
				     nullptr));
	// None of the refused calls may have left an instance behind.
	EXPECT_EQ(nullptr, st_);
}

} // namespace
