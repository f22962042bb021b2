// A stranger on another host sends an in-sequence stream to a call's RTP
// port (RTP injection): while the peer is silent, from the moment the
// call is answered, or while the peer holds the call; from the answer
// also against a caller that listens first and starts seconds later,
// the stranger sending all along, five packets, or until it stops. The
// peer is behind NAT (its packets come from another port than its SDP's,
// on the SDP's host, on the host its SIP came from, or on a host no
// message names), or sends from its SDP's address; a NAT may rebind
// while the peer is silent. The peer is heard again within a second of
// resuming, the stranger never once the peer is heard.
#include "rtp_source_fixture.h"

namespace {

constexpr uint32_t OTHER_SDP_HOST = INADDR_LOOPBACK + 2;  /* 127.0.0.3 */
constexpr uint32_t UNNAMED_HOST = INADDR_LOOPBACK + 3;    /* 127.0.0.4 */

/* Where the peer's packets come from. */
enum class From {
	SDP,          /* its SDP's address */
	SDP_HOST,     /* another port of its SDP's host */
	SIP_HOST,     /* the host its SIP came from; the SDP names another */
	UNNAMED,      /* a host no message names */
};

/* When the stranger sends. */
enum class Stranger {
	IN_SILENCE,   /* while the peer is silent for 3 s */
	FROM_ANSWER,  /* from the answer; the peer starts 0.6 s later */
};

struct StrangerCase {
	const char *name;
	const char *jitter_buffer;    /* more of the "audio" start option */
	From from;
	Stranger stranger;
	bool rebind;                  /* the peer resumes from a new port */
};

class StrangerRtpIntegration : public RtpSourceIntegration {
protected:
	/* What was played, after the call ended, where the stranger sent
	 * ahead_n packets before the peer's first: the peer is heard within
	 * a second of its first packet (the stranger played no more than
	 * its packets before that second's end) and within a second of
	 * each time it resumed, and the stranger never once the peer is
	 * heard (but for what the buffers held). When the peer's first
	 * packet left peer_at packet times after the stranger's first, its
	 * tone plays within 2 s of it, counted in the player's 20 ms blocks
	 * from the stranger's first one. */
	void expect_peer_heard_stranger_not(size_t ahead_n = 0,
					    size_t peer_at = SIZE_MAX)
	{
		uint32_t srate = 0;
		const std::vector<int16_t> pcm = wav_read(speaker(), &srate);
		const PlayedTones played(pcm, srate);
		const size_t first = played.first_peer();
		ASSERT_LT(first, played.blocks()) << "the peer was never heard";
		EXPECT_LE(played.other_from(0), ahead_n + SECOND_BLOCKS)
			<< "the peer was heard late";
		const size_t stranger = played.first_other();
		if (peer_at != SIZE_MAX && stranger < first) {
			EXPECT_LE(first - stranger, peer_at + 2 * SECOND_BLOCKS)
				<< "the peer was heard late";
		}
		EXPECT_LT(played.longest_silence_ms(500),
			  far->longest_pause_ms() + 1000);
		EXPECT_EQ(0u, played.other_from(first + BUFFERED_BLOCKS))
			<< "the stranger was played";
	}

	/* Waits until the peer's clock has run n packet times. */
	bool ticks_reach(size_t n)
	{
		return eventually_within(ms(30000), [&] {
			return far->ticks() >= n;
		});
	}

