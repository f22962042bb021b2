// The echo unit: block handling of every frame size the audio path sends,
// echo attenuation on an echo loop, noise-suppression levels and tuning of
// live instances.
#include "echo.h"

#include "audio.h"
#include "../../ua/src/log_capture.h"
#include "test_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_signal::db;
using test_signal::energy;

/* One audio object's echo state, created through the hook table with the
 * given switches and tune values. */
class EchoTest : public ::testing::Test {
protected:
	// The instances go before the unit is closed. The tuning outlives them and is picked up by
	// instances made later, so it is set back for the next test.
	void TearDown() override
	{
		for (void *s : states_)
			mem_deref(s);
		echo_close();
		echo_tune(ECHO_NS_MODERATE, true);
	}

	// The switches given to echo_init apply to the instance allocated next, so one test can make
	// instances of different kinds. The fixture owns the result; tests must not release it.
	void *make(bool aec, bool ns, bool agc)
	{
		const struct echo_switches sw = {aec, ns, agc};
		EXPECT_EQ(0, echo_init(&sw));
		void *st = nullptr;
		EXPECT_EQ(0, echo_table()->alloc(&st, nullptr));
		if (st)
			states_.push_back(st);
		return st;
	}

	// The frame points into smp, so the hook works on the caller's samples in place. n counts the
	// samples of all channels together.
	static void play(void *st, std::vector<int16_t> &smp, size_t off,
			 size_t n, uint32_t rate, uint8_t ch)
	{
		struct auframe af;
		auframe_init(&af, SAMPFMT_S16LE, smp.data() + off, n, rate, ch);
		echo_table()->play(st, &af);
	}

	static void capture(void *st, std::vector<int16_t> &smp, size_t off,
			    size_t n, uint32_t rate, uint8_t ch)
	{
		struct auframe af;
		auframe_init(&af, SAMPFMT_S16LE, smp.data() + off, n, rate, ch);
		echo_table()->capture(st, &af);
	}

	// The caller owns the dictionary and releases it with mem_deref.
	static struct odict *stats(void *st)
	{
		struct odict *od = nullptr;
		EXPECT_EQ(0, odict_alloc(&od, 8));
		EXPECT_EQ(0, echo_state_stats(st, od));
		return od;
	}

	std::vector<void *> states_;
};

/* Captured audio processed frame by frame, in frames of `frame` samples. */
std::vector<int16_t> run_capture(void *st, std::vector<int16_t> in,
				 size_t frame, uint32_t rate, uint8_t ch)
{
	// The vector was passed by value, so the hook changes this copy and the caller's input stays
	// as it was. A rest shorter than one frame is returned unprocessed.
	for (size_t off = 0; off + frame <= in.size(); off += frame) {
		struct auframe af;
		auframe_init(&af, SAMPFMT_S16LE, in.data() + off, frame, rate,
			     ch);
		echo_table()->capture(st, &af);
	}
	return in;
}

// Repeats each mono sample on every channel: 1, 2 with two channels becomes 1, 1, 2, 2.
std::vector<int16_t> interleave(const std::vector<int16_t> &mono, uint8_t ch)
{
	std::vector<int16_t> out(mono.size() * ch);
	for (size_t i = 0; i < mono.size(); i++)
		for (uint8_t c = 0; c < ch; c++)
			out[i * ch + c] = mono[i];
	return out;
}

TEST_F(EchoTest, NoSwitchLeavesTheSlotEmpty)
{
	const struct echo_switches sw = {false, false, false};
	ASSERT_EQ(0, echo_init(&sw));
	// Starts as a non-null value, so that the check below proves that alloc cleared it.
	void *st = (void *)1;
	EXPECT_EQ(0, echo_table()->alloc(&st, nullptr));
	EXPECT_EQ(nullptr, st);
	EXPECT_EQ(EINVAL, echo_init(nullptr));
}

