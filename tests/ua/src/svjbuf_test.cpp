// The RTP jitter buffer with a fake clock: playout times, refused and
// counted packets, overflow, gaps and the catch-up with a fast sender.
#include <gtest/gtest.h>

#include "fake_clock.h"
#include "log_capture.h"
#include "svjbuf.h"

#include <cerrno>
#include <map>
#include <string>

namespace {

class SvjbufTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(0, svjbuf_alloc(&jb_, 80, 250, 50));
		svjbuf_set_srate(jb_, 8000);
	}
	void TearDown() override { mem_deref(jb_); }

	/* Puts packet seq with timestamp ts, arriving now. */
	int put(uint16_t seq, uint32_t ts, uint32_t ssrc = 0x1234)
	{
		struct rtp_header hdr = {};
		hdr.ver = 2;
		hdr.pt = 0;
		hdr.seq = seq;
		hdr.ts = ts;
		hdr.ssrc = ssrc;
		struct mbuf *mb = mbuf_alloc(4);
		(void)mbuf_write_u16(mb, seq);
		mb->pos = 0;
		const int err = svjbuf_put(jb_, &hdr, clock_.media_now(), mb);
		mem_deref(mb);
		return err;
	}

	/* The sequence number of the packet got, or -err. */
	int get()
	{
		struct rtp_header hdr;
		struct mbuf *mb = nullptr;
		const int err = svjbuf_get(jb_, &hdr, &mb);
		mem_deref(mb);
		return err == 0 || err == EAGAIN ? hdr.seq : -err;
	}

	struct svjbuf_stat stat() const
	{
		struct svjbuf_stat st;
		EXPECT_EQ(0, svjbuf_stats(jb_, &st));
		return st;
	}

	LogCapture log_;
	FakeClock clock_{FakeClock::media};
	struct svjbuf *jb_ = nullptr;
};

TEST_F(SvjbufTest, FixedTypePlaysOutAtTheMinimumDelay)
{
	/* Steady 20 ms packets: each is due 80 ms after it arrived. */
	for (uint16_t seq = 1; seq <= 10; seq++) {
		ASSERT_EQ(0, put(seq, 1000 + 160u * seq));
		if (seq == 1) {
			EXPECT_EQ(80, svjbuf_next_play(jb_));
		}
		clock_.advance_media(79);
		EXPECT_EQ(-ENOENT, get()) << seq;
		clock_.advance_media(1);
		EXPECT_EQ(seq, get());
		clock_.advance_media(20 - 80);
	}
	EXPECT_EQ(80u, stat().c_delay);
	EXPECT_EQ(10u, stat().n_put);
	EXPECT_EQ(0u, stat().n_late);
	EXPECT_EQ(0u, stat().n_lost);
}

TEST_F(SvjbufTest, DuplicatesAndPlayedPacketsAreRefused)
{
	ASSERT_EQ(0, put(1, 160));
	ASSERT_EQ(0, put(2, 320));
	EXPECT_EQ(EALREADY, put(2, 320));
	EXPECT_EQ(1u, stat().n_dups);
	EXPECT_EQ(2u, stat().c_packets);

	clock_.advance_media(100);
	EXPECT_EQ(1, get());
	EXPECT_EQ(ETIMEDOUT, put(1, 160));
	EXPECT_EQ(ETIMEDOUT, put(0, 0));
	EXPECT_EQ(2u, stat().n_late_lost);
	EXPECT_EQ(3u, stat().n_put);
}

TEST_F(SvjbufTest, OutOfOrderPacketsAreSortedAndCounted)
{
	ASSERT_EQ(0, put(1, 160));
	ASSERT_EQ(0, put(3, 480));
	ASSERT_EQ(0, put(2, 320));
	ASSERT_EQ(0, put(5, 800));
	ASSERT_EQ(0, put(4, 640));
	EXPECT_EQ(2u, stat().n_oos);

	clock_.advance_media(200);
	for (int seq = 1; seq <= 5; seq++)
		EXPECT_EQ(seq, get());
	EXPECT_EQ(0u, stat().n_lost);
}

