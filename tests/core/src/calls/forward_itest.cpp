// Call forwarding against a feature-event server (sipp).
#include "../line_fixture.h"
#include "sipp.h"

namespace {

class ForwardIntegration : public LineFixture {
protected:
	/* The line "l1" registered at a feature server. */
	void start(Sipp &server)
	{
		start_core();
		ASSERT_TRUE(add("{\"id\":\"l1\",\"uri\":\"sip:201@127.0.0.1:" +
				std::to_string(server.port()) +
				"\"}").boolean("ok"));
		ASSERT_TRUE(wait_state("registered").valid())
			<< server.output();
	}

	Json wait_forward(bool supported)
	{
		return core.wait_for([supported](const Json &ev) {
			return ev.str("ev") == "forward.state" &&
			       ev.boolean("supported") == supported;
		}, ms(15000));
	}
};

TEST_F(ForwardIntegration, NotifyGivesExternalWithConfirm)
{
	Sipp server("feature_server.xml", free_udp_port(),
		    {"-set", "notify", "yes", "-key", "fwd_to",
		     "15551234567;confirm"});
	start(server);
	Json st = wait_forward(true);
	ASSERT_TRUE(st.valid()) << server.output();
	EXPECT_EQ("l1", st.str("account"));
	EXPECT_EQ("external", st.str("mode"));
	EXPECT_EQ("5551234567", st.str("to"));
	EXPECT_TRUE(st.boolean("confirm"));
	EXPECT_FALSE(st.boolean("assumed"));

	/* A supported line changes through the server, never by codes. */
	Json r = core.command("forward.set", "\"mode\":\"off\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ("sip", r.obj("data").str("via"));
}

TEST_F(ForwardIntegration, SilentServerGivesUnsupportedAfterSixSeconds)
{
	Sipp server("feature_server.xml", free_udp_port(),
		    {"-set", "notify", "no", "-key", "fwd_to", "1"});
	start(server);
	Json st = wait_forward(false);
	ASSERT_TRUE(st.valid()) << server.output();
	EXPECT_EQ("off", st.str("mode"));
	EXPECT_TRUE(logged("forward: sip:201@127.0.0.1:"));

	Json r = core.command("forward.set",
			      "\"mode\":\"internal\",\"to\":\"201\"");
	EXPECT_EQ("self", r.str("error")) << r.text();
	r = core.command("forward.set", "\"mode\":\"sideways\"");
	EXPECT_EQ("invalid", r.str("error")) << r.text();

	/* Unsupported: feature codes, one change at a time. */
	const size_t from = core.event_count();
	r = core.command("forward.set", "\"mode\":\"external\","
			 "\"to\":\"555-123-4567\",\"confirm\":true");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ("codes", r.obj("data").str("via"));
	Json assumed = core.wait_for([](const Json &ev) {
		return ev.str("ev") == "forward.state" &&
		       ev.boolean("assumed");
	}, ms(5000), from);
	ASSERT_TRUE(assumed.valid());
	EXPECT_EQ("external", assumed.str("mode"));
	EXPECT_EQ("5551234567", assumed.str("to"));
	r = core.command("forward.set", "\"mode\":\"off\"");
	EXPECT_EQ("busy", r.str("error")) << r.text();
	/* The feature-code call never reaches the interface. */
	for (const Json &ev : core.events_named("call.state"))
		ADD_FAILURE() << ev.text();

	r = core.command("forward.get", "\"account\":\"nope\"");
	EXPECT_EQ("no_account", r.str("error")) << r.text();
}

} // namespace
