// What a stream plays of the RTP that reaches its port: the peer's SDP
// address, an address learnt from the first packets (a peer behind NAT),
// strangers dropped, learning again after a silence; and of the address,
// one SSRC that a second stream or a burst never displaces.
#include <gtest/gtest.h>

#include "rtpsrc.h"

#include <string>
#include <vector>

namespace {

/* P: the peer's SDP address; N: the peer behind NAT; S: a stranger;
 * Q: the peer's new SDP address. */
struct sa src_addr(char who)
{
	struct sa a;
	switch (who) {
	case 'P': sa_set_str(&a, "192.0.2.10", 4000); break;
	case 'N': sa_set_str(&a, "198.51.100.7", 51000); break;
	case 'S': sa_set_str(&a, "203.0.113.66", 4000); break;
	default:  sa_set_str(&a, "192.0.2.20", 6000); break;
	}
	return a;
}

void src_expect(struct rtpsrc *s, char who)
{
	const struct sa rtp = src_addr(who);
	struct sa rtcp = rtp;
	sa_set_port(&rtcp, sa_port(&rtp) + 1);
	rtpsrc_expect(s, &rtp, &rtcp);
}

struct FromStep {
	char from;       /* 'E': the SDP now gives Q (no packet) */
	uint16_t seq;
	uint64_t at;     /* ms */
	enum rtpsrc_from want;
};

constexpr enum rtpsrc_from Fo = RTPSRC_FOREIGN, Ta = RTPSRC_TAKEN,
	Le = RTPSRC_LEARNING, Mo = RTPSRC_MOVED;

struct FromCase {
	const char *name;
	std::vector<FromStep> steps;
};

const FromCase FROM_CASES[] = {
	{"the SDP's address is taken at once, a stranger never",
	 {{'P', 1, 0, Mo}, {'P', 2, 20, Ta}, {'S', 100, 25, Fo},
	  {'S', 101, 30, Fo}, {'S', 102, 35, Fo}, {'S', 103, 40, Fo},
	  {'P', 3, 40, Ta}}},
	{"behind NAT: learnt after three in sequence",
	 {{'N', 1, 0, Le}, {'N', 2, 20, Le}, {'N', 3, 40, Mo}, {'N', 4, 60, Ta},
	  {'S', 7, 70, Fo}, {'S', 8, 75, Fo}, {'S', 9, 80, Fo}}},
	{"a break in the numbers counts again",
	 {{'N', 1, 0, Le}, {'N', 2, 20, Le}, {'N', 4, 60, Le}, {'N', 5, 80, Le},
	  {'N', 6, 100, Mo}}},
	{"two addresses interleaved: neither is learnt while both send",
	 {{'N', 1, 0, Le}, {'S', 1, 5, Le}, {'N', 2, 20, Le}, {'S', 2, 25, Le},
	  {'N', 3, 40, Le}, {'S', 3, 45, Le}, {'N', 4, 60, Le}, {'N', 5, 80, Le},
	  {'N', 6, 100, Mo}, {'S', 4, 105, Fo}}},
	{"a stranger while the address taken is silent for 2 s is learnt",
	 {{'P', 1, 0, Mo}, {'S', 1, 1999, Fo}, {'S', 2, 2000, Le},
	  {'S', 3, 2020, Le}, {'S', 4, 2040, Mo}, {'S', 5, 2060, Ta},
	  {'P', 2, 2070, Mo}, {'S', 6, 2080, Fo}}},
	{"the SDP's address takes over from a learnt one at any time",
	 {{'N', 1, 0, Le}, {'N', 2, 20, Le}, {'N', 3, 40, Mo}, {'P', 9, 50, Mo},
	  {'N', 4, 60, Fo}, {'P', 10, 70, Ta}}},
	{"a new SDP address: the old one plays until the new is heard",
	 {{'P', 1, 0, Mo}, {'E', 0, 10, Ta}, {'P', 2, 20, Le}, {'Q', 1, 30, Mo},
	  {'P', 3, 40, Fo}, {'Q', 2, 50, Ta}}},
	{"a new SDP address behind NAT is learnt",
	 {{'P', 1, 0, Mo}, {'E', 0, 10, Ta}, {'N', 1, 20, Le}, {'N', 2, 40, Le},
	  {'N', 3, 60, Mo}, {'P', 2, 70, Fo}}},
};

TEST(RtpSrc, TakesTheSdpAddressOrLearnsOneAndDropsStrangers)
{
	for (const FromCase &c : FROM_CASES) {
		SCOPED_TRACE(c.name);
		struct rtpsrc s = {};
		src_expect(&s, 'P');
		for (size_t i = 0; i < c.steps.size(); i++) {
			const FromStep &st = c.steps[i];
			if (st.from == 'E') {
				src_expect(&s, 'Q');
				continue;
			}
			const struct sa from = src_addr(st.from);
			const uint32_t ssrc = st.from;
			EXPECT_EQ(st.want != Fo, rtpsrc_admit(&s, &from, st.at))
				<< "step " << i;
			EXPECT_EQ(st.want, rtpsrc_take(&s, &from, ssrc, st.seq,
						       st.at)) << "step " << i;
		}
	}
}

/* RTCP goes by the host: the peer's on any port, a stranger's only while
 * learning. */
TEST(RtpSrc, RtcpFromThePeersHostOnly)
{
	struct rtpsrc s = {};
	src_expect(&s, 'P');
	struct sa peer_rtcp = src_addr('P'), stranger = src_addr('S');
	sa_set_port(&peer_rtcp, 4001);
	EXPECT_TRUE(rtpsrc_admit_rtcp(&s, &stranger, 0));

	const struct sa peer = src_addr('P');
	ASSERT_EQ(RTPSRC_MOVED, rtpsrc_take(&s, &peer, 1, 1, 0));
	EXPECT_TRUE(rtpsrc_admit_rtcp(&s, &peer_rtcp, 10));
	EXPECT_FALSE(rtpsrc_admit_rtcp(&s, &stranger, 10));
	EXPECT_TRUE(rtpsrc_admit_rtcp(&s, &stranger, 2000));
}

struct SsrcStep {
	uint32_t ssrc;
	uint16_t seq;
	uint64_t at;     /* ms */
	enum rtpsrc_ssrc want;
};

constexpr enum rtpsrc_ssrc Ot = RTPSRC_SSRC_OTHER, Sa = RTPSRC_SSRC_SAME,
	Fi = RTPSRC_SSRC_FIRST, Ne = RTPSRC_SSRC_NEW;

struct SsrcCase {
	const char *name;
	std::vector<SsrcStep> steps;
};

/* A runs 2 s at 20 ms, B interleaved at 10 ms past each of A's. */
std::vector<SsrcStep> ssrc_interleaved()
{
	std::vector<SsrcStep> v;
	for (uint16_t k = 0; k < 100; k++) {
		v.push_back({0xa, (uint16_t)(1 + k), 20u * k, k ? Sa : Fi});
		v.push_back({0xb, (uint16_t)(500 + k), 20u * k + 10, Ot});
	}
	return v;
}

std::vector<SsrcStep> ssrc_burst()
{
	std::vector<SsrcStep> v = {{0xa, 1, 0, Fi}, {0xa, 2, 20, Sa}};
	for (uint16_t k = 0; k < 30; k++)
		v.push_back({0xb, (uint16_t)(900 + k), 30, Ot});
	v.push_back({0xa, 3, 40, Sa});
	return v;
}

const SsrcCase SSRC_CASES[] = {
	{"a second stream interleaved never plays", ssrc_interleaved()},
	{"a burst of another plays nothing", ssrc_burst()},
	{"the one playing stops: the other takes over after its run",
	 {{0xa, 1, 0, Fi}, {0xa, 2, 20, Sa}, {0xb, 1, 40, Ot}, {0xb, 2, 60, Ot},
	  {0xb, 3, 80, Ot}, {0xb, 4, 100, Ot}, {0xb, 5, 120, Ot},
	  {0xb, 6, 140, Ot}, {0xb, 7, 160, Ot}, {0xb, 8, 180, Ne},
	  {0xa, 3, 190, Ot}, {0xb, 9, 200, Sa}}},
	{"a break in the other's numbers restarts its run",
	 {{0xa, 1, 0, Fi}, {0xb, 1, 200, Ot}, {0xb, 2, 220, Ot},
	  {0xb, 4, 240, Ot}, {0xb, 5, 260, Ot}, {0xb, 6, 280, Ot},
	  {0xb, 7, 300, Ne}}},
};

TEST(RtpSrc, AnotherSsrcPlaysOnlyOnceTheOnePlayingStopped)
{
	for (const SsrcCase &c : SSRC_CASES) {
		SCOPED_TRACE(c.name);
		struct rtpsrc s = {};
		for (size_t i = 0; i < c.steps.size(); i++) {
			const SsrcStep &st = c.steps[i];
			EXPECT_EQ(st.want, rtpsrc_ssrc(&s, st.ssrc, st.seq,
						       st.at))
				<< "step " << i << ", ssrc " << st.ssrc;
		}
	}
}

/* An address newly taken brings its own stream: its SSRC plays at once,
 * and the old address's SSRC is another from then on. */
TEST(RtpSrc, AnAddressNewlyTakenPlaysItsSsrcAtOnce)
{
	struct rtpsrc s = {};
	src_expect(&s, 'P');
	const struct sa nat = src_addr('N'), peer = src_addr('P');
	for (uint16_t seq = 1; seq <= 3; seq++) {
		rtpsrc_take(&s, &nat, 0xa, seq, 20u * seq);
		EXPECT_EQ(seq == 1 ? RTPSRC_SSRC_FIRST : RTPSRC_SSRC_SAME,
			  rtpsrc_ssrc(&s, 0xa, seq, 20u * seq));
	}
	ASSERT_EQ(RTPSRC_MOVED, rtpsrc_take(&s, &peer, 0xb, 1, 70));
	EXPECT_EQ(RTPSRC_SSRC_NEW, rtpsrc_ssrc(&s, 0xb, 1, 70));
	EXPECT_EQ(RTPSRC_SSRC_SAME, rtpsrc_ssrc(&s, 0xb, 2, 90));
	EXPECT_EQ(RTPSRC_SSRC_OTHER, rtpsrc_ssrc(&s, 0xa, 4, 95));
}

} // namespace
