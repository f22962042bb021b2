// The "coreaudio" driver over the test sound system: buffer counts and
// sizes, device choice, formats, frames and their times, and that no
// callback reaches a handler once the driver's release returned.
#include <gtest/gtest.h>

#include "../../../../ua/modules/coreaudio/coreaudio.h"
#include "../../src/log_capture.h"
#include "cab_fake.h"
#include "mediadev.h"
#include "module.h"
#include "svua.h"

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

/* Fills every frame with a count of the frames asked for; records the
 * frames' sizes. */
struct Feeder {
	// Atomic, because tests read it without the lock while another thread may be in write_h.
	std::atomic<int> frames{0};
	std::mutex lock;
	std::vector<size_t> sizes;

	static void write_h(struct auframe *af, void *arg)
	{
		Feeder *f = (Feeder *)arg;
		const int n = ++f->frames;
		// The count is cut to a byte, so the first packet is all 1s, the second all 2s, and so on.
		// Counting from 1 keeps the first packets distinct from silence, which is all 0.
		memset(af->sampv, n, auframe_size(af));
		std::lock_guard<std::mutex> lk(f->lock);
		f->sizes.push_back(af->sampc);
	}
};

struct Reader {
	std::mutex lock;
	std::vector<struct auframe> meta;
	std::vector<std::vector<uint8_t>> data;

	// The bytes are copied while the handler runs; the sampv pointer left in meta is not used by
	// the tests.
	static void read_h(struct auframe *af, void *arg)
	{
		Reader *r = (Reader *)arg;
		std::lock_guard<std::mutex> lk(r->lock);
		r->meta.push_back(*af);
		const uint8_t *p = (const uint8_t *)af->sampv;
		r->data.emplace_back(p, p + auframe_size(af));
	}
};

class CoreaudioTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(0, exports_coreaudio.init());
		ap_ = auplay_find(svua_auplayl(), "coreaudio");
		as_ = ausrc_find(svua_ausrcl(), "coreaudio");
		ASSERT_NE(nullptr, ap_);
		ASSERT_NE(nullptr, as_);
	}
	void TearDown() override
	{
		mem_deref(st_);
		exports_coreaudio.close();
	}

	// Calls the driver's alloch directly and hands back its error code unchanged. No device name
	// means the default device.
	int play(struct auplay_prm prm, const char *dev = nullptr)
	{
		return ap_->alloch(&st_, ap_, &prm, dev, Feeder::write_h, &feeder_);
	}
	int record(struct ausrc_prm prm, const char *dev = nullptr)
	{
		return as_->alloch(&st_, as_, &prm, dev, Reader::read_h, nullptr,
				   &reader_);
	}

	LogCapture log_;
	// Constructed before SetUp, so init already lists the fake's devices, and destroyed after
	// TearDown, so streams released there are still closed by the fake.
	CabFake fake_;
	const struct auplay *ap_ = nullptr;
	const struct ausrc *as_ = nullptr;
	void *st_ = nullptr;
	Feeder feeder_;
	Reader reader_;
};

std::vector<std::string> names(const struct list *l)
{
	std::vector<std::string> out;
	for (struct le *le = list_head(l); le; le = le->next)
		out.push_back(((struct mediadev *)le->data)->name);
	return out;
}