TEST_F(SvjbufTest, PacketDelayedBeyondTheBufferIsLate)
{
	ASSERT_EQ(0, put(1, 160));
	clock_.advance_media(20 + 100);
	ASSERT_EQ(0, put(2, 320));
	EXPECT_EQ(1u, stat().n_late);
	EXPECT_EQ(1, get());
	EXPECT_EQ(2, get());
}

TEST_F(SvjbufTest, FullBufferDropsTheOldestPacket)
{
	mem_deref(jb_);
	ASSERT_EQ(0, svjbuf_alloc(&jb_, 80, 250, 3));
	svjbuf_set_srate(jb_, 8000);

	for (uint16_t seq = 1; seq <= 4; seq++)
		ASSERT_EQ(0, put(seq, 160u * seq));
	EXPECT_EQ(1u, stat().n_overflow);
	EXPECT_EQ(3u, stat().c_packets);
	EXPECT_TRUE(log_.has("jbuf: drop 1 old frame seq=1 (total dropped 1)\n",
			     LEVEL_DEBUG));

	clock_.advance_media(100);
	EXPECT_EQ(2, get());
}

TEST_F(SvjbufTest, GetsCountTheGapsAsLost)
{
	const struct {
		uint16_t first, second;
		uint32_t lost;
	} cases[] = {
		{1, 2, 0},
		{1, 4, 2},          /* a gap of three numbers */
		{65534, 65535, 0},
		{65534, 1, 2},      /* across the wrap: 65535 and 0 missing */
	};
	for (const auto &c : cases) {
		svjbuf_flush(jb_);
		ASSERT_EQ(0, put(c.first, 1000));
		ASSERT_EQ(0, put(c.second, 1160));
		clock_.advance_media(100);
		EXPECT_EQ(c.first, get());
		EXPECT_EQ(c.second, get());
		EXPECT_EQ(c.lost, stat().n_lost) << c.first << "->" << c.second;
	}
}

TEST_F(SvjbufTest, GetSaysWhenAnotherPacketIsDue)
{
	ASSERT_EQ(0, put(1, 160));
	ASSERT_EQ(0, put(2, 320));
	clock_.advance_media(100);

	struct rtp_header hdr;
	struct mbuf *mb = nullptr;
	EXPECT_EQ(EAGAIN, svjbuf_get(jb_, &hdr, &mb));
	mb = (struct mbuf *)mem_deref(mb);
	EXPECT_EQ(0, svjbuf_get(jb_, &hdr, &mb));
	mb = (struct mbuf *)mem_deref(mb);
	EXPECT_EQ(ENOENT, svjbuf_get(jb_, &hdr, &mb));
	EXPECT_EQ(nullptr, mb);
	EXPECT_EQ(3u, stat().n_get);
}

TEST_F(SvjbufTest, NextPlayNeedsTheSuccessorOfTheLastPlayed)
{
	EXPECT_EQ(-ENOENT, svjbuf_next_play(jb_));
	ASSERT_EQ(0, put(7, 160));
	EXPECT_EQ(-100, svjbuf_next_play(jb_));

	clock_.advance_media(80);
	EXPECT_EQ(7, get());
	ASSERT_EQ(0, put(8, 320));
	EXPECT_EQ(20, svjbuf_next_play(jb_));
	ASSERT_EQ(0, put(10, 640));
	clock_.advance_media(20);
	EXPECT_EQ(0, svjbuf_next_play(jb_));
	EXPECT_EQ(8, get());
	EXPECT_EQ(-100, svjbuf_next_play(jb_));

	svjbuf_flush(jb_);
	ASSERT_EQ(0, put(11, 800));
	EXPECT_EQ(-100, svjbuf_next_play(jb_));
}

TEST_F(SvjbufTest, FlushClearsAllButTheFlushCount)
{
	ASSERT_EQ(0, put(1, 160));
	ASSERT_EQ(EALREADY, put(1, 160));
	svjbuf_flush(jb_);
	svjbuf_flush(jb_);

	const struct svjbuf_stat st = stat();
	EXPECT_EQ(0u, st.n_put);
	EXPECT_EQ(0u, st.n_dups);
	EXPECT_EQ(0u, st.c_packets);
	EXPECT_EQ(2u, st.n_flush);

	/* Not running any more: an old number is accepted again. */
	EXPECT_EQ(0, put(1, 160));
}

