// The delay probe in a call to a sipp peer that sends every RTP packet
// back: the command's refusals, four beeps heard back, and a hang-up that
// ends a probe quietly.
#include "../call_fixture.h"

namespace {

class ProbeCallIntegration : public CallFixture {
protected:
	/* A silent microphone: only the beeps go out. */
	void SetUp() override
	{
		const std::vector<int16_t> silence(TONE_SRATE * TONE_SECONDS);
		ASSERT_EQ(0, wav_write(mic(), AUFMT_S16LE, TONE_SRATE, 1,
				       silence.data(), silence.size() * 2));
	}

	Json probe(const std::string &id)
	{
		return core.command("call.delay_probe", "\"call\":\"" + id + "\"");
	}
};

TEST_F(ProbeCallIntegration, AnEchoingPeerSendsEveryBeepBack)
{
	start_core(1);
	add_line();
	Sipp *echo = callee("call_uas.xml", 1500);
	const std::string id = dial(peer(echo->port()));
	ASSERT_TRUE(wait_state(id, "ringing").valid());
	EXPECT_EQ("no_call", probe(id).str("error"));
	EXPECT_EQ("no_call", probe("nosuch").str("error"));

	ASSERT_TRUE(wait_state(id, "established").valid());
	/* As a person probes a call: once its sound comes back (a probe
	 * started with the call sends its first beep before the echo's). */
	ASSERT_TRUE(core.wait_for([&](const Json &e) {
		return e.str("ev") == "call.stats" && e.str("call") == id &&
		       e.num("rx_packets") > 10;
	}, ms(60000)).valid());
	ASSERT_TRUE(probe(id).boolean("ok"));
	EXPECT_EQ("busy", probe(id).str("error"));

	Json last = core.wait_for([&](const Json &e) {
		return e.str("ev") == "call.delay_probe" && e.boolean("done");
	}, ms(60000));
	ASSERT_TRUE(last.valid());
	const std::vector<Json> beeps = core.events_named("call.delay_probe");
	ASSERT_EQ(4u, beeps.size());
	/* A loaded machine's player may skip a beep while it catches up:
	 * that one is not heard (-1). How fast the sound comes back is a
	 * benchmark's figure (mouth to ear). */
	size_t heard = 0;
	for (size_t i = 0; i < beeps.size(); i++) {
		EXPECT_EQ((int64_t)i + 1, beeps[i].num("beep"));
		EXPECT_TRUE(beeps[i].num("ms") == -1 || beeps[i].num("ms") > 0)
			<< beeps[i].text();
		heard += beeps[i].num("ms") > 0;
	}
	EXPECT_GE(heard, 2u);
	EXPECT_GT(last.num("median_ms"), 0);
	EXPECT_TRUE(logged("round trip"));
}

/* With either receive engine: the fixed jitter buffer, or NetEq. */
class RenumberedOpusIntegration
	: public ProbeCallIntegration,
	  public ::testing::WithParamInterface<const char *> {};

/* The peer answers Opus under 111, another number than the offer's, and
 * sends the audio back under it: that is Opus all the same, heard, and
 * the probe hears its beeps. */
TEST_P(RenumberedOpusIntegration, AnEchoThatRenumbersOpusSendsTheBeepsBack)
{
	start_core(1, GetParam());
	add_line();
	Sipp *echo = callee("call_uas_opus_111.xml");
	const std::string id = dial(peer(echo->port()));
	ASSERT_TRUE(wait_state(id, "established").valid()) << echo->output();
	const std::vector<SippMsg> invites = received(*echo, "INVITE");
	ASSERT_FALSE(invites.empty());
	EXPECT_EQ(std::string::npos,
		  invites[0].text.find("a=rtpmap:111 opus/48000/2"))
		<< "the offer numbers Opus 111 already";

	ASSERT_TRUE(probe(id).boolean("ok"));
	Json last = core.wait_for([&](const Json &e) {
		return e.str("ev") == "call.delay_probe" && e.boolean("done");
	}, ms(20000));
	ASSERT_TRUE(last.valid());
	size_t heard = 0;
	for (const Json &beep : core.events_named("call.delay_probe"))
		heard += beep.num("ms") > 0;
	EXPECT_GE(heard, 3u);

	const Json stats = wait_event("call.stats", id, core.event_count());
	ASSERT_TRUE(stats.valid());
	EXPECT_GT(stats.num("rx_packets"), 0);
	EXPECT_EQ(0, stats.num("rx_foreign_pt"));
}

INSTANTIATE_TEST_SUITE_P(Engines, RenumberedOpusIntegration,
	::testing::Values("", R"(,"jitter_buffer":{"type":"neteq"})"),
	[](const ::testing::TestParamInfo<const char *> &i) {
		return std::string(*i.param ? "Neteq" : "Fixed");
	});

TEST_F(ProbeCallIntegration, HangingUpEndsTheProbeWithoutAFinalEvent)
{
	start_core();
	add_line();
	Sipp *echo = callee();
	const std::string id = dial(peer(echo->port()));
	ASSERT_TRUE(wait_state(id, "established").valid());
	ASSERT_TRUE(probe(id).boolean("ok"));
	ASSERT_TRUE(core.wait_event("call.delay_probe", ms(10000)).valid());

	/* The probe ends with the call, on the core's thread: once the call
	 * ended, a command's answer comes after anything the probe sent. */
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "ended").valid());
	EXPECT_EQ("no_call", probe(id).str("error"));
	for (const Json &ev : core.events_named("call.delay_probe"))
		EXPECT_FALSE(ev.boolean("done")) << ev.text();
	EXPECT_LT(core.events_named("call.delay_probe").size(), 3u);
}

} // namespace