TEST_F(CoreaudioTest, StartListsTheDevicesOfEachDirection)
{
	// The headset works in both directions and therefore appears in both lists, in the order of
	// the fake's table.
	EXPECT_EQ((std::vector<std::string>{"Built-in Output", "Headset"}),
		  names(&ap_->dev_list));
	EXPECT_EQ((std::vector<std::string>{"Headset", "Built-in Microphone"}),
		  names(&as_->dev_list));

	/* No sound server yet: no devices, but the driver is there. */
	exports_coreaudio.close();
	// A refused connection counts as a missing server, not as a failure: init succeeds with empty
	// lists.
	fake_.list_err = ECONNREFUSED;
	ASSERT_EQ(0, exports_coreaudio.init());
	// Looked up again because close and init register the driver anew; the pointer from SetUp must
	// not be used after the close.
	ap_ = auplay_find(svua_auplayl(), "coreaudio");
	ASSERT_NE(nullptr, ap_);
	EXPECT_TRUE(list_isempty(&ap_->dev_list));
	EXPECT_TRUE(log_.has("coreaudio: no sound server: no output devices\n",
			     LEVEL_INFO));

	/* A sound system that fails to list fails the start. */
	exports_coreaudio.close();
	fake_.list_err = ENODEV;
	EXPECT_EQ(ENODEV, exports_coreaudio.init());
	EXPECT_EQ(nullptr, auplay_find(svua_auplayl(), "coreaudio"));
	// 19 is ENODEV on Linux, the error set above.
	EXPECT_TRUE(log_.has("AudioObjectGetPropertyData "
			     "(kAudioHardwarePropertyDevices) failed: 19\n",
			     LEVEL_WARN));
	// Starts the module once more, so that TearDown closes one that is running.
	fake_.list_err = 0;
	ASSERT_EQ(0, exports_coreaudio.init());
	ap_ = auplay_find(svua_auplayl(), "coreaudio");
	as_ = ausrc_find(svua_ausrcl(), "coreaudio");
}

TEST_F(CoreaudioTest, PlayerBuffersPerRateAndChannels)
{
	// bytes is one packet: rate * ptime / 1000 * channels * sample size. For 44100 Hz stereo float
	// at 10 ms that is 441 * 2 * 4 = 3528; for 32000 Hz mono with 3-byte samples at 20 ms it is
	// 640 * 3 = 1920.
	const struct {
		uint32_t srate;
		uint8_t ch;
		uint32_t ptime;
		enum sample_fmt fmt;
		size_t bytes;
		uint32_t flags;
	} cases[] = {
		{48000, 1, 20, SAMPFMT_S16LE, 1920, CAB_FLAG_SIGNED_INT},
		{48000, 2, 20, SAMPFMT_S16LE, 3840, CAB_FLAG_SIGNED_INT},
		{8000, 1, 20, SAMPFMT_S16LE, 320, CAB_FLAG_SIGNED_INT},
		{16000, 1, 40, SAMPFMT_S16LE, 1280, CAB_FLAG_SIGNED_INT},
		{44100, 2, 10, SAMPFMT_FLOAT, 3528, CAB_FLAG_FLOAT},
		{32000, 1, 20, SAMPFMT_S24_3LE, 1920, CAB_FLAG_SIGNED_INT},
	};
	for (const auto &c : cases) {
		// Rate and channels in one number: 480002 is 48000 Hz stereo.
		SCOPED_TRACE(c.srate * 10 + c.ch);
		feeder_.frames = 0;
		ASSERT_EQ(0, play({c.srate, c.ch, c.ptime, c.fmt}));
		// Copied, not referenced: opened() returns a temporary vector that is gone after this
		// line.
		const CabFake::Opened o = fake_.opened().back();
		EXPECT_EQ(CAB_OUTPUT, o.dir);
		EXPECT_EQ("", o.uid);
		EXPECT_EQ(c.bytes, o.period);
		EXPECT_EQ(c.srate, o.desc.srate);
		EXPECT_EQ(CAB_FORMAT_LPCM, o.desc.format_id);
		EXPECT_EQ(c.flags | CAB_FLAG_PACKED, o.desc.flags);
		const uint32_t sz = (uint32_t)sampfmt_size(c.fmt);
		// For PCM a packet is a single frame, so bytes per packet and per frame are the same.
		EXPECT_EQ(sz * c.ch, o.desc.bytes_per_packet);
		EXPECT_EQ(1u, o.desc.frames_per_packet);
		EXPECT_EQ(sz * c.ch, o.desc.bytes_per_frame);
		EXPECT_EQ(c.ch, o.desc.channels);
		EXPECT_EQ(8 * sz, o.desc.bits);

		/* One buffer of silence plays first (nothing more is queued
		 * ahead of the server); as soon as it has played the handler
		 * fills it with the next packet, which plays next. */
		std::vector<uint8_t> out;
		ASSERT_EQ(8u, fake_.run(CAB_OUTPUT, c.bytes, 8, {}, &out));
		EXPECT_EQ(std::vector<uint8_t>(c.bytes, 0),
			  std::vector<uint8_t>(out.begin(),
					       out.begin() + (long)c.bytes));
		// Block 0 was the silence, so block k + 1 holds the handler's packet k + 1, whose bytes
		// all have that value.
		for (long k = 0; k < 7; k++)
			EXPECT_EQ(std::vector<uint8_t>(c.bytes, (uint8_t)(k + 1)),
				  std::vector<uint8_t>(
					  out.begin() + (1 + k) * (long)c.bytes,
					  out.begin() + (2 + k) * (long)c.bytes));
		// Eight calls of the handler for seven packets heard: the eighth was filled when the last
		// block had played and is still waiting.
		EXPECT_EQ(8, feeder_.frames);
		// Counts samples over all channels: 3840 bytes of 16-bit stereo are 1920 samples.
		EXPECT_EQ(c.bytes / sz, feeder_.sizes.back());
		feeder_.sizes.clear();
		st_ = mem_deref(st_);
	}
	// Every release in the loop closed its stream.
	EXPECT_EQ(0, fake_.alive(CAB_OUTPUT));
}