TEST_F(SvjbufTest, NewSourceFlushesTheBuffer)
{
	ASSERT_EQ(0, put(1, 160, 0xaaaa));
	ASSERT_EQ(0, put(2, 320, 0xaaaa));
	ASSERT_EQ(0, put(900, 99999, 0xbbbb));
	EXPECT_EQ(1u, stat().n_flush);
	EXPECT_EQ(1u, stat().c_packets);
	clock_.advance_media(100);
	EXPECT_EQ(900, get());
}

TEST_F(SvjbufTest, FastSenderIsCaughtUpAfterItsWindow)
{
	/* The sender's clock runs 0.3 % fast: its 20 ms packets come every
	 * 19.94 ms of ours. Within the first 10 s window the skew passes
	 * 20 ms; the first put after the window drops its packet once and
	 * re-bases the transit. */
	const uint64_t start_us = clock_.media_now() * 1000;
	int dropped_at = -1;
	uint32_t skew_before = 0;
	int delivered = 0;

	for (int i = 0; i < 600; i++) {
		clock_.set_media((start_us + (uint64_t)i * 20000 * 1000 / 1003) / 1000);
		const int err = put((uint16_t)(i + 1), 160u * (uint32_t)i);
		if (err == ETIME) {
			ASSERT_EQ(-1, dropped_at) << "dropped twice";
			dropped_at = i;
			skew_before = (uint32_t)stat().c_skew;
		}
		else {
			ASSERT_EQ(0, err) << i;
		}
		while (get() > 0)
			++delivered;
	}
	/* 10 s of our clock after the first packet: packet 502. */
	EXPECT_EQ(502, dropped_at);
	EXPECT_GT(skew_before, 20u);
	EXPECT_LT(skew_before, 35u);
	EXPECT_EQ(0u, stat().n_late);
	/* One packet's worth of the sender's extra audio is gone; the gap
	 * shows as one lost packet. */
	EXPECT_EQ(599 - (int)stat().c_packets, delivered);
	EXPECT_EQ(1u, stat().n_lost);
}

/* A sender that restarts its sequence numbers under the same SSRC (a
 * media server or SBC that re-anchors the call): the first packet of the
 * new numbering is left out, the second restarts the buffer, and from it
 * on every packet plays out at the minimum delay again. Timestamps may
 * jump along. A step back within the misorder limit is late packets, a
 * step forward within the dropout limit a gap. */