TEST_F(EchoTest, CreationLogsTheComponents)
{
	LogCapture log;
	make(true, true, true);
	// The level set here is taken up by the instance made next, which logs its suppression as
	// "(max)".
	echo_tune(ECHO_NS_VERY_HIGH, false);
	make(false, true, false);
	EXPECT_TRUE(log.has("echo: echo canceller (AEC3), noise suppression, "
			    "automatic gain (AGC2)\n", LEVEL_INFO));
	EXPECT_TRUE(log.has("echo: , noise suppression (max)\n", LEVEL_INFO));
}

/* Whole 10 ms blocks go through in place: the same audio cut into
 * frames of one, two or four blocks comes out identical. Frames that are
 * not whole blocks come out as the same processed stream, one block
 * later. */
struct BlockCase {
	uint32_t rate;
	uint8_t ch;
	size_t frame;      /* samples, all channels */
	// True when frame is not a multiple of the 10 ms block: 512 samples against blocks of 480, for
	// example.
	bool queued;
};

class EchoBlocks : public EchoTest,
		   public ::testing::WithParamInterface<BlockCase> {};

TEST_P(EchoBlocks, ProcessedInTenMillisecondBlocks)
{
	const BlockCase c = GetParam();
	// Samples of all channels in 10 ms: 44100 * 2 / 100 = 882.
	const size_t blk = (size_t)c.rate * c.ch / 100;
	// The length must be whole in both frames and blocks, or one of the two runs would leave a
	// tail unprocessed. For 512 and 480 the unit is 7680, and one second of 48000 samples is
	// rounded up to 7 * 7680 = 53760.
	const size_t unit = std::lcm(c.frame, blk);
	const size_t len = (c.rate * c.ch + unit - 1) / unit * unit;
	std::vector<int16_t> src = interleave(
		test_signal::speech(c.rate, (double)len / c.ch / c.rate + 0.1),
		c.ch);
	src.resize(len);

	// Two instances, because each adapts to what it has heard; the reference gets the audio in
	// exact 10 ms blocks. The canceller is off, as nothing is played here.
	void *ref = make(false, true, true);
	void *st = make(false, true, true);
	const std::vector<int16_t> want = run_capture(ref, src, blk, c.rate,
						      c.ch);
	const std::vector<int16_t> got = run_capture(st, src, c.frame, c.rate,
						     c.ch);
	// If processing changed nothing, the comparisons below would prove little.
	ASSERT_NE(want, src);

	// With queued frames the output lags by one block: silence first, then the reference stream
	// shifted by blk samples.
	const size_t delay = c.queued ? blk : 0;
	for (size_t i = 0; i < delay; i++)
		ASSERT_EQ(0, got[i]) << i;
	for (size_t i = delay; i < len; i++)
		ASSERT_EQ(want[i - delay], got[i]) << i;

	struct odict *od = stats(st);
	const struct odict *e = odict_get_obj(od, "echo");
	ASSERT_NE(nullptr, e);
	double pct = -1;
	EXPECT_TRUE(odict_get_dbl(e, "cap_fifo_pct", &pct));
	EXPECT_DOUBLE_EQ(c.queued ? 100.0 : 0.0, pct);
	int64_t v = -1;
	EXPECT_TRUE(odict_get_i64(e, "cap_block", &v));
	// The statistics give the size of the frames as they came in, not the 10 ms block.
	EXPECT_EQ((int64_t)c.frame, v);
	mem_deref(od);
}

INSTANTIATE_TEST_SUITE_P(
	Frames, EchoBlocks,
	::testing::Values(BlockCase{48000, 1, 480, false},
			  BlockCase{48000, 1, 960, false},
			  BlockCase{48000, 2, 1920, false},
			  BlockCase{44100, 1, 882, false},
			  BlockCase{16000, 1, 320, false},
			  BlockCase{8000, 1, 160, false},
			  BlockCase{48000, 1, 512, true},
			  BlockCase{44100, 2, 1024, true},
			  BlockCase{16000, 1, 256, true},
			  BlockCase{32000, 1, 5760, false},
			  BlockCase{8000, 1, 5000, true}));

