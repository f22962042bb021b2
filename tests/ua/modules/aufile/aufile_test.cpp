// The "aufile" module: WAV files as microphone and speaker.
#include <gtest/gtest.h>

#include "../../src/audio_util.h"
#include "../../src/log_capture.h"
#include "../../src/re_loop.h"
#include "auplay.h"
#include "ausrc.h"
#include "module.h"
#include "svua.h"
#include "test_dirs.h"

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

namespace {

/* What a driver hands over on its thread. */
struct Collector {
	std::mutex lock;
	std::vector<std::vector<int16_t>> frames;
	std::vector<struct auframe> meta;
	std::vector<std::string> events;   /* "frame" and "eof", in order */
	int eof = 0;

	// The samples are copied into a vector of their own. The auframe kept in meta still carries
	// the driver's sampv pointer, so the tests take only format fields from it.
	static void read_h(struct auframe *af, void *arg)
	{
		Collector *c = (Collector *)arg;
		std::lock_guard<std::mutex> lk(c->lock);
		const int16_t *s = (const int16_t *)af->sampv;
		c->frames.emplace_back(s, s + af->sampc);
		c->meta.push_back(*af);
		c->events.push_back("frame");
	}

	// An end without error is noted as "eof:" plus its text, a failure as "error". Both raise eof,
	// so a test waiting for eof > 0 also wakes on a failure and has to look at events to tell the
	// two apart.
	static void error_h(int err, const char *str, void *arg)
	{
		Collector *c = (Collector *)arg;
		std::lock_guard<std::mutex> lk(c->lock);
		c->events.push_back(err ? "error" : std::string("eof:") + str);
		++c->eof;
	}

	// Takes the lock, so it may be called while the driver is still delivering frames.
	size_t count()
	{
		std::lock_guard<std::mutex> lk(lock);
		return frames.size();
	}
};

class AufileTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop_.ok());
		ASSERT_EQ(0, exports_aufile.init());
	}
	// The source or player goes before its module is closed. A test that released it itself leaves
	// st_ NULL, which mem_deref accepts.
	void TearDown() override
	{
		mem_deref(st_);
		exports_aufile.close();
	}

	// prm goes in by pointer because the source writes the file's rate and channels back into it.
	// With handler false the source gets no read handler, but still an error handler.
	int src(const std::string &path, struct ausrc_prm *prm, bool handler = true)
	{
		return ausrc_alloc(&st_, svua_ausrcl(), "aufile", prm, path.c_str(),
				   handler ? Collector::read_h : nullptr,
				   Collector::error_h, &col_);
	}

	LogCapture log_;
	ReLoop loop_;
	TempDir dir_;
	// The driver holds this object's address. TearDown releases st_ before any member is
	// destroyed, so the handlers do not outlive it.
	Collector col_;
	void *st_ = nullptr;
};

TEST_F(AufileTest, WithoutReadHandlerOnlyTheFormatIsLearnt)
{
	const std::string path = dir_.file("in.wav");
	const auto s = sine(440, 16000, 1600, 8000);
	ASSERT_EQ(0, wav_write(path, AUFMT_S16LE, 16000, 1, s.data(), s.size() * 2));

	// Rate and channels differ from the file's on purpose: only a source that writes back what it
	// read can turn 8000/2 into 16000/1.
	struct ausrc_prm prm = {8000, 2, 20, SAMPFMT_S16LE, 0};
	ASSERT_EQ(0, src(path, &prm, false));
	EXPECT_EQ(16000u, prm.srate);
	EXPECT_EQ(1, prm.ch);
	EXPECT_TRUE(log_.has("aufile: " + path + ": 16000 Hz, 1 channels, S16LE\n",
			     LEVEL_INFO));
	// Time for five 20 ms packets, so a source that played without a handler would show up as an
	// end report.
	loop_.run_for(100);
	EXPECT_EQ(0u, col_.count());
	EXPECT_EQ(0, col_.eof);
}