TEST_F(SvjbufTest, SequenceJumpRestartsAfterTwoInSequence)
{
	struct JumpCase {
		const char *name;
		uint16_t from;       /* sequence number of the first packet */
		int32_t seq_jump;    /* from the last number */
		int64_t ts_jump;     /* samples, from the timestamp that would */
		int first_put;       /* the first two puts after the jump */
		int second_put;
	};
	const JumpCase cases[] = {
		{"600 back", 1000, -600, 0, ERANGE, 0},
		{"600 back, timestamps 10 s back", 1000, -600, -80000, ERANGE,
		 0},
		{"600 back across the wrap", 65520, -600, -96000, ERANGE, 0},
		{"20000 back", 30000, -20000, 0, ERANGE, 0},
		{"20000 back across the wrap", 5000, -20000, 123456, ERANGE, 0},
		{"101 back", 1000, -101, -16000, ERANGE, 0},
		{"5000 ahead, timestamps 10 min ahead", 1000, 5000, 4800000,
		 ERANGE, 0},
		{"5000 ahead across the wrap, timestamps back", 62000, 5000,
		 -4800000, ERANGE, 0},
		{"99 back is late", 1000, -99, 0, ETIMEDOUT, ETIMEDOUT},
		{"2999 ahead is a gap", 1000, 2999, 0, 0, 0},
	};
	constexpr int RUN = 20;

	for (const JumpCase &c : cases) {
		SCOPED_TRACE(c.name);
		mem_deref(jb_);
		ASSERT_EQ(0, svjbuf_alloc(&jb_, 80, 250, 50));
		svjbuf_set_srate(jb_, 8000);

		/* seq -> ms from its put to its get */
		std::map<uint16_t, uint64_t> put_at, waited;
		auto send = [&](uint16_t seq, uint32_t ts) {
			const int err = put(seq, ts);
			put_at[seq] = clock_.media_now();
			clock_.advance_media(20);
			for (int got; (got = get()) >= 0;)
				waited[(uint16_t)got] =
					clock_.media_now() - put_at[(uint16_t)got];
			return err;
		};

		uint32_t ts = 1000;
		for (int k = 0; k < RUN; k++, ts += 160)
			ASSERT_EQ(0, send((uint16_t)(c.from + k), ts));
		const uint16_t first = (uint16_t)(c.from + RUN - 1 + c.seq_jump);
		ts = (uint32_t)((int64_t)ts + c.ts_jump);
		EXPECT_EQ(c.first_put, send(first, ts));
		EXPECT_EQ(c.second_put, send((uint16_t)(first + 1), ts + 160));
		for (int k = 2; k < RUN; k++)
			(void)send((uint16_t)(first + k), ts + 160u * k);
		clock_.advance_media(300);
		for (int got; (got = get()) >= 0;)
			waited[(uint16_t)got] = 0;

		if (c.second_put)
			continue;
		/* From the second packet of the new numbering on, each one
		 * within a packet time of the minimum delay. */
		for (int k = 1; k < RUN - 5; k++) {
			const uint16_t seq = (uint16_t)(first + k);
			ASSERT_EQ(1u, waited.count(seq)) << "seq " << seq;
			EXPECT_GE(waited[seq], 80u) << "seq " << seq;
			EXPECT_LE(waited[seq], 100u) << "seq " << seq;
		}
	}
}

TEST_F(SvjbufTest, RefusedArguments)
{
	struct svjbuf *jb = nullptr;
	EXPECT_EQ(EINVAL, svjbuf_alloc(&jb, 80, 250, 0));
	EXPECT_EQ(EINVAL, svjbuf_alloc(nullptr, 80, 250, 1));

	struct rtp_header hdr = {};
	EXPECT_EQ(EINVAL, svjbuf_put(jb_, &hdr, 0, nullptr));
	EXPECT_TRUE(log_.has("jbuf: invalid ts_arrive header!\n", LEVEL_DEBUG));
	EXPECT_EQ(EINVAL, svjbuf_put(jb_, nullptr, 1, nullptr));
	EXPECT_EQ(EINVAL, svjbuf_put(nullptr, &hdr, 1, nullptr));

	svjbuf_set_srate(jb_, 0);
	EXPECT_EQ(EINVAL, put(1, 160));
	EXPECT_TRUE(log_.has("jbuf: no clock srate set!\n", LEVEL_WARN));

	struct mbuf *mb;
	EXPECT_EQ(EINVAL, svjbuf_get(jb_, nullptr, &mb));
	EXPECT_EQ(-EINVAL, svjbuf_next_play(nullptr));
	EXPECT_EQ(EINVAL, svjbuf_stats(jb_, nullptr));
}

TEST_F(SvjbufTest, DebugDump)
{
	ASSERT_EQ(0, put(1, 160));
	ASSERT_EQ(0, put(3, 480));
	clock_.advance_media(100);
	EXPECT_EQ(1, get());
	EXPECT_EQ(3, get());

	char buf[512];
	ASSERT_GT(re_snprintf(buf, sizeof(buf), "%H", svjbuf_debug, jb_), 0);
	EXPECT_EQ(std::string("--- jitter buffer debug---\n"
			      " running=1 min=80ms cur=0 max=250ms [packets]\n"
			      " seq_put=3\n"
			      " Stat: put=2 get=2 oos=0 dup=0 late=0 or=0 flush=0"
			      "       put/get_ratio=100% lost=1 (50.00%)\n"),
		  buf);
}

} // namespace
