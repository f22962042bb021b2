// What a stream plays of the RTP that reaches its port: the peer's SDP
// address, an address learnt from the first packets (a peer behind NAT),
// a better one whenever it comes, the NAT's new port after a silence,
// and strangers dropped, even while the peer is silent; and of the
// address, one SSRC that a second stream or a burst never displaces.
#include <gtest/gtest.h>

#include "rtpsrc.h"

#include <string>
#include <vector>

namespace {

/* P: the peer's SDP address; H: another port on its host (behind a NAT
 * there); V: a port on the host its SIP came from; N: the peer behind NAT
 * on a host no message names; R: N's NAT rebinding, going on with its
 * stream; T: another stream on N's host; S: a stranger; Q: the peer's
 * new SDP address. */
struct sa src_addr(char who)
{
	struct sa a;
	switch (who) {
	case 'P': sa_set_str(&a, "192.0.2.10", 4000); break;
	case 'H': sa_set_str(&a, "192.0.2.10", 5000); break;
	case 'V': sa_set_str(&a, "192.0.2.30", 30000); break;
	case 'N': sa_set_str(&a, "198.51.100.7", 51000); break;
	case 'R': sa_set_str(&a, "198.51.100.7", 52000); break;
	case 'T': sa_set_str(&a, "198.51.100.7", 53000); break;
	case 'S': sa_set_str(&a, "203.0.113.66", 4000); break;
	default:  sa_set_str(&a, "192.0.2.20", 6000); break;
	}
	return a;
}

/* A NAT that rebinds carries the same stream on. */
uint32_t src_ssrc(char who)
{
	return who == 'R' ? 'N' : who;
}

/* The SDP gives who's address ('Z': none, as a hold may), and the SIP
 * came from V's host. */
void src_expect(struct rtpsrc *s, char who)
{
	struct sa rtp, sip;
	if (who == 'Z')
		sa_set_str(&rtp, "0.0.0.0", 4000);
	else
		rtp = src_addr(who);
	struct sa rtcp = rtp;
	sa_set_port(&rtcp, sa_port(&rtp) + 1);
	rtpsrc_expect(s, &rtp, &rtcp);
	sa_set_str(&sip, "192.0.2.30", 5060);
	rtpsrc_expect_sip(s, &sip);
}

struct FromStep {
	char from;       /* 'E', 'Z': the SDP now gives Q, no address */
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
	{"a stranger while the SDP's address is silent is never learnt",
	 {{'P', 1, 0, Mo}, {'S', 1, 1999, Fo}, {'S', 2, 2000, Fo},
	  {'S', 3, 2020, Fo}, {'S', 4, 2040, Fo}, {'S', 5, 20000, Fo},
	  {'P', 2, 20010, Ta}, {'S', 6, 20020, Fo}}},
	{"nor on the SDP's host",
	 {{'P', 1, 0, Mo}, {'H', 1, 2100, Fo}, {'H', 2, 2120, Fo},
	  {'H', 3, 2140, Fo}, {'H', 4, 2160, Fo}}},
	{"behind NAT, a stranger while the peer is silent is never learnt",
	 {{'H', 1, 0, Le}, {'H', 2, 20, Le}, {'H', 3, 40, Mo},
	  {'S', 1, 2100, Fo}, {'S', 2, 2120, Fo}, {'S', 3, 2140, Fo},
	  {'S', 4, 19000, Fo}, {'H', 4, 19010, Ta}, {'S', 5, 19020, Fo}}},
	{"a NAT that rebinds after a silence is followed",
	 {{'N', 1, 0, Le}, {'N', 2, 20, Le}, {'N', 3, 40, Mo},
	  {'S', 1, 2050, Fo}, {'R', 4, 2100, Le}, {'R', 5, 2120, Le},
	  {'R', 6, 2140, Mo}, {'N', 7, 2150, Fo}, {'R', 7, 2160, Ta},
	  {'T', 1, 4200, Le}, {'T', 2, 4220, Le}, {'T', 3, 4240, Mo},
	  {'R', 8, 4250, Mo}}},
	{"another port on the locked host plays while it is silent, until it"
	 " sends again",
	 {{'N', 1, 0, Le}, {'N', 2, 20, Le}, {'N', 3, 40, Mo},
	  {'T', 1, 2039, Fo}, {'T', 1, 2100, Le}, {'T', 2, 2120, Le},
	  {'T', 3, 2140, Mo}, {'T', 4, 2160, Ta}, {'N', 4, 2170, Mo},
	  {'T', 5, 2180, Fo}, {'N', 5, 2190, Ta}}},
	{"at the start, a port on the SDP's host takes over from a stranger",
	 {{'S', 1, 0, Le}, {'S', 2, 20, Le}, {'S', 3, 40, Mo},
	  {'H', 1, 600, Le}, {'S', 4, 605, Ta}, {'H', 2, 620, Le},
	  {'S', 5, 625, Ta}, {'H', 3, 640, Mo}, {'S', 6, 645, Fo},
	  {'H', 4, 660, Ta}, {'S', 7, 2700, Fo}}},
	{"at the start, a port on the SIP's host takes over from a stranger",
	 {{'S', 1, 0, Le}, {'S', 2, 20, Le}, {'S', 3, 40, Mo},
	  {'V', 1, 4000, Le}, {'S', 4, 4005, Ta}, {'V', 2, 4020, Le},
	  {'S', 5, 4025, Ta}, {'V', 3, 4040, Mo}, {'S', 6, 4045, Fo}}},
	{"a peer behind NAT that starts late takes over from a stranger",
	 {{'S', 1, 0, Le}, {'S', 2, 20, Le}, {'S', 3, 40, Mo},
	  {'S', 350, 6990, Ta}, {'H', 1, 7000, Le}, {'S', 351, 7005, Ta},
	  {'H', 2, 7020, Le}, {'S', 352, 7025, Ta}, {'H', 3, 7040, Mo},
	  {'S', 353, 7045, Fo}, {'H', 4, 7060, Ta}, {'S', 500, 10000, Fo}}},
	{"and so does one on the SIP's host, later still",
	 {{'S', 1, 0, Le}, {'S', 2, 20, Le}, {'S', 3, 40, Mo},
	  {'V', 1, 9000, Le}, {'S', 450, 9005, Ta}, {'V', 2, 9020, Le},
	  {'V', 3, 9040, Mo}, {'S', 451, 9045, Fo}, {'V', 4, 9060, Ta}}},
	{"a stranger's five packets that stopped keep nothing",
	 {{'S', 1, 0, Le}, {'S', 2, 20, Le}, {'S', 3, 40, Mo},
	  {'S', 4, 60, Ta}, {'S', 5, 80, Ta}, {'H', 1, 7000, Le},
	  {'H', 2, 7020, Le}, {'H', 3, 7040, Mo}, {'S', 6, 7100, Fo},
	  {'H', 4, 12000, Ta}}},
	{"a host no message names takes nothing from a named one, ever",
	 {{'H', 1, 0, Le}, {'H', 2, 20, Le}, {'H', 3, 40, Mo},
	  {'N', 1, 7000, Fo}, {'N', 2, 7020, Fo}, {'N', 3, 7040, Fo},
	  {'H', 4, 7050, Ta}}},
	{"a peer on a host no message names keeps the call through a"
	 " silence",
	 {{'N', 1, 0, Le}, {'N', 2, 20, Le}, {'N', 3, 40, Mo},
	  {'S', 1, 2100, Fo}, {'S', 2, 2120, Fo}, {'S', 3, 2140, Fo},
	  {'N', 4, 5000, Ta}}},
	{"the SDP's host takes nothing from the SIP's",
	 {{'V', 1, 0, Le}, {'V', 2, 20, Le}, {'V', 3, 40, Mo},
	  {'H', 1, 60, Fo}, {'H', 2, 80, Fo}, {'H', 3, 100, Fo}}},
	{"a stranger beside a better run does not break it",
	 {{'S', 1, 0, Le}, {'H', 1, 5, Le}, {'S', 2, 20, Le}, {'H', 2, 25, Le},
	  {'S', 3, 40, Le}, {'H', 3, 45, Mo}, {'S', 4, 60, Fo}}},
	{"a run that stopped does not hold off another",
	 {{'H', 1, 0, Le}, {'S', 1, 200, Le}, {'S', 2, 220, Le},
	  {'S', 3, 240, Mo}}},
	{"the SDP's address takes over from a learnt one at any time",
	 {{'N', 1, 0, Le}, {'N', 2, 20, Le}, {'N', 3, 40, Mo}, {'P', 9, 50, Mo},
	  {'N', 4, 60, Fo}, {'P', 10, 70, Ta}}},
	{"a new SDP address: the old one plays until the new is heard",
	 {{'P', 1, 0, Mo}, {'E', 0, 10, Ta}, {'P', 2, 20, Le}, {'Q', 1, 30, Mo},
	  {'P', 3, 40, Fo}, {'Q', 2, 50, Ta}}},
	{"a new SDP address behind NAT is learnt",
	 {{'P', 1, 0, Mo}, {'E', 0, 10, Ta}, {'N', 1, 20, Le}, {'N', 2, 40, Le},
	  {'N', 3, 60, Mo}, {'P', 2, 70, Fo}}},
	{"an SDP without an address (a hold) changes nothing",
	 {{'P', 1, 0, Mo}, {'Z', 0, 10, Ta}, {'S', 1, 2100, Fo},
	  {'S', 2, 2120, Fo}, {'S', 3, 2140, Fo}, {'P', 2, 2150, Ta}}},
};

TEST(RtpSrc, TakesTheSdpAddressOrLearnsOneAndDropsStrangers)
{
	for (const FromCase &c : FROM_CASES) {
		SCOPED_TRACE(c.name);
		struct rtpsrc s = {};
		src_expect(&s, 'P');
		for (size_t i = 0; i < c.steps.size(); i++) {
			const FromStep &st = c.steps[i];
			if (st.from == 'E' || st.from == 'Z') {
				src_expect(&s, st.from == 'E' ? 'Q' : 'Z');
				continue;
			}
			const struct sa from = src_addr(st.from);
			const uint32_t ssrc = src_ssrc(st.from);
			EXPECT_EQ(st.want != Fo, rtpsrc_admit(&s, &from, st.at))
				<< "step " << i;
			EXPECT_EQ(st.want, rtpsrc_take(&s, &from, ssrc, st.seq,
						       st.at)) << "step " << i;
		}
	}
}

/* RTCP goes by the host: the peer's on any port, a stranger's only while
 * RTP may be learnt from it, never once the peer was heard. */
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
	EXPECT_FALSE(rtpsrc_admit_rtcp(&s, &stranger, 20000));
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