TEST_F(CoreaudioTest, DeviceChoice)
{
	// A null uid marks a refusal, an empty one the default device. "headset" finds "Headset", so
	// case is ignored, and the microphone is refused for playback because the search covers just
	// the devices of the wanted direction.
	const struct {
		const char *device;
		bool input;
		int err;
		const char *uid;
	} cases[] = {
		{"Default", false, 0, ""},
		{"DEFAULT", true, 0, ""},
		{"", false, 0, ""},
		{"headset", false, 0, "hs-1"},
		{"Built-in Microphone", true, 0, "mic-0"},
		{"Built-in Microphone", false, ENODEV, nullptr},
		{"Speakers", false, ENODEV, nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.device) + (c.input ? " in" : " out"));
		const int listings = fake_.listings();
		const size_t opened = fake_.opened().size();
		const int err = c.input ? record({48000, 1, 20, SAMPFMT_S16LE, 0},
						 c.device)
					: play({48000, 1, 20, SAMPFMT_S16LE},
					       c.device);
		EXPECT_EQ(c.err, err);
		if (!c.uid) {
			// A device that is not found must not lead to a stream on some other device.
			EXPECT_EQ(opened, fake_.opened().size());
			continue;
		}
		ASSERT_EQ(opened + 1, fake_.opened().size());
		EXPECT_EQ(c.uid, fake_.opened().back().uid);
		/* The default device is used without a search. */
		EXPECT_EQ(*c.uid ? listings + 1 : listings, fake_.listings());
		st_ = mem_deref(st_);
	}
	EXPECT_TRUE(log_.has("coreaudio: player: device not found: 'Speakers'\n",
			     LEVEL_WARN));
	EXPECT_TRUE(log_.has("coreaudio: recorder: using device "
			     "'Built-in Microphone'\n", LEVEL_INFO));
}

