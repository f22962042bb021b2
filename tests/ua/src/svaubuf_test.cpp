// The audio frame buffer: filling, underruns, overruns, ordering and the
// first-read trim.
#include <gtest/gtest.h>

#include "svaubuf.h"

#include <cerrno>
#include <vector>

namespace {

/* 16-bit mono frames at 8000 Hz whose samples all carry one mark, so a
 * read shows which frame its audio came from. */
class SvaubufTest : public ::testing::Test {
protected:
	void TearDown() override { mem_deref(ab_); }

	// An ASSERT in a helper returns only from the helper: if the allocation fails, the test goes
	// on with a null ab_. Call it once per test, as TearDown releases just the last buffer.
	void make(size_t min_sz, size_t max_sz)
	{
		ASSERT_EQ(0, svaubuf_alloc(&ab_, min_sz, max_sz));
	}

	// bytes / 2 samples are written, so sizes should be even: 500 bytes are 250 samples. The
	// default ts of 0 means "no timestamp" to the buffer. The samples are gone on return, so later
	// reads rely on the buffer's own copy.
	int write(size_t bytes, int16_t mark, uint64_t ts = 0)
	{
		std::vector<int16_t> s(bytes / 2, mark);
		struct auframe af;
		auframe_init(&af, SAMPFMT_S16LE, s.data(), s.size(), 8000, 1);
		af.timestamp = ts;
		return svaubuf_write_auframe(ab_, &af);
	}

	/* Reads bytes into out; returns the underrun flag. */
	bool read(size_t bytes, std::vector<int16_t> &out, struct auframe *afp = nullptr)
	{
		// Neither silence nor a mark used here: samples the read leaves untouched fail both
		// checks.
		out.assign(bytes / 2, 0x7777);
		struct auframe af;
		// Rate and channels start at 0, so values found afterwards came from the buffer.
		auframe_init(&af, SAMPFMT_S16LE, out.data(), out.size(), 0, 0);
		const bool ur = svaubuf_read_auframe_ur(ab_, &af);
		if (afp)
			*afp = af;
		return ur;
	}

	struct svaubuf_stat stat() const
	{
		struct svaubuf_stat st = {};
		EXPECT_EQ(0, svaubuf_stats(ab_, &st));
		return st;
	}

	// The range is half open and counts samples, not bytes; an empty range passes, and to must not
	// exceed v.size().
	static bool all(const std::vector<int16_t> &v, size_t from, size_t to,
			int16_t mark)
	{
		for (size_t i = from; i < to; i++)
			if (v[i] != mark)
				return false;
		return true;
	}

