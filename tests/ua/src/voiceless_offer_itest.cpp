// An offer whose only voice codec the line lacks (G.729 with telephone
// events, to a line of G.711): telephone events alone carry no call, so
// the INVITE is refused with 488 and a re-INVITE gets 488 while the call
// keeps its audio.
#include "../../core/src/call_fixture.h"

namespace {

using ms = std::chrono::milliseconds;

class VoicelessOfferIntegration : public CallFixture {
protected:
	static bool got_488(const SippMsg &m)
	{
		return m.received && m.is_response(488);
	}

	/* The packets received on the call by its latest "call.stats". */
	int64_t rx_packets(const std::string &id, size_t from)
	{
		Json st = core.wait_for([&](const Json &ev) {
			return ev.str("ev") == "call.stats" &&
			       ev.str("call") == id;
		}, ms(5000), from);
		EXPECT_TRUE(st.valid());
		EXPECT_EQ("PCMU/8000/1", st.str("codec"));
		return st.num("rx_packets");
	}
};

TEST_F(VoicelessOfferIntegration, InviteIsRefused)
{
	start_core();
	add_line();
	auto bob = caller("call_uac_voiceless.xml", {"-key", "reinvite", "0"});
	EXPECT_EQ(0, bob->wait(ms(15000))) << bob->output();
	const auto refused = bob->wait_messages(got_488, 1, ms(1000));
	ASSERT_EQ(1u, refused.size()) << bob->output();
	EXPECT_EQ("SIP/2.0 488 Not Acceptable Here", refused[0].first_line());
	EXPECT_NE(std::string::npos, refused[0].header("Warning").find(
		"305 127.0.0.1:" + std::to_string(core_port) +
		" \"No voice codec in common\"")) << refused[0].text;
	EXPECT_TRUE(logged("call: no common audio or video codecs - rejected"));
	for (const Json &ev : core.events_named("call.state"))
		EXPECT_NE("incoming", ev.str("state")) << ev.text();
}

/* The re-INVITE comes two seconds into the call; the audio that the
 * caller sends back keeps coming after its refusal. */
TEST_F(VoicelessOfferIntegration, ReinviteIsRefusedAndTheAudioStays)
{
	start_core(1);
	add_line();
	auto bob = caller("call_uac_voiceless.xml",
			  {"-key", "reinvite", "2000", "-rtp_echo"});
	Json in = wait_state("", "incoming");
	ASSERT_TRUE(in.valid()) << bob->output();
	const std::string id = in.str("call");
	ASSERT_TRUE(command("call.answer", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "established").valid());

	const auto refused = bob->wait_messages(got_488, 1, ms(10000));
	ASSERT_EQ(1u, refused.size()) << bob->output();
	EXPECT_EQ("SIP/2.0 488 Not Acceptable Here", refused[0].first_line());
	EXPECT_EQ("305 127.0.0.1:" + std::to_string(core_port) +
		  " \"No voice codec in common\"", refused[0].header("Warning"));
	EXPECT_TRUE(logged("offer refused: No voice codec in common"));
	const int64_t before = rx_packets(id, core.event_count());
	const int64_t after = rx_packets(id, core.event_count());
	EXPECT_GT(after, before + 25) << "a second of audio at least";
	EXPECT_EQ("established", call_info(id).str("state"));

	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	EXPECT_EQ(0, bob->wait(ms(10000))) << bob->output();
}

} // namespace