// Of the 512 samples one block of 480 can be processed at once. The output is 480 zeros followed
// by the first 32 processed samples, which the last check tells from the raw input.
TEST_F(EchoTest, FirstQueuedFrameIsOneBlockLate)
{
	void *st = make(false, true, false);
	std::vector<int16_t> f = test_signal::speech(48000, 0.2);
	f.resize(512);
	std::vector<int16_t> out = f;
	capture(st, out, 0, 512, 48000, 1);
	for (size_t i = 0; i < 480; i++)
		ASSERT_EQ(0, out[i]);
	EXPECT_NE(std::vector<int16_t>(f.begin(), f.begin() + 32),
		  std::vector<int16_t>(out.begin() + 480, out.end()));
}

TEST_F(EchoTest, OversizedFrameResetsTheQueues)
{
	void *st = make(false, true, false);
	std::vector<int16_t> a = test_signal::speech(48000, 0.2, 5);
	// An odd frame first, so that the queues hold something when the oversized one arrives.
	capture(st, a, 0, 512, 48000, 1);

	std::vector<int16_t> big = test_signal::speech(48000, 0.2, 9);
	// One sample more than the largest frame among the block cases above, 5760. It passes
	// untouched and counts as one reset.
	big.resize(5761);
	std::vector<int16_t> out = big;
	capture(st, out, 0, big.size(), 48000, 1);
	EXPECT_EQ(big, out);

	struct odict *od = stats(st);
	int64_t resets = 0;
	EXPECT_TRUE(odict_get_i64(odict_get_obj(od, "echo"), "cap_resets",
				  &resets));
	EXPECT_EQ(1, resets);
	mem_deref(od);

	/* The queues start afresh: the next odd frame is one block late. */
	std::vector<int16_t> c = a;
	capture(st, c, 0, 512, 48000, 1);
	for (size_t i = 0; i < 480; i++)
		ASSERT_EQ(0, c[i]);
}

/* Frames the unit can't process pass untouched, with one warning for the
 * instance. */
struct Refused {
	enum sample_fmt fmt;
	uint32_t rate;
	uint8_t ch;
	size_t n;
	const char *warning;
};

// The frames differ from a usable one in rate, channel count, length or sample format.
class EchoRefused : public EchoTest,
		    public ::testing::WithParamInterface<Refused> {};

TEST_P(EchoRefused, PassUntouchedWarnedOnce)
{
	const Refused r = GetParam();
	LogCapture log;
	void *st = make(true, true, true);
	std::vector<int16_t> in = test_signal::speech(48000, 0.1);
	in.resize(r.n);
	for (int i = 0; i < 3; i++) {
		std::vector<int16_t> out = in;
		struct auframe af;
		auframe_init(&af, r.fmt, out.data(), r.n, r.rate, r.ch);
		// Capture goes first, so the one warning names the source; the play call and the later
		// rounds must add none.
		echo_table()->capture(st, &af);
		echo_table()->play(st, &af);
		EXPECT_EQ(in, out);
	}
	size_t warnings = 0;
	for (const auto &l : log.lines())
		warnings += l.level == LEVEL_WARN;
	EXPECT_EQ(1u, warnings);
	EXPECT_TRUE(log.has(r.warning, LEVEL_WARN));
}

// 479 samples can't be shared out evenly over two channels, while 960 at 96000 Hz would be a whole
// 10 ms block, so there it is the rate that is refused.
INSTANTIATE_TEST_SUITE_P(
	Formats, EchoRefused,
	::testing::Values(
		Refused{SAMPFMT_S16LE, 11025, 1, 441,
			"echo: source S16LE 11025 Hz 1 ch not handled\n"},
		Refused{SAMPFMT_S16LE, 96000, 1, 960,
			"echo: source S16LE 96000 Hz 1 ch not handled\n"},
		Refused{SAMPFMT_S16LE, 48000, 3, 480,
			"echo: source S16LE 48000 Hz 3 ch not handled\n"},
		Refused{SAMPFMT_S16LE, 48000, 2, 479,
			"echo: source S16LE 48000 Hz 2 ch not handled\n"},
		Refused{SAMPFMT_PCMU, 8000, 1, 160,
			"echo: source PCMU 8000 Hz 1 ch not handled\n"}));