	struct svaubuf *ab_ = nullptr;
};

TEST_F(SvaubufTest, ReadsGiveSilenceUntilTheMinimumArrived)
{
	make(1920, 0);
	std::vector<int16_t> out;

	ASSERT_EQ(0, write(960, 1));
	EXPECT_TRUE(read(960, out));
	EXPECT_TRUE(all(out, 0, out.size(), 0));
	EXPECT_FALSE(stat().started);
	// A silent read while filling returns the underrun flag but leaves the counter alone.
	EXPECT_EQ(0u, stat().underrun);

	// The second frame takes the fill from 960 to 0. The silent read consumed nothing, so frame 1
	// is still first.
	ASSERT_EQ(0, write(960, 2));
	EXPECT_FALSE(read(960, out));
	EXPECT_TRUE(stat().started);
	EXPECT_TRUE(all(out, 0, out.size(), 1));
	EXPECT_FALSE(read(960, out));
	EXPECT_TRUE(all(out, 0, out.size(), 2));
}

TEST_F(SvaubufTest, UnderrunCopiesWhatThereIsAndFillsAgain)
{
	make(960, 0);
	std::vector<int16_t> out;
	ASSERT_EQ(0, write(960, 1));
	ASSERT_FALSE(read(960, out));

	ASSERT_EQ(0, write(500, 2));
	EXPECT_TRUE(read(960, out));
	EXPECT_EQ(1u, stat().underrun);
	EXPECT_TRUE(all(out, 0, 250, 2));
	EXPECT_TRUE(all(out, 250, 480, 0));
	// The short read drained the 500 bytes and set the fill back to the full wish size.
	EXPECT_EQ(0u, stat().cur_sz);
	EXPECT_EQ(960u, stat().fill_sz);

	/* Filling again: silence until the wish size arrived, and the silent
	 * reads are not counted as underruns. */
	ASSERT_EQ(0, write(480, 3));
	EXPECT_TRUE(read(960, out));
	EXPECT_TRUE(all(out, 0, out.size(), 0));
	ASSERT_EQ(0, write(480, 4));
	EXPECT_FALSE(read(960, out));
	EXPECT_TRUE(all(out, 0, 240, 3));
	EXPECT_TRUE(all(out, 240, 480, 4));
	EXPECT_EQ(1u, stat().underrun);
}

TEST_F(SvaubufTest, WishSmallerThanAFrameDoesNotStall)
{
	make(100, 0);
	std::vector<int16_t> out;

	ASSERT_EQ(0, write(960, 1));
	// A frame larger than the remaining fill does not lower it; the next silent read clears it
	// instead, otherwise the buffer would stay silent.
	EXPECT_EQ(100u, stat().fill_sz);
	EXPECT_TRUE(read(960, out));
	EXPECT_EQ(0u, stat().fill_sz);

	/* The first delivering read keeps at least one read of audio. */
	EXPECT_FALSE(read(960, out));
	EXPECT_TRUE(all(out, 0, out.size(), 1));
}

TEST_F(SvaubufTest, FramesAreOrderedByTimestamp)
{
	make(0, 0);
	std::vector<int16_t> out;
	struct auframe af;

	// Equal timestamps keep their order of arrival, while the later write with 20000 sorts ahead
	// of both.
	ASSERT_EQ(0, write(320, 2, 40000));
	ASSERT_EQ(0, write(320, 3, 40000));
	ASSERT_EQ(0, write(320, 1, 20000));

	for (int16_t mark : {1, 2, 3}) {
		EXPECT_FALSE(read(320, out, &af));
		EXPECT_TRUE(all(out, 0, out.size(), mark)) << mark;
	}
}

TEST_F(SvaubufTest, ReadTakesTheMetadataAndPartReadsAdvanceTheTimestamp)
{
	make(0, 0);
	std::vector<int16_t> out;
	struct auframe af;

	ASSERT_EQ(0, write(320, 1, 1000000)); /* 20 ms at 8000 Hz */
	EXPECT_FALSE(read(160, out, &af));
	EXPECT_EQ(1000000u, af.timestamp);
	EXPECT_EQ(8000u, af.srate);
	EXPECT_EQ(1u, af.ch);
	EXPECT_FALSE(read(160, out, &af));
	// The first 160 bytes were 80 samples, 10 ms at 8000 Hz: 1000000 + 10000 us.
	EXPECT_EQ(1010000u, af.timestamp);
}

TEST_F(SvaubufTest, FramesWithoutTimestampGetTheirStreamPosition)
{
	make(0, 0);
	std::vector<int16_t> out;
	struct auframe af;

	// 320 bytes are 160 samples, 20 ms, so the second frame starts at 20000 us.
	ASSERT_EQ(0, write(320, 1));
	ASSERT_EQ(0, write(320, 2));
	EXPECT_FALSE(read(320, out, &af));
	EXPECT_EQ(0u, af.timestamp);
	EXPECT_FALSE(read(320, out, &af));
	EXPECT_EQ(20000u, af.timestamp);
}

TEST_F(SvaubufTest, OverrunDropsTheOldestFrame)
{
	make(0, 9600);
	for (int16_t i = 1; i <= 10; i++)
		ASSERT_EQ(0, write(960, i));
	// Ten frames fill the 9600 bytes exactly; reaching the maximum is not yet an overrun.
	EXPECT_EQ(0u, stat().overrun);

	ASSERT_EQ(0, write(960, 11));
	EXPECT_EQ(1u, stat().overrun);
	EXPECT_EQ(9600u, stat().cur_sz);

	std::vector<int16_t> out;
	// With a wish size of 0 the first read trims nothing, so the oldest frame left, 2, comes out.
	EXPECT_FALSE(read(960, out));
	EXPECT_TRUE(all(out, 0, out.size(), 2));
}

TEST_F(SvaubufTest, FirstDeliveringReadTrimsOnce)
{
	make(1920, 0);
	for (int16_t i = 1; i <= 5; i++)
		ASSERT_EQ(0, write(1000, i));

	/* 1920 - 1000 = 920 bytes of fill are left for a read to clear. */
	std::vector<int16_t> out;
	EXPECT_TRUE(read(960, out));
	EXPECT_FALSE(stat().started);

	EXPECT_FALSE(read(960, out));
	/* 5000 bytes trimmed to 1000 (at most 1920), then 960 read. */
	EXPECT_TRUE(all(out, 0, out.size(), 5));
	// Whole frames are dropped: 2000 bytes would still exceed 1920, so only frame 5 stays, and
	// 1000 - 960 = 40.
	EXPECT_EQ(40u, stat().cur_sz);

	for (int16_t i = 6; i <= 9; i++)
		ASSERT_EQ(0, write(1000, i));
	EXPECT_FALSE(read(960, out));
	EXPECT_EQ(4040u - 960u, stat().cur_sz); /* no second trim */
}

TEST_F(SvaubufTest, FlushAndResizeFillAgainButKeepTheCounts)
{
	make(960, 0);
	std::vector<int16_t> out;
	ASSERT_EQ(0, write(960, 1));
	ASSERT_FALSE(read(960, out));
	// Reading the empty buffer counts the one underrun expected below.
	ASSERT_TRUE(read(960, out));

	// This write clears the fill, so the 960 seen afterwards comes from the flush.
	ASSERT_EQ(0, write(960, 2));
	svaubuf_flush(ab_);
	EXPECT_EQ(0u, stat().cur_sz);
	EXPECT_EQ(960u, stat().fill_sz);
	EXPECT_EQ(1u, stat().underrun);
	EXPECT_TRUE(stat().started);

	ASSERT_EQ(0, write(960, 3));
	ASSERT_EQ(0, svaubuf_resize(ab_, 1920, 3840));
	// A resize also discards the audio held, here frame 3.
	EXPECT_EQ(0u, stat().cur_sz);
	EXPECT_EQ(1920u, stat().wish_sz);
	EXPECT_EQ(1920u, stat().fill_sz);
}

TEST_F(SvaubufTest, AppendReferencesTheBytes)
{
	make(0, 0);
	struct mbuf *mb = mbuf_alloc(8);
	ASSERT_NE(nullptr, mb);
	const int16_t s[4] = {1, 2, 3, 4};
	ASSERT_EQ(0, mbuf_write_mem(mb, (const uint8_t *)s, sizeof(s)));
	// Writing left pos at the end, 8; from 2 on, s[0] is skipped and 6 bytes remain.
	mb->pos = 2; /* only the unread bytes count */

	ASSERT_EQ(0, svaubuf_append_auframe(ab_, mb, nullptr));
	// The buffer holds its own reference, so the bytes outlive this one.
	mem_deref(mb);
	EXPECT_EQ(6u, svaubuf_cur_size(ab_));

	std::vector<int16_t> out;
	EXPECT_FALSE(read(6, out));
	EXPECT_EQ((std::vector<int16_t>{2, 3, 4}), out);
}

TEST_F(SvaubufTest, MissingArguments)
{
	struct auframe af;
	auframe_init(&af, SAMPFMT_S16LE, nullptr, 0, 8000, 1);

	EXPECT_EQ(EINVAL, svaubuf_alloc(nullptr, 0, 0));
	EXPECT_EQ(EINVAL, svaubuf_write_auframe(nullptr, &af));
	EXPECT_EQ(EINVAL, svaubuf_append_auframe(nullptr, nullptr, nullptr));
	// A read has no error code: bad arguments are reported as an underrun.
	EXPECT_TRUE(svaubuf_read_auframe_ur(nullptr, &af));
	EXPECT_EQ(0u, svaubuf_cur_size(nullptr));
	EXPECT_EQ(EINVAL, svaubuf_resize(nullptr, 0, 0));

	// With a real buffer, the refusals below can only come from the other arguments.
	make(0, 0);
	EXPECT_EQ(EINVAL, svaubuf_write_auframe(ab_, nullptr));
	EXPECT_EQ(EINVAL, svaubuf_append_auframe(ab_, nullptr, nullptr));
	EXPECT_TRUE(svaubuf_read_auframe_ur(ab_, nullptr));
	af.sampc = 160;   /* samples promised, none given */
	EXPECT_EQ(EINVAL, svaubuf_write_auframe(ab_, &af));
	EXPECT_EQ(0u, svaubuf_cur_size(ab_));
}

} // namespace
