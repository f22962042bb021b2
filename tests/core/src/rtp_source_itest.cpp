// What reaches a call's RTP port: what the far end does to its stream, as
// carriers and PBXs do it (a media server that re-anchors the call and
// restarts its sequence numbers under the same SSRC, an outage, packets
// of a payload type the call never negotiated, a second stream beside
// the first, a peer behind NAT), and a stranger's packets. A sipp callee
// answers with the port of a paced RTP sender of the test's own.
#include "rtp_source_fixture.h"

namespace {

struct JumpCase {
	const char *name;
	const char *jitter_buffer;    /* more of the "audio" start option */
	int32_t seq_jump;
	int32_t ts_jump;
};

class SequenceJumpIntegration
	: public RtpSourceIntegration,
	  public ::testing::WithParamInterface<JumpCase> {};

/* The callee's audio jumps back in its numbering (and its timestamps with
 * it) in the middle of the call: what the core plays goes on, after a gap
 * of about the jitter buffer's delay, instead of going silent until the
 * numbers catch up (600 back would be 12 s, 20000 back 400 s). */
TEST_P(SequenceJumpIntegration, AudioPlaysOnRightAfterTheJump)
{
	const JumpCase &c = GetParam();
	start_core(0, c.jitter_buffer);
	add_line();
	keep_the_call_in_the_speaker_file();
	const std::string id = call_media();
	ASSERT_FALSE(id.empty());

	ASSERT_TRUE(sent_more(100));            /* 2 s of the tone */
	media.jump(c.seq_jump, c.ts_jump);
	ASSERT_TRUE(sent_more(200));            /* 4 s after the jump */
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "ended").valid());
	core.stop();

	uint32_t srate = 0;
	const std::vector<int16_t> played = wav_read(speaker(), &srate);
	ASSERT_GT(played.size(), (size_t)srate * 5);
	EXPECT_LT(PlayedTones(played, srate).longest_silence_ms(500), 600u);
	EXPECT_TRUE(logged("sequence numbers restart at"));
}

INSTANTIATE_TEST_SUITE_P(Calls, SequenceJumpIntegration, ::testing::Values(
	JumpCase{"Fixed20000Back", JBUF_FIXED, -20000, -20000 * 160},
	JumpCase{"Neteq600Back", JBUF_NETEQ, -600, -600 * 160}),
	[](const ::testing::TestParamInfo<JumpCase> &i) {
		return std::string(i.param.name);
	});

/* "call.stats" each second: packets of a payload type never negotiated
 * count for nothing (no loss, no packets received), and an outage (the
 * peer sends nothing at all for 8 s) shows as loss while it lasts, with
 * the score falling, before the packets come back. */
TEST_F(RtpSourceIntegration, CallStatsCountOnlyNegotiatedAudioAndShowAnOutage)
{
	start_core(1);
	add_line();
	keep_the_call_in_the_speaker_file();
	const std::string id = call_media();
	ASSERT_FALSE(id.empty());
	auto stats_after = [&](size_t from, auto cond) {
		return core.wait_for([&](const Json &ev) {
			return ev.str("ev") == "call.stats" &&
			       ev.str("call") == id && cond(ev);
		}, ms(15000), from);
	};
	auto any = [](const Json &) { return true; };

	ASSERT_TRUE(sent_more(50));
	const Json clean = stats_after(core.event_count(), any);
	ASSERT_TRUE(clean.valid());
	EXPECT_EQ(0.0, clean.dbl("loss_pct"));

	media.send_foreign(120, 350);
	ASSERT_TRUE(sent_more(60));
	size_t from = core.event_count();
	ASSERT_TRUE(stats_after(from, any).valid());
	const Json after = stats_after(core.event_count(), any);
	ASSERT_TRUE(after.valid());
	EXPECT_EQ(0.0, after.dbl("loss_pct")) << after.text();
	EXPECT_EQ(0, after.num("rx_lost")) << after.text();
	EXPECT_DOUBLE_EQ(clean.dbl("mos"), after.dbl("mos")) << after.text();
	EXPECT_LE((size_t)after.num("rx_packets"), media.sent_total());
	EXPECT_TRUE(logged("payload type 120 was not negotiated"));

	media.pause(true);
	from = core.event_count();
	const Json outage = stats_after(from, [](const Json &ev) {
		return ev.dbl("loss_pct") > 0;
	});
	ASSERT_TRUE(outage.valid()) << "no loss shown in the outage";
	EXPECT_GT(outage.num("rx_lost"), 0);
	EXPECT_LT(outage.dbl("mos"), clean.dbl("mos"));
	const Json deeper = stats_after(core.event_count(), [&](const Json &ev) {
		return ev.num("rx_lost") > outage.num("rx_lost");
	});
	EXPECT_TRUE(deeper.valid()) << "the loss stopped growing";

	/* Back: the numbers that did not come are lost for good. */
	media.pause(false);
	ASSERT_TRUE(sent_more(60));
	const Json back = stats_after(core.event_count(), any);
	ASSERT_TRUE(back.valid());
	EXPECT_GT(back.dbl("loss_pct"), 0.0);
	EXPECT_GE(back.num("rx_lost"), outage.num("rx_lost"));
}