TEST_F(CoreaudioTest, Refusals)
{
	/* A format without a sample size: nothing is created. */
	EXPECT_EQ(ENOTSUP, play({48000, 1, 20, SAMPFMT_RAW}));
	EXPECT_EQ(ENOTSUP, record({48000, 1, 20, SAMPFMT_RAW, 0}));
	EXPECT_TRUE(fake_.opened().empty());

	struct auplay_prm prm = {48000, 1, 20, SAMPFMT_S16LE};
	// The driver itself checks for a missing place to store the instance and for missing
	// parameters.
	EXPECT_EQ(EINVAL, ap_->alloch(nullptr, ap_, &prm, nullptr,
				      Feeder::write_h, &feeder_));
	EXPECT_EQ(EINVAL, ap_->alloch(&st_, ap_, nullptr, nullptr,
				      Feeder::write_h, &feeder_));

	fake_.open_err = ECONNREFUSED;
	// Whatever error the sound system gives on opening, here 111 (ECONNREFUSED on Linux) as
	// logged, the caller gets ENODEV.
	EXPECT_EQ(ENODEV, play(prm));
	EXPECT_TRUE(log_.has("coreaudio: AudioQueueStart error 111\n",
			     LEVEL_WARN));
	EXPECT_EQ(nullptr, st_);
}

TEST_F(CoreaudioTest, SourceFramesWithTheirTimes)
{
	ASSERT_EQ(0, record({16000, 1, 20, SAMPFMT_S16LE, 0}, "headset"));
	// 20 ms at 16000 Hz are 320 samples of two bytes.
	EXPECT_EQ(640u, fake_.opened().back().period);

	// Four packets of 640 bytes, filled with 1, 2, 3 and 4. The 16 blocks of 160 bytes run below
	// add up to the same 2560 bytes, so each packet is joined from four blocks and nothing is left
	// over.
	std::vector<uint8_t> in(640 * 4);
	for (size_t i = 0; i < in.size(); i++)
		in[i] = (uint8_t)(i / 640 + 1);
	/* Blocks that do not match the buffers: they are joined. */
	fake_.run(CAB_INPUT, 160, 16, in);

	std::lock_guard<std::mutex> lk(reader_.lock);
	ASSERT_EQ(4u, reader_.meta.size());
	for (size_t i = 0; i < 4; i++) {
		EXPECT_EQ(320u, reader_.meta[i].sampc);
		EXPECT_EQ(16000u, reader_.meta[i].srate);
		EXPECT_EQ(1, reader_.meta[i].ch);
		// Times are in microseconds and start at 0: each 20 ms packet adds 20000, so the fourth is
		// at 60000.
		EXPECT_EQ(i * 20000, reader_.meta[i].timestamp);
		EXPECT_EQ(std::vector<uint8_t>(640, (uint8_t)(i + 1)),
			  reader_.data[i]);
	}
}

/* A driver released while the sound system calls back from its own
 * thread: once the release returns, the handler is never called again. */
TEST_F(CoreaudioTest, NoCallbackAfterReleaseRace)
{
	for (int round = 0; round < 50; round++) {
		auto *f = new Feeder;
		struct auplay_prm prm = {8000, 1, 10, SAMPFMT_S16LE};
		ASSERT_EQ(0, ap_->alloch(&st_, ap_, &prm, nullptr,
					 Feeder::write_h, f));
		std::atomic<bool> go{true};
		// Each run plays 160 bytes, one whole 10 ms packet at 8000 Hz mono, so nearly every turn
		// of this loop enters the handler while the stream is open.
		std::thread pump([&] {
			while (go)
				fake_.run(CAB_OUTPUT, 160, 1);
		});
		// Releases after at least 0 to 6 calls, depending on the round, so the release meets the
		// callbacks at different stages.
		while (f->frames < round % 7)
			std::this_thread::yield();
		// The pump is still running here. The fake's close waits for the lock that run() holds
		// during a callback; afterwards run() finds no stream and returns 0.
		st_ = mem_deref(st_);
		delete f;               /* a late callback would touch it */
		// Cleared only after the delete, so that the pump keeps trying to call back during the
		// release and after it.
		go = false;
		pump.join();
	}
	EXPECT_EQ(0, fake_.alive(CAB_OUTPUT));
}

} // namespace