/* An echo loop: the far end's speech is played, and the microphone hears
 * it again 60 ms later, 6 dB weaker, over a little room noise. After the
 * canceller has converged, the echo is at least 20 dB down. */
struct LoopCase {
	uint32_t rate;
	bool ns;
	bool agc;
	double noise_rms;
};

class EchoLoop : public EchoTest,
		 public ::testing::WithParamInterface<LoopCase> {};

// Both values are input over output, so a positive one means the sound got weaker and a negative
// near_db means that it was lifted.
struct LoopResult {
	double echo_db;    /* echo attenuation after convergence */
	double near_db;    /* attenuation of near-end speech alone */
};

LoopResult echo_loop(void *st, uint32_t rate, double noise_rms)
{
	const double seconds = 14.0;
	// Frames of 20 ms and an echo path of 60 ms: 960 and 2880 samples at 48 kHz.
	const size_t frame = rate / 50;
	const size_t delay = rate * 60 / 1000;
	std::vector<int16_t> far = test_signal::speech(rate, seconds, 11);
	const std::vector<int16_t> room = test_signal::noise(far.size(),
							     noise_rms);
	std::vector<int16_t> mic(far.size());
	for (size_t i = 0; i < far.size(); i++) {
		// Halving the samples is the 6 dB loss. The sum is taken in 32 bits and clamped, since
		// speech and noise together may leave the 16 bit range.
		const int32_t echo = i >= delay ? far[i - delay] / 2 : 0;
		mic[i] = (int16_t)std::clamp(echo + room[i], -32768, 32767);
	}
	/* Then the far end falls silent and the near end talks. */
	const size_t talk = far.size();
	const std::vector<int16_t> near = test_signal::speech(rate, 3.0, 23,
							      6000);
	// The played signal goes on as silence so that both vectors have the same length. The first 60
	// ms of the near end still hear the last of the far speech through far[talk + i - delay].
	far.resize(talk + near.size(), 0);
	for (size_t i = 0; i < near.size(); i++) {
		const int32_t echo = far[talk + i - delay] / 2;
		mic.push_back((int16_t)std::clamp(echo + near[i], -32768,
						  32767));
	}
	// Capture overwrites mic in place, so the untouched signal is kept for the comparison.
	const std::vector<int16_t> before = mic;

	// Each frame is played before the microphone frame of the same moment is captured, as the
	// canceller needs the far signal before its echo.
	for (size_t off = 0; off + frame <= far.size(); off += frame) {
		struct auframe af;
		auframe_init(&af, SAMPFMT_S16LE, far.data() + off, frame, rate,
			     1);
		echo_table()->play(st, &af);
		auframe_init(&af, SAMPFMT_S16LE, mic.data() + off, frame, rate,
			     1);
		echo_table()->capture(st, &af);
	}

	// The echo is measured from 8 s to the end of the far speech, which leaves the canceller 8 s
	// to converge.
	const size_t from = (size_t)(rate * 8.0);
	// The near end is measured half a second after it starts, when the 60 ms echo tail is long
	// over.
	const size_t n0 = talk + rate / 2, n1 = far.size();
	return {db(energy(before, from, talk) / energy(mic, from, talk)),
		db(energy(before, n0, n1) / energy(mic, n0, n1))};
}

