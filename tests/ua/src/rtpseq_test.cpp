// The sequence numbers of an RTP source: gaps, late packets, and jumps
// back and forth, across the 16-bit wrap, that restart the numbering once
// a second packet follows.
#include <gtest/gtest.h>

#include "rtpseq.h"

#include <vector>

namespace {

struct SeqCase {
	const char *name;
	std::vector<uint16_t> seqs;
	// steps[i] is the answer expected for seqs[i].
	std::vector<enum rtpseq_step> steps;
	// Packets missing after the whole row, not per step.
	uint32_t lost;
};

constexpr enum rtpseq_step F = RTPSEQ_FIRST, N = RTPSEQ_NEXT,
	B = RTPSEQ_BEHIND, J = RTPSEQ_JUMP, R = RTPSEQ_RESTART;

// Distances are taken modulo 65536: from 50 to 65487 is 99 back, and from 65534 to 2 is 4 ahead,
// which leaves 3 lost. Up to 2999 ahead is a gap and up to 99 back is late; from 3000 ahead or 100
// back it is a jump.
const SeqCase SEQ_CASES[] = {
	{"in order across the wrap", {65534, 65535, 0, 1}, {F, N, N, N}, 0},
	{"gap across the wrap", {65534, 2}, {F, N}, 3},
	{"late and duplicate", {10, 12, 11, 12}, {F, N, B, B}, 0},
	{"99 behind is late", {1000, 901}, {F, B}, 0},
	{"100 behind is a jump", {1000, 900, 1001}, {F, J, N}, 0},
	{"101 behind restarts", {1000, 899, 900}, {F, J, R}, 0},
	{"99 behind across the wrap is late", {50, 65487}, {F, B}, 0},
	{"600 back restarts after two", {1000, 1001, 401, 402, 403},
	 {F, N, J, R, N}, 0},
	{"600 back across the wrap", {598, 599, 65535, 0, 1},
	 {F, N, J, R, N}, 0},
	{"20000 back", {30000, 30001, 10001, 10002}, {F, N, J, R}, 0},
	{"20000 back across the wrap", {5000, 50536, 50537}, {F, J, R}, 0},
	{"2999 ahead is a gap", {100, 3099}, {F, N}, 2998},
	{"3000 ahead is a jump", {100, 3100, 3101}, {F, J, R}, 0},
	{"ahead across the wrap", {60000, 5000, 5001}, {F, J, R}, 0},
	{"a lone stray is left out", {10, 11, 30000, 12, 13},
	 {F, N, J, N, N}, 0},
	{"a stray that the next does not follow", {1000, 400, 1001, 402, 403},
	 {F, J, N, J, R}, 0},
	{"back, then forth within the dropout: a gap",
	 {1000, 400, 401, 1002, 1003}, {F, J, R, N, N}, 600},
	{"back and forth beyond the limits",
	 {30000, 10000, 10001, 30000, 30001, 30002}, {F, J, R, J, R, N}, 0},
	{"lost before a restart stays counted",
	 {10, 12, 5000, 5001, 5003}, {F, N, J, R, N}, 2},
};

// A jump only takes effect when its successor follows: 1000, 899, 900 restarts, while in 1000,
// 900, 1001 the old numbering goes on.
TEST(RtpSeq, JumpsRestartTheNumberingAfterTwoInSequence)
{
	for (const SeqCase &c : SEQ_CASES) {
		SCOPED_TRACE(c.name);
		// Checked first, as the loop indexes both vectors by the same i.
		ASSERT_EQ(c.seqs.size(), c.steps.size());
		struct rtpseq s = {};
		for (size_t i = 0; i < c.seqs.size(); i++)
			EXPECT_EQ(c.steps[i], rtpseq_update(&s, c.seqs[i]))
				<< "packet " << i << ", seq " << c.seqs[i];
		// A restart keeps the earlier losses and adds none for the jump: 10, 12, 5000, 5001, 5003
		// loses 11 and 5002, so 2.
		EXPECT_EQ(c.lost, rtpseq_lost(&s));
	}
}

TEST(RtpSeq, ResetForgetsTheSource)
{
	struct rtpseq s = {};
	EXPECT_EQ(0u, rtpseq_lost(&s));
	EXPECT_EQ(RTPSEQ_FIRST, rtpseq_update(&s, 10));
	EXPECT_EQ(RTPSEQ_NEXT, rtpseq_update(&s, 20));
	// 11 to 19 are missing.
	EXPECT_EQ(9u, rtpseq_lost(&s));

	rtpseq_reset(&s);
	EXPECT_EQ(0u, rtpseq_lost(&s));
	// Without the reset, 40000 after 20 would be a jump, not a first packet.
	EXPECT_EQ(RTPSEQ_FIRST, rtpseq_update(&s, 40000));
	EXPECT_EQ(RTPSEQ_NEXT, rtpseq_update(&s, 40001));
	EXPECT_EQ(0u, rtpseq_lost(&s));
}

} // namespace