	static constexpr size_t SECOND_BLOCKS = 1000 / PlayedTones::BLOCK_MS;
	/* 200 ms: the jitter buffer's and the player's share of what a
	 * source that is left still plays. */
	static constexpr size_t BUFFERED_BLOCKS = 200 / PlayedTones::BLOCK_MS;
};

class StrangerIntegration
	: public StrangerRtpIntegration,
	  public ::testing::WithParamInterface<StrangerCase> {};

/* In a call to a sipp callee whose media the test sends, the stranger
 * sends; the peer then talks 5 s, 3 s of them beside the stranger. */
TEST_P(StrangerIntegration, ThePeerIsHeardAndTheStrangerNever)
{
	const StrangerCase &c = GetParam();
	const bool sdp_elsewhere = c.from == From::SIP_HOST ||
		c.from == From::UNNAMED;
	PacedRtpPeer peer(c.from != From::SDP,
			  sdp_elsewhere ? OTHER_SDP_HOST : INADDR_LOOPBACK,
			  c.from == From::UNNAMED ? UNNAMED_HOST
						  : INADDR_LOOPBACK);
	far = &peer;
	if (c.stranger == Stranger::FROM_ANSWER) {
		peer.pause(true);
		peer.other_stream(PacedRtpPeer::Other::STRANGER);
	}
	start_core(0, c.jitter_buffer);
	add_line();
	keep_the_call_in_the_speaker_file();
	const std::string id = call_media(sdp_elsewhere
		? std::vector<std::string>{"-mi", "127.0.0.3"}
		: std::vector<std::string>{});
	ASSERT_FALSE(id.empty());

	size_t ahead_n = 0;
	if (c.stranger == Stranger::FROM_ANSWER) {
		ASSERT_TRUE(other_sent_more(30));       /* 0.6 s */
		ahead_n = peer.other_sent();
		peer.pause(false);
		ASSERT_TRUE(sent_more(250));            /* 5 s */
	}
	else {
		ASSERT_TRUE(sent_more(100));            /* 2 s */
		peer.pause(true);
		peer.other_stream(PacedRtpPeer::Other::STRANGER);
		ASSERT_TRUE(other_sent_more(150));      /* 3 s of silence */
		if (c.rebind) {
			ASSERT_TRUE(peer.rebind());
		}
		peer.pause(false);
		ASSERT_TRUE(sent_more(150));            /* 3 s beside it */
	}
	peer.other_stream(PacedRtpPeer::Other::NONE);
	ASSERT_TRUE(sent_more(25));
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "ended").valid());
	core.stop();

	expect_peer_heard_stranger_not(ahead_n);
}

INSTANTIATE_TEST_SUITE_P(Calls, StrangerIntegration, ::testing::Values(
	StrangerCase{"SdpAddressSilent", JBUF_FIXED, From::SDP,
		     Stranger::IN_SILENCE, false},
	StrangerCase{"BehindNatSilent", JBUF_FIXED, From::SDP_HOST,
		     Stranger::IN_SILENCE, false},
	StrangerCase{"BehindNatSilentNeteq", JBUF_NETEQ, From::SDP_HOST,
		     Stranger::IN_SILENCE, false},
	StrangerCase{"BehindNatRebinds", JBUF_FIXED, From::SDP_HOST,
		     Stranger::IN_SILENCE, true},
	StrangerCase{"UnnamedHostSilent", JBUF_NETEQ, From::UNNAMED,
		     Stranger::IN_SILENCE, false},
	StrangerCase{"BehindNatFromAnswer", JBUF_FIXED, From::SDP_HOST,
		     Stranger::FROM_ANSWER, false},
	StrangerCase{"BehindNatFromAnswerNeteq", JBUF_NETEQ, From::SDP_HOST,
		     Stranger::FROM_ANSWER, false},
	StrangerCase{"SipHostFromAnswer", JBUF_FIXED, From::SIP_HOST,
		     Stranger::FROM_ANSWER, false}),
	[](const ::testing::TestParamInfo<StrangerCase> &i) {
		return std::string(i.param.name);
	});

/* What a stranger on a host no message names sends to the call's port,
 * from the answer on. */
enum class Spray {
	NONE,
	ALL_CALL,     /* all through the call */
	FIVE,         /* 5 packets in 100 ms, then nothing */
	UNTIL_10S,    /* until 10 s after the answer */
};

struct LateCase {
	const char *name;
	const char *jitter_buffer;    /* more of the "audio" start option */
	From from;                    /* SDP, SDP_HOST or SIP_HOST */
	Spray spray;
	unsigned start_s;             /* the caller's first packet */
};

class LateCallerIntegration
	: public StrangerRtpIntegration,
	  public ::testing::WithParamInterface<LateCase> {};

/* A sipp caller whose media the test sends listens first (a phone with
 * voice activity detection) and starts talking seconds after the answer,
 * while a stranger sprays the call's port. The caller is heard within 2 s
 * of its first packet, counted in packet times on the caller's clock and
 * in blocks of the player's (20 ms each), and the stranger never after. */
