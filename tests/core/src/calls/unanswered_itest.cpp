// A line whose SIP server stopped (sipp ended): a call's INVITE gets no
// answer at all, which ends the call as 503, not as a missed call, and
// the line registers again at once, so that it fails now rather than at
// its next refresh. The SIP time-out is shortened to one second.
#include "../line_fixture.h"
#include "sipp.h"

namespace {

class UnansweredIntegration : public LineFixture {};

TEST_F(UnansweredIntegration, StoppedServerEndsTheCallAndFailsTheLine)
{
	start_core(0, "\"sip_timeout_ms\":1000");
	Sipp server("proxy_line.xml", free_udp_port(),
		    {"-set", "invite", "answer", "-mp",
		     std::to_string(free_udp_port())});
	ASSERT_TRUE(add("{\"id\":\"l1\",\"uri\":\"" + uri(server.port()) +
			"\"}").boolean("ok"));
	ASSERT_TRUE(wait_state("registered").valid()) << server.output();
	server.kill();

	const size_t from = core.event_count();
	Json r = core.command("call.dial", "\"to\":\"5145550177\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	const std::string call = r.obj("data").str("call");
	Json ended = core.wait_for([&call](const Json &ev) {
		return ev.str("ev") == "call.state" && ev.str("call") == call &&
		       ev.str("state") == "ended";
	}, ms(10000), from);
	ASSERT_TRUE(ended.valid());
	EXPECT_EQ(503, ended.num("code")) << ended.text();
	EXPECT_EQ("Connection timed out", ended.str("reason"));

	Json failed = wait_state("failed", from, ms(10000));
	ASSERT_TRUE(failed.valid());
	EXPECT_EQ("l1", failed.str("account"));
	EXPECT_EQ("Connection timed out", failed.str("reason"));
	EXPECT_TRUE(logged("svilo: " + uri(server.port()) +
			   ": no answer from the server, registering again"));
}

} // namespace