class SilenceSuppressionIntegration
	: public RtpSourceIntegration,
	  public ::testing::WithParamInterface<const char *> {
protected:
	/* Waits until the peer's clock ran n more packet times. */
	bool ticks_more(size_t n)
	{
		const size_t target = media.ticks() + n;
		return eventually_within(ms(30000), [&] {
			return media.ticks() >= target;
		});
	}
};

/* A peer that suppresses its silence (2 s of talk, 3 s of nothing, the
 * next talkspurt going on in sequence with its first packet marked) loses
 * nothing: every "call.stats" of the call, during the pauses too, shows no
 * loss and an excellent score, with either jitter buffer. */
TEST_P(SilenceSuppressionIntegration, PausesAreNoLoss)
{
	start_core(1, GetParam());
	add_line();
	keep_the_call_in_the_speaker_file();
	const std::string id = call_media();
	ASSERT_FALSE(id.empty());
	ASSERT_TRUE(sent_more(50));
	const size_t before = core.events_named("call.stats").size();

	for (int spurt = 0; spurt < 2; spurt++) {
		ASSERT_TRUE(sent_more(100));            /* 2 s of talk */
		media.suppress(true);
		ASSERT_TRUE(ticks_more(150));           /* 3 s of silence */
		media.suppress(false);
	}
	ASSERT_TRUE(sent_more(100));
	const std::vector<Json> all = core.events_named("call.stats");
	size_t seen = 0;
	for (size_t i = before; i < all.size(); i++) {
		const Json &ev = all[i];
		if (ev.str("call") != id)
			continue;
		++seen;
		EXPECT_EQ(0, ev.num("rx_lost")) << ev.text();
		EXPECT_EQ(0.0, ev.dbl("loss_pct")) << ev.text();
		EXPECT_GE(ev.dbl("mos"), 4.2) << ev.text();
	}
	/* One a second over 12 s of the peer's clock (fewer on a loaded
	 * machine, never none of the pauses). */
	EXPECT_GE(seen, 4u);
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
}

INSTANTIATE_TEST_SUITE_P(Calls, SilenceSuppressionIntegration,
	::testing::Values(JBUF_FIXED, JBUF_NETEQ),
	[](const ::testing::TestParamInfo<const char *> &i) {
		return std::string(i.index ? "Neteq" : "Fixed");
	});

struct OtherCase {
	const char *name;
	const char *jitter_buffer;    /* more of the "audio" start option */
	PacedRtpPeer::Other other;
	unsigned every;               /* packet times between its packets */
	bool behind_nat;
};

class OtherStreamIntegration
	: public RtpSourceIntegration,
	  public ::testing::WithParamInterface<OtherCase> {};

/* The peer's stream plays on, the receiver never starting over, while
 * another one reaches the call's port for 4 s in the middle of the call:
 * a stranger's from another address (with an SSRC of its own, or with
 * the peer's and its numbers 30000 on, 50 or 5 packets a second), or a
 * second stream of the peer's own; also when the peer is behind NAT (its
 * packets come from another port than its SDP's). The other stream's
 * tone is never played, and "call.stats" counts its packets as foreign. */