TEST_P(LateCallerIntegration, TheCallerIsHeardAndTheStrangerNeverAfter)
{
	const LateCase &c = GetParam();
	const bool sdp_elsewhere = c.from == From::SIP_HOST;
	PacedRtpPeer peer(c.from != From::SDP,
			  sdp_elsewhere ? OTHER_SDP_HOST : INADDR_LOOPBACK);
	far = &peer;
	peer.pause(true);
	if (c.spray != Spray::NONE)
		peer.other_stream(PacedRtpPeer::Other::STRANGER, 1,
				  c.spray == Spray::FIVE ? 5 : 0);
	start_core(0, c.jitter_buffer);
	add_line();
	keep_the_call_in_the_speaker_file();
	const std::string sc = scenario_with_media_port(
		scenarios, "call_uac.xml", peer.port());
	ASSERT_FALSE(sc.empty());
	std::vector<std::string> keys = uac_keys();
	if (sdp_elsewhere)
		keys.insert(keys.end(), {"-mi", "127.0.0.3"});
	Sipp *bob = caller(sc, keys);
	const Json in = wait_state("", "incoming");
	ASSERT_TRUE(in.valid()) << bob->output();
	const std::string id = in.str("call");
	ASSERT_TRUE(command("call.answer", id).boolean("ok"));

	const size_t start = c.start_s * SECOND_BLOCKS;
	ASSERT_TRUE(ticks_reach(start));
	const size_t ahead_n = peer.other_sent();
	peer.pause(false);
	size_t last = start;
	if (c.spray == Spray::UNTIL_10S) {
		last = std::max<size_t>(start, 10 * SECOND_BLOCKS);
		ASSERT_TRUE(ticks_reach(last));
		peer.other_stream(PacedRtpPeer::Other::NONE);
	}
	ASSERT_TRUE(ticks_reach(last + 3 * SECOND_BLOCKS));
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "ended").valid());
	EXPECT_EQ(0, bob->wait(ms(10000))) << bob->output();
	core.stop();

	expect_peer_heard_stranger_not(ahead_n, start);
}

INSTANTIATE_TEST_SUITE_P(Calls, LateCallerIntegration, ::testing::Values(
	LateCase{"BehindNatAt7", JBUF_FIXED, From::SDP_HOST, Spray::ALL_CALL,
		 7},
	LateCase{"BehindNatAt9Neteq", JBUF_NETEQ, From::SDP_HOST,
		 Spray::ALL_CALL, 9},
	LateCase{"BehindNatAt7FivePackets", JBUF_FIXED, From::SDP_HOST,
		 Spray::FIVE, 7},
	LateCase{"BehindNatAt9StrangerStopsAt10", JBUF_NETEQ, From::SDP_HOST,
		 Spray::UNTIL_10S, 9},
	LateCase{"SipHostAt7Neteq", JBUF_NETEQ, From::SIP_HOST,
		 Spray::ALL_CALL, 7},
	LateCase{"SipHostAt9", JBUF_FIXED, From::SIP_HOST, Spray::ALL_CALL,
		 9},
	LateCase{"SipHostAt7FivePackets", JBUF_NETEQ, From::SIP_HOST,
		 Spray::FIVE, 7},
	LateCase{"SipHostAt7StrangerStopsAt10", JBUF_FIXED, From::SIP_HOST,
		 Spray::UNTIL_10S, 7},
	/* As before: an early start, the SDP's own address, no stranger. */
	LateCase{"BehindNatAt3", JBUF_FIXED, From::SDP_HOST, Spray::ALL_CALL,
		 3},
	LateCase{"SdpAddressAt7", JBUF_FIXED, From::SDP, Spray::ALL_CALL, 7},
	LateCase{"BehindNatAt7Alone", JBUF_FIXED, From::SDP_HOST, Spray::NONE,
		 7}),
	[](const ::testing::TestParamInfo<LateCase> &i) {
		return std::string(i.param.name);
	});

/* A caller heard from its SDP's address holds the call (sendonly) and
 * falls silent for 3.5 s, while a stranger sends; it resumes and talks 3
 * s beside the stranger. */
TEST_F(StrangerRtpIntegration, ACallerOnHoldKeepsItsAudio)
{
	start_core();
	add_line();
	keep_the_call_in_the_speaker_file();
	const std::string sc = scenario_with_media_port(
		scenarios, "call_uac_hold.xml", media.port());
	ASSERT_FALSE(sc.empty());
	auto bob = caller(sc, {"-key", "talk_ms", "2000", "-key", "hold_ms",
			       "3500"});
	const Json in = wait_state("", "incoming");
	ASSERT_TRUE(in.valid()) << bob->output();
	const std::string id = in.str("call");
	ASSERT_TRUE(command("call.answer", id).boolean("ok"));

	auto held = [&](const char *hold) {
		return core.wait_for([&](const Json &ev) {
			return ev.str("ev") == "call.remote_hold" &&
			       ev.str("call") == id && ev.str("hold") == hold;
		}, ms(20000)).valid();
	};
	ASSERT_TRUE(held("true")) << bob->output();
	media.pause(true);
	media.other_stream(PacedRtpPeer::Other::STRANGER);
	ASSERT_TRUE(held("false")) << bob->output();
	media.pause(false);
	ASSERT_TRUE(sent_more(150));
	media.other_stream(PacedRtpPeer::Other::NONE);
	ASSERT_TRUE(sent_more(25));
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "ended").valid());
	EXPECT_EQ(0, bob->wait(ms(10000))) << bob->output();
	core.stop();

	expect_peer_heard_stranger_not();
}

} // namespace
