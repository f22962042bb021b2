// The "audiounit" driver over the test sound system: the default devices,
// the source's conversion from the device's rate with its two-block
// buffer, and no callback after release.
#include <gtest/gtest.h>

#include "../../../../ua/modules/audiounit/audiounit.h"
#include "../../src/audio_util.h"
#include "../../src/log_capture.h"
#include "../coreaudio/cab_fake.h"
#include "module.h"
#include "svua.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace {

// Records what the driver's callbacks deliver. They may run on another thread, so the lock guards
// both vectors, while the atomic counter can be polled without it.
struct Collected {
	std::mutex lock;
	std::vector<int16_t> samples;
	std::vector<struct auframe> meta;
	std::atomic<int> calls{0};

	static void read_h(struct auframe *af, void *arg)
	{
		Collected *c = (Collected *)arg;
		const int16_t *s = (const int16_t *)af->sampv;
		std::lock_guard<std::mutex> lk(c->lock);
		c->samples.insert(c->samples.end(), s, s + af->sampc);
		// Copies the frame's fields, not its samples; the tests read counts, rates and timestamps
		// from it.
		c->meta.push_back(*af);
		++c->calls;
	}

	static void write_h(struct auframe *af, void *arg)
	{
		Collected *c = (Collected *)arg;
		int16_t *s = (int16_t *)af->sampv;
		// A constant that the player test can recognise in the device's output bytes.
		for (size_t i = 0; i < af->sampc; i++)
			s[i] = 7;
		std::lock_guard<std::mutex> lk(c->lock);
		c->meta.push_back(*af);
		++c->calls;
	}
};

class AudiounitTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(0, exports_audiounit.init());
		ap_ = auplay_find(svua_auplayl(), "audiounit");
		as_ = ausrc_find(svua_ausrcl(), "audiounit");
		ASSERT_NE(nullptr, ap_);
		ASSERT_NE(nullptr, as_);
	}
	void TearDown() override
	{
		// The player or source is released while its module is still loaded.
		mem_deref(st_);
		exports_audiounit.close();
	}

	LogCapture log_;
	CabFake fake_;
	const struct auplay *ap_ = nullptr;
	const struct ausrc *as_ = nullptr;
	// Holds either a player or a source, whichever the test allocated.
	void *st_ = nullptr;
	Collected col_;
};

TEST_F(AudiounitTest, PlayerOnTheDefaultDeviceInTheSystemsBlocks)
{
	EXPECT_TRUE(log_.has("audiounit: using component 'fake'\n",
			     LEVEL_DEBUG));
	struct auplay_prm prm = {16000, 1, 20, SAMPFMT_S16LE};
	ASSERT_EQ(0, ap_->alloch(&st_, ap_, &prm, "Headset", Collected::write_h,
				 &col_));
	const CabFake::Opened o = fake_.opened().back();
	// The requested name "Headset" has no effect: the device is opened with an empty uid.
	EXPECT_EQ("", o.uid);
	// The player opens its stream at the requested rate although the hardware runs at 48000; the
	// source test below expects the device's rate instead.
	EXPECT_EQ(16000, o.desc.srate);
	EXPECT_TRUE(log_.has("audiounit: player hardware sample rate is now at "
			     "48000.000000 Hz\n", LEVEL_DEBUG));

	std::vector<uint8_t> out;
	// 1024 bytes are 512 mono 16-bit frames, so each of the three runs should ask for one block of
	// 512, not the 320 that 20 ms would give.
	fake_.run(CAB_OUTPUT, 1024, 3, {}, &out);
	ASSERT_EQ(3u, col_.meta.size());
	for (size_t i = 0; i < 3; i++) {
		EXPECT_EQ(512u, col_.meta[i].sampc);
		// 512 frames at 16000 Hz last 32 ms, so the timestamps, in microseconds, are 0, 32000 and
		// 64000.
		EXPECT_EQ(i * 32000, col_.meta[i].timestamp);
	}
	EXPECT_EQ(7, (int16_t)(out[0] | out[1] << 8));
}

TEST_F(AudiounitTest, SourceConvertsTheDeviceRate)
{
	// One case converts up, one converts down by three, and one needs no conversion.
	const struct {
		double hw;
		uint32_t rate;
	} cases[] = {
		{44100, 48000},
		{48000, 16000},
		{48000, 48000},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.hw);
		// Set before the source is allocated, since the driver opens its stream at this rate.
		fake_.rate[CAB_INPUT] = c.hw;
		Collected col;
		struct ausrc_prm prm = {c.rate, 1, 20, SAMPFMT_S16LE, 0};
		ASSERT_EQ(0, as_->alloch(&st_, as_, &prm, nullptr,
					 Collected::read_h, nullptr, &col));
		EXPECT_EQ(c.hw, fake_.opened().back().desc.srate);

		/* One second of 1 kHz at the device's rate, in blocks of
		 * 512 frames. */
		const auto tone = sine(1000, (uint32_t)c.hw, (size_t)c.hw, 10000);
		std::vector<uint8_t> in((const uint8_t *)tone.data(),
					(const uint8_t *)(tone.data() + tone.size()));
		// Whole blocks only: 44100 / 512 gives 86, and the last 68 frames are not sent.
		const size_t blocks = tone.size() / 512;
		fake_.run(CAB_INPUT, 1024, blocks, in);
		// Releasing first ends the callbacks before the results are read. mem_deref returns null,
		// so TearDown does not release the source again.
		st_ = mem_deref(st_);

		std::lock_guard<std::mutex> lk(col.lock);
		for (const auto &m : col.meta) {
			ASSERT_EQ(512u, m.sampc);
			ASSERT_EQ(c.rate, m.srate);
		}
		/* Every block of the device's length at the new rate. */
		const double want = blocks * 512 * c.rate / c.hw / 512;
		EXPECT_NEAR(want, (double)col.meta.size(), 1.0);
		// Half a second taken from the end, which leaves out the resampler's start.
		const size_t n = c.rate / 2;
		ASSERT_GE(col.samples.size(), n);
		const int16_t *s = col.samples.data() + col.samples.size() - n;
		EXPECT_NEAR(10000, tone_amplitude(s, n, 1000, c.rate), 150);
		// The window holds whole cycles of both 1000 and 1500 Hz, so a clean tone leaves almost
		// nothing at 1500.
		EXPECT_LT(tone_amplitude(s, n, 1500, c.rate), 100);
	}
	EXPECT_TRUE(log_.has("audiounit: record: enable resampler 44100.0 -> "
			     "48000 Hz\n", LEVEL_INFO));
}