TEST_P(EchoLoop, EchoAttenuatedAfterConvergence)
{
	const LoopCase c = GetParam();
	void *st = make(true, c.ns, c.agc);
	const LoopResult r = echo_loop(st, c.rate, c.noise_rms);
	RecordProperty("echo_attenuation_db", std::to_string(r.echo_db));
	std::printf("echo loop %u Hz ns %d agc %d noise %.0f: echo -%.1f dB, "
		    "near end alone %+.1f dB\n", c.rate, c.ns, c.agc,
		    c.noise_rms, r.echo_db, -r.near_db);
	EXPECT_GE(r.echo_db, 20.0);
	/* Near-end speech alone passes; the gain control lifts it (it
	 * peaks 15 dB below full scale) towards its target. */
	if (c.agc) {
		// The sign is turned to read as gain. Speech that peaks 15 dB below full scale would reach
		// it with 15 dB more, so the gain has to stay under that.
		EXPECT_GT(-r.near_db, 3.0);
		EXPECT_LT(-r.near_db, 15.0);
	} else {
		EXPECT_LT(std::fabs(r.near_db), 1.0);
	}

	struct odict *od = stats(st);
	const struct odict *e = odict_get_obj(od, "echo");
	ASSERT_NE(nullptr, e);
	bool aec = false;
	EXPECT_TRUE(odict_get_bool(e, "aec", &aec));
	EXPECT_TRUE(aec);
	mem_deref(od);
}

// The loop runs with the canceller alone, with noise suppression added and with gain control on
// top; 44100 Hz is the rate that is no multiple of 8000.
INSTANTIATE_TEST_SUITE_P(
	Rates, EchoLoop,
	::testing::Values(LoopCase{48000, false, false, 0},
			  LoopCase{48000, true, true, 30},
			  LoopCase{16000, true, false, 30},
			  LoopCase{44100, true, true, 30},
			  LoopCase{8000, false, false, 10}));

/* Noise alone, through noise suppression at each level: more suppression
 * at each step, and a level outside 0..3 is the moderate one. */
std::vector<int16_t> suppressed(void *st)
{
	const uint32_t rate = 16000;
	// The generator gives the same samples on each call, which lets the outputs of different
	// instances be compared exactly.
	const std::vector<int16_t> n = test_signal::noise(rate * 3, 300);
	return run_capture(st, n, rate / 50, rate, 1);
}

TEST_F(EchoTest, NoiseLevelsMapToSuppression)
{
	const int levels[] = {0, 1, 2, 3, 5, -1};
	std::vector<std::vector<int16_t>> out;
	for (int lvl : levels) {
		// Tuning reaches the older instances too, but their output has been collected by then.
		echo_tune(lvl, false);
		out.push_back(suppressed(make(false, true, false)));
	}
	// The third of the three seconds at 16 kHz, after the suppressor has had two seconds to learn
	// the noise.
	const size_t from = 32000, to = 48000;
	const double e0 = energy(out[0], from, to);
	const double e1 = energy(out[1], from, to);
	const double e2 = energy(out[2], from, to);
	const double e3 = energy(out[3], from, to);
	std::printf("noise suppression: moderate %.1f dB, high %.1f dB, "
		    "very high %.1f dB\n", db(e0 / e1), db(e0 / e2),
		    db(e0 / e3));
	// Level 0 passes the audio bit for bit, although the instance was made with noise suppression.
	EXPECT_EQ(test_signal::noise(48000, 300), out[0]);
	EXPECT_GT(db(e0 / e1), 3.0);
	EXPECT_GT(e1, e2);
	EXPECT_GT(e2, e3);
	// The levels 5 and -1 give exactly the output of level 1.
	EXPECT_EQ(out[1], out[4]);
	EXPECT_EQ(out[1], out[5]);

	struct odict *od = stats(states_.back());
	const struct odict *e = odict_get_obj(od, "echo");
	bool ns = false;
	int64_t lvl = 0;
	EXPECT_TRUE(odict_get_bool(e, "ns", &ns));
	EXPECT_TRUE(odict_get_i64(e, "ns_level", &lvl));
	EXPECT_TRUE(ns);
	// The statistics return the level as it was set, -1, even though the audio was processed as
	// moderate.
	EXPECT_EQ(-1, lvl);
	mem_deref(od);
}