TEST_P(OtherStreamIntegration, ThePeersTonePlaysOnAndTheOtherNever)
{
	const OtherCase &c = GetParam();
	PacedRtpPeer nat(true);
	if (c.behind_nat)
		far = &nat;
	start_core(1, c.jitter_buffer);
	add_line();
	keep_the_call_in_the_speaker_file();
	const std::string id = call_media();
	ASSERT_FALSE(id.empty());

	ASSERT_TRUE(sent_more(100));            /* 2 s of the tone */
	far->other_stream(c.other, c.every);
	ASSERT_TRUE(sent_more(200));            /* 4 s beside the other */
	far->other_stream(PacedRtpPeer::Other::NONE);
	ASSERT_TRUE(sent_more(50));
	const Json stats = core.wait_for([&](const Json &ev) {
		return ev.str("ev") == "call.stats" && ev.str("call") == id &&
		       ev.num("rx_foreign") > 0;
	}, ms(15000));
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "ended").valid());
	core.stop();

	/* What the receiver did: it never started over for the other
	 * stream (a new SSRC, or numbers that restart), took the peer's
	 * address where it is behind NAT, and counted the other's packets
	 * as foreign, none as received. */
	EXPECT_TRUE(stats.valid()) << "no foreign packets counted";
	EXPECT_LE((size_t)stats.num("rx_foreign"), far->other_sent());
	EXPECT_LE((size_t)stats.num("rx_packets"), far->sent_total());
	EXPECT_FALSE(logged("SSRC changed"));
	EXPECT_FALSE(logged("sequence numbers restart"));
	EXPECT_EQ(c.behind_nat, logged("taking RTP from"));

	/* What it played: the peer's tone, without a gap longer than a
	 * loaded machine's player may leave, and never the other's. */
	uint32_t srate = 0;
	const std::vector<int16_t> played = wav_read(speaker(), &srate);
	ASSERT_GT(played.size(), (size_t)srate * 6);
	EXPECT_LT(PlayedTones(played, srate).longest_silence_ms(500), 600u);
	const double tone = steady_tone_amplitude(
		played.data(), played.size(), PacedRtpPeer::TONE_HZ, srate);
	const double other = steady_tone_amplitude(
		played.data(), played.size(), PacedRtpPeer::OTHER_TONE_HZ,
		srate);
	EXPECT_LT(other, tone / 50) << "the other stream was played";
}

using Other = PacedRtpPeer::Other;

INSTANTIATE_TEST_SUITE_P(Calls, OtherStreamIntegration, ::testing::Values(
	OtherCase{"Stranger50", JBUF_FIXED, Other::STRANGER, 1, false},
	OtherCase{"Stranger50Neteq", JBUF_NETEQ, Other::STRANGER, 1, false},
	OtherCase{"StrangerPeerSsrc50", JBUF_FIXED,
		  Other::STRANGER_PEER_SSRC, 1, false},
	OtherCase{"StrangerPeerSsrc50Neteq", JBUF_NETEQ,
		  Other::STRANGER_PEER_SSRC, 1, false},
	OtherCase{"Stranger5", JBUF_FIXED, Other::STRANGER, 10, false},
	OtherCase{"Stranger5Neteq", JBUF_NETEQ, Other::STRANGER, 10, false},
	OtherCase{"SecondStream", JBUF_FIXED, Other::SECOND_STREAM, 1, false},
	OtherCase{"SecondStreamNeteq", JBUF_NETEQ, Other::SECOND_STREAM, 1,
		  false},
	OtherCase{"BehindNatStranger50", JBUF_FIXED, Other::STRANGER, 1, true},
	OtherCase{"BehindNatStranger50Neteq", JBUF_NETEQ, Other::STRANGER, 1,
		  true}),
	[](const ::testing::TestParamInfo<OtherCase> &i) {
		return std::string(i.param.name);
	});

} // namespace