TEST_F(AudiounitTest, ConversionBuffer)
{
	struct audiounit_conv_buf *buf = nullptr;
	ASSERT_EQ(0, audiounit_conv_buf_alloc(&buf, 2));
	void *p = nullptr;
	ASSERT_EQ(0, init_data_write(buf, &p, 3000));
	for (int i = 0; i < 3000; i++)
		((int16_t *)p)[i] = (int16_t)i;
	// 3000 + 1097 = 4097, one frame over the capacity of 4096. The refused write must leave the
	// count at 3000.
	EXPECT_EQ(AUDIOUNIT_TOO_MANY_FRAMES, init_data_write(buf, &p, 1097));
	EXPECT_EQ(3000u, audiounit_get_nb_frames(buf));

	// Asking for more than is stored is refused outright, not answered with a shorter read.
	EXPECT_EQ(AUDIOUNIT_TOO_MANY_FRAMES, init_data_read(buf, &p, 3001));
	ASSERT_EQ(0, init_data_read(buf, &p, 1000));
	EXPECT_EQ(999, ((int16_t *)p)[999]);
	EXPECT_EQ(2000u, audiounit_get_nb_frames(buf));
	/* The rest moved to the other block, which is now current. */
	ASSERT_EQ(0, init_data_read(buf, &p, 2000));
	// The first read took samples 0 to 999, so the remainder starts at 1000.
	EXPECT_EQ(1000, ((int16_t *)p)[0]);
	EXPECT_EQ(2999, ((int16_t *)p)[1999]);
	EXPECT_EQ(0u, audiounit_get_nb_frames(buf));
	// Once everything has been read, the full capacity can be written again.
	ASSERT_EQ(0, init_data_write(buf, &p, 4096));
	mem_deref(buf);
}

TEST_F(AudiounitTest, Refusals)
{
	struct auplay_prm prm = {48000, 1, 20, SAMPFMT_RAW};
	EXPECT_EQ(ENOTSUP, ap_->alloch(&st_, ap_, &prm, nullptr,
				       Collected::write_h, &col_));
	struct ausrc_prm sprm = {48000, 1, 20, SAMPFMT_RAW, 0};
	EXPECT_EQ(ENOTSUP, as_->alloch(&st_, as_, &sprm, nullptr,
				       Collected::read_h, nullptr, &col_));
	// An unsupported format is refused before any device is opened.
	EXPECT_TRUE(fake_.opened().empty());

	// The caller gets ENODEV whatever the device's error was; the log keeps the original number,
	// 111 on Linux.
	fake_.open_err = ECONNREFUSED;
	prm.fmt = SAMPFMT_S16LE;
	EXPECT_EQ(ENODEV, ap_->alloch(&st_, ap_, &prm, nullptr,
				      Collected::write_h, &col_));
	EXPECT_TRUE(log_.has("audiounit: player failed: 111 (...o)\n",
			     LEVEL_WARN));
}

TEST_F(AudiounitTest, NoCallbackAfterReleaseRace)
{
	for (int round = 0; round < 50; round++) {
		auto *c = new Collected;
		struct ausrc_prm prm = {48000, 1, 20, SAMPFMT_S16LE, 0};
		// Checked before the thread starts, because returning from the test with a joinable thread
		// would end the process.
		ASSERT_EQ(0, as_->alloch(&st_, as_, &prm, nullptr,
					 Collected::read_h, nullptr, c));
		std::atomic<bool> go{true};
		std::thread pump([&] {
			while (go)
				fake_.run(CAB_INPUT, 960, 1);
		});
		// Waits for 0 to 4 callbacks depending on the round, so that the release lands at
		// different moments of the stream.
		while (c->calls < round % 5)
			std::this_thread::yield();
		// The pump is still running here and stops only after the delete; stopping it earlier
		// would leave no callback to race with the release.
		st_ = mem_deref(st_);
		delete c;               /* a late callback would touch it */
		go = false;
		pump.join();
	}
	// All 50 sources must also have closed their input streams.
	EXPECT_EQ(0, fake_.alive(CAB_INPUT));
}

} // namespace