// Instances are switched off, checked, and switched on again, all without being made anew.
TEST_F(EchoTest, TuneReachesEveryLiveInstance)
{
	echo_tune(ECHO_NS_VERY_HIGH, true);
	std::vector<void *> sts;
	for (int i = 0; i < 3; i++)
		sts.push_back(make(false, true, true));

	echo_tune(ECHO_NS_OFF, false);
	const std::vector<int16_t> n = test_signal::noise(16000, 300);
	for (void *st : sts) {
		// With both parts off the output equals the input, so neither the suppression nor the gain
		// is still at work.
		EXPECT_EQ(n, run_capture(st, n, 320, 16000, 1));
		struct odict *od = stats(st);
		const struct odict *e = odict_get_obj(od, "echo");
		bool ns = true, agc = true;
		EXPECT_TRUE(odict_get_bool(e, "ns", &ns));
		EXPECT_TRUE(odict_get_bool(e, "agc", &agc));
		EXPECT_FALSE(ns);
		EXPECT_FALSE(agc);
		mem_deref(od);
	}

	echo_tune(ECHO_NS_HIGH, false);
	for (void *st : sts)
		EXPECT_NE(n, run_capture(st, n, 320, 16000, 1));
}

/* The player and the source run on their own threads while the core
 * thread tunes and reads statistics. */
TEST_F(EchoTest, HooksRunOnTheirThreadsWhileTuned)
{
	void *st = make(true, true, true);
	const std::vector<int16_t> far = test_signal::speech(48000, 1.0);

	std::thread player([&] {
		// Each thread works on its own copy, as the hooks write into the samples they are given.
		std::vector<int16_t> f = far;
		for (size_t off = 0; off + 960 <= f.size(); off += 960)
			play(st, f, off, 960, 48000, 1);
	});
	std::thread source([&] {
		std::vector<int16_t> m = far;
		// Frames of 512 samples take the queued path, while the player's 960 are whole blocks.
		for (size_t off = 0; off + 512 <= m.size(); off += 512)
			capture(st, m, off, 512, 48000, 1);
	});
	for (int i = 0; i < 20; i++) {
		// Goes through levels 0 to 3 five times, with gain control on in the even rounds.
		echo_tune(i % 4, i % 2 == 0);
		mem_deref(stats(st));
	}
	player.join();
	source.join();

	// Read after both threads have joined, so the last captured frame is certain to be counted.
	struct odict *od = stats(st);
	int64_t blk = 0;
	EXPECT_TRUE(odict_get_i64(odict_get_obj(od, "echo"), "cap_block",
				  &blk));
	EXPECT_EQ(512, blk);
	mem_deref(od);
}

TEST_F(EchoTest, StatsBeforeAnyFrame)
{
	void *st = make(true, false, true);
	struct odict *od = stats(st);
	const struct odict *e = odict_get_obj(od, "echo");
	ASSERT_NE(nullptr, e);

	// The order of the keys is checked as well as their names, and the null check after the loop
	// makes sure that nothing follows them.
	const char *keys[] = {"aec", "ns", "ns_level", "agc", "cap_block",
			      "ren_block", "cap_fifo_pct", "cap_resets"};
	const struct le *le = e->lst.head;
	for (const char *k : keys) {
		ASSERT_NE(nullptr, le);
		EXPECT_STREQ(k, odict_entry_key(odict_entry_of(le)));
		le = le->next;
	}
	EXPECT_EQ(nullptr, le);
	// Starts at -1 so that the 0 must come from the statistics: without a frame the fill level is
	// 0.
	double pct = -1;
	EXPECT_TRUE(odict_get_dbl(e, "cap_fifo_pct", &pct));
	EXPECT_EQ(0.0, pct);
	mem_deref(od);

	EXPECT_EQ(EINVAL, echo_state_stats(nullptr, od));
	EXPECT_EQ(EINVAL, echo_state_stats(st, nullptr));
}

} // namespace