TEST_F(AufileTest, PlaysTheFileInPacketsThenReportsTheEndOnce)
{
	/* 90 ms of A-law at 8000 Hz: five 20 ms packets (the last one half
	 * silence), each sample the expansion of its byte. */
	std::vector<uint8_t> alaw(720);
	// 7 and 256 have no common factor, so the products run through all 256 byte values before
	// repeating; with 720 bytes every A-law code is expanded at least once.
	for (size_t i = 0; i < alaw.size(); i++)
		alaw[i] = (uint8_t)(i * 7);
	const std::string path = dir_.file("alaw.wav");
	ASSERT_EQ(0, wav_write(path, AUFMT_PCMA, 8000, 1, alaw.data(), alaw.size()));

	struct ausrc_prm prm = {0, 0, 0, SAMPFMT_S16LE, 0};  /* ptime 0: 20 */
	ASSERT_EQ(0, src(path, &prm));
	ASSERT_TRUE(loop_.run_until([&] { return col_.eof > 0; }));
	// Keeps the loop going after the end, so that a second end report or a sixth packet would be
	// caught by the exact counts below.
	loop_.run_for(100);

	std::lock_guard<std::mutex> lk(col_.lock);
	ASSERT_EQ(5u, col_.frames.size());
	for (size_t f = 0; f < 5; f++) {
		ASSERT_EQ(160u, col_.frames[f].size());
		EXPECT_EQ(SAMPFMT_S16LE, col_.meta[f].fmt);
		EXPECT_EQ(8000u, col_.meta[f].srate);
		for (size_t i = 0; i < 160; i++) {
			const size_t k = f * 160 + i;
			// The fifth packet starts at sample 640 and the file ends after 719, so its samples 80
			// to 159 have to be zero.
			const int16_t want = k < alaw.size() ? g711_A2l[alaw[k]] : 0;
			ASSERT_EQ(want, col_.frames[f][i]) << k;
		}
	}
	EXPECT_EQ(1, col_.eof);
	// The end is the last event: no frame is delivered after it.
	EXPECT_EQ("eof:end of file", col_.events.back());
	EXPECT_TRUE(log_.has("aufile: audio ptime=20 sampc=160\n", LEVEL_INFO));
	EXPECT_TRUE(log_.has("aufile: loaded 720 bytes\n", LEVEL_INFO));
}

TEST_F(AufileTest, SixteenBitFilesKeepTheirSamples)
{
	// 320 samples are exactly two packets of 160, so no silence is added and the joined frames can
	// be compared with the input as a whole.
	const auto s = sine(1000, 8000, 320, 12000);
	const std::string path = dir_.file("pcm.wav");
	ASSERT_EQ(0, wav_write(path, AUFMT_S16LE, 8000, 1, s.data(), s.size() * 2));

	struct ausrc_prm prm = {8000, 1, 20, SAMPFMT_S16LE, 0};
	ASSERT_EQ(0, src(path, &prm));
	ASSERT_TRUE(loop_.run_until([&] { return col_.eof > 0; }));

	std::lock_guard<std::mutex> lk(col_.lock);
	ASSERT_EQ(2u, col_.frames.size());
	std::vector<int16_t> got = col_.frames[0];
	got.insert(got.end(), col_.frames[1].begin(), col_.frames[1].end());
	EXPECT_EQ(s, got);
}

TEST_F(AufileTest, SourceRefusals)
{
	const std::string path = dir_.file("x.wav");
	// The same four bytes serve both files; for the refusals only the format in the WAV header
	// matters.
	const int16_t s[2] = {};
	ASSERT_EQ(0, wav_write(path, AUFMT_S16LE, 8000, 1, s, sizeof(s)));
	const std::string fpath = dir_.file("float.wav");
	ASSERT_EQ(0, wav_write(fpath, AUFMT_FLOAT, 8000, 1, s, sizeof(s)));

	struct ausrc_prm prm = {8000, 1, 20, SAMPFMT_FLOAT, 0};
	EXPECT_EQ(ENOTSUP, src(path, &prm));
	EXPECT_TRUE(log_.has("aufile: unsupported sample format (FLOAT)\n",
			     LEVEL_WARN));

	prm.fmt = SAMPFMT_S16LE;
	EXPECT_EQ(ENOENT, src(dir_.file("none.wav"), &prm));
	EXPECT_TRUE(log_.has_prefix("aufile: failed to open file '" +
				    dir_.file("none.wav") + "'"));
	// A file in a format the module cannot play gives ENOSYS, while asking for an unsupported
	// output format gave ENOTSUP above.
	EXPECT_EQ(ENOSYS, src(fpath, &prm));

	// Called through the driver's own alloch, so that the module itself has to answer for the
	// missing parameters.
	const struct ausrc *as = ausrc_find(svua_ausrcl(), "aufile");
	EXPECT_EQ(EINVAL, as->alloch(&st_, as, nullptr, path.c_str(), nullptr,
				     nullptr, nullptr));
}

/* The player writes what its write handler fills in. */
struct Ramp {
	std::mutex lock;
	int16_t next = 0;
	size_t frames = 0;

	// next runs on across packets, so sample i of the finished file must hold the value i. A lost,
	// repeated or swapped packet breaks the sequence.
	static void write_h(struct auframe *af, void *arg)
	{
		Ramp *r = (Ramp *)arg;
		std::lock_guard<std::mutex> lk(r->lock);
		int16_t *s = (int16_t *)af->sampv;
		for (size_t i = 0; i < af->sampc; i++)
			s[i] = r->next++;
		++r->frames;
	}
};

TEST_F(AufileTest, PlayerWritesTheWavFile)
{
	Ramp ramp;
	const std::string path = dir_.file("out.wav");
	struct auplay_prm prm = {8000, 1, 20, SAMPFMT_S16LE};
	ASSERT_EQ(0, auplay_alloc(&st_, svua_auplayl(), "aufile", &prm,
				  path.c_str(), Ramp::write_h, &ramp));
	EXPECT_TRUE(log_.has("aufile: writing speaker audio to " + path + "\n",
			     LEVEL_INFO));
	ASSERT_TRUE(loop_.run_until([&] {
		std::lock_guard<std::mutex> lk(ramp.lock);
		return ramp.frames >= 5;
	}));
	// Released before the file is read, so that nothing is writing to it any more; st_ becomes
	// NULL and TearDown has nothing left to release.
	st_ = mem_deref(st_);

	uint32_t srate = 0;
	const std::vector<int16_t> got = wav_read(path, &srate);
	EXPECT_EQ(8000u, srate);
	// At least five packets: the player may ask for more between the end of the wait and its
	// release. Whatever the number, only whole packets of 160 samples may be in the file.
	ASSERT_GE(got.size(), 5u * 160);
	EXPECT_EQ(0u, got.size() % 160);
	for (size_t i = 0; i < got.size(); i++)
		ASSERT_EQ((int16_t)i, got[i]);
}

TEST_F(AufileTest, PlayerRefusals)
{
	Ramp ramp;
	const std::string path = dir_.file("out.wav");
	const struct auplay *ap = auplay_find(svua_auplayl(), "aufile");
	// Each row spoils one thing in an otherwise valid call: packet time, channels, rate, write
	// handler, and last the place to store the instance.
	const struct {
		struct auplay_prm prm;
		bool owner;
		auplay_write_h *wh;
	} cases[] = {
		{{8000, 1, 0, SAMPFMT_S16LE}, true, Ramp::write_h},
		{{8000, 0, 20, SAMPFMT_S16LE}, true, Ramp::write_h},
		{{0, 1, 20, SAMPFMT_S16LE}, true, Ramp::write_h},
		{{8000, 1, 20, SAMPFMT_S16LE}, true, nullptr},
		/* an instance nobody owns could never be stopped */
		{{8000, 1, 20, SAMPFMT_S16LE}, false, Ramp::write_h},
	};
	for (const auto &c : cases) {
		// The rows are const and alloch takes a plain pointer, so each call gets its own copy.
		struct auplay_prm prm = c.prm;
		EXPECT_EQ(EINVAL, ap->alloch(c.owner ? &st_ : nullptr, ap, &prm,
					     path.c_str(), c.wh, &ramp));
		// A refused call must leave st_ NULL, as TearDown would otherwise release whatever was put
		// there.
		EXPECT_EQ(nullptr, st_);
	}

	struct auplay_prm prm = {8000, 1, 20, SAMPFMT_S16LE};
	const std::string bad = dir_.file("no/such/dir/out.wav");
	EXPECT_NE(0, ap->alloch(&st_, ap, &prm, bad.c_str(), Ramp::write_h,
				&ramp));
	EXPECT_TRUE(log_.has("aufile: could not open " + bad + " for writing\n",
			     LEVEL_WARN));
}

} // namespace
