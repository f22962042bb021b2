// Call forwarding against a feature-event server (sipp), and the feature
// codes of a server that reports no state: a change is in force only once
// the server took every code, and a refused one is told as such.
#include "../line_fixture.h"
#include "sipp.h"

namespace {

bool is_invite(const SippMsg &m)
{
	return m.received && m.is_request("INVITE");
}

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

	/* The end of the change asked from event index from on. */
	Json wait_result(size_t from)
	{
		return core.wait_event("forward.result", ms(20000), from);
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

	/* A supported line changes through the server, never by codes; the
	 * server's answer ends the change. */
	const size_t from = core.event_count();
	Json r = core.command("forward.set", "\"mode\":\"off\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ("sip", r.obj("data").str("via"));
	Json result = wait_result(from);
	ASSERT_TRUE(result.valid()) << server.output();
	EXPECT_TRUE(result.boolean("ok")) << result.text();
}

/* A first NOTIFY that holds only a do-not-disturb document: the line is
 * supported, its forwarding stays as it was, and the state is told. */
TEST_F(ForwardIntegration, ADoNotDisturbNotifyAloneTellsTheState)
{
	Sipp server("feature_server.xml", free_udp_port(),
		    {"-set", "notify", "dnd", "-key", "fwd_to", "1"});
	start(server);
	Json st = wait_forward(true);
	ASSERT_TRUE(st.valid()) << server.output();
	EXPECT_EQ("l1", st.str("account"));
	EXPECT_EQ("off", st.str("mode"));
	EXPECT_EQ("", st.str("to"));
	EXPECT_FALSE(st.boolean("assumed"));
	EXPECT_TRUE(core.command("forward.get", "").obj("data")
			    .boolean("supported"));
}

TEST_F(ForwardIntegration, RefusedSetForwardingFailsTheChange)
{
	Sipp server("feature_server.xml", free_udp_port(),
		    {"-set", "notify", "yes", "-set", "sets", "refuse",
		     "-key", "fwd_to", "5145550100"});
	start(server);
	ASSERT_TRUE(wait_forward(true).valid()) << server.output();
	const size_t from = core.event_count();
	Json r = core.command("forward.set", "\"mode\":\"off\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	Json result = wait_result(from);
	ASSERT_TRUE(result.valid()) << server.output();
	EXPECT_FALSE(result.boolean("ok"));
	EXPECT_EQ("refused", result.str("error"));
	EXPECT_EQ(403, result.num("code"));
	/* The server's state stays what it said. */
	r = core.command("forward.get", "");
	EXPECT_EQ("external", r.obj("data").str("mode")) << r.text();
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
	EXPECT_EQ("l1", r.obj("data").str("account"));
	r = core.command("forward.set", "\"mode\":\"off\"");
	EXPECT_EQ("busy", r.str("error")) << r.text();
	/* In force once the server took both codes, as not confirmed. */
	Json result = wait_result(from);
	ASSERT_TRUE(result.valid()) << server.output();
	EXPECT_TRUE(result.boolean("ok")) << result.text();
	EXPECT_EQ("l1", result.str("account"));
	Json assumed = core.wait_for([](const Json &ev) {
		return ev.str("ev") == "forward.state" &&
		       ev.boolean("assumed");
	}, ms(5000), from);
	ASSERT_TRUE(assumed.valid());
	EXPECT_EQ("external", assumed.str("mode"));
	EXPECT_EQ("5551234567", assumed.str("to"));
	EXPECT_EQ(2u, server.wait_messages(is_invite, 2, ms(1000)).size());
	/* The feature-code call never reaches the interface. */
	for (const Json &ev : core.events_named("call.state"))
		ADD_FAILURE() << ev.text();

	r = core.command("forward.get", "\"account\":\"nope\"");
	EXPECT_EQ("no_account", r.str("error")) << r.text();
}

/* Codes dialled from the keypad on a line whose server tells no forward
 * state: each one the server answers changes the line's state as the
 * codes do, assumed; a code alone clears only its own kind of forward,
 * and any other number changes nothing. */
TEST_F(ForwardIntegration, DialledCodesSetTheAssumedState)
{
	Sipp server("feature_server.xml", free_udp_port(),
		    {"-set", "notify", "no", "-key", "fwd_to", "1"});
	start(server);
	ASSERT_TRUE(wait_forward(false).valid()) << server.output();

	const struct {
		const char *dialled, *mode, *to;
		bool confirm, told;
	} steps[] = {
		{"**102#300", "internal", "300", false, true},
		{"**100#", "internal", "300", false, false},
		{"**101#15145550177", "external", "5145550177", true, true},
		{"**102%23", "external", "5145550177", true, false},
		{"**100%23", "off", "", false, true},
		{"**100#200", "internal", "200", false, true},
		{"5145550188", "internal", "200", false, false},
		{"**103#400", "internal", "200", false, false},
		{"**100#", "off", "", false, true},
	};
	for (const auto &step : steps) {
		SCOPED_TRACE(step.dialled);
		const size_t from = core.event_count();
		Json r = core.command("call.dial", std::string("\"to\":\"") +
				      step.dialled + "\"");
		ASSERT_TRUE(r.boolean("ok")) << r.text();
		const std::string call = r.obj("data").str("call");
		/* The server answers it and hangs up. */
		ASSERT_TRUE(core.wait_for([&](const Json &ev) {
			return ev.str("ev") == "call.state" &&
			       ev.str("call") == call &&
			       ev.str("state") == "ended";
		}, ms(15000), from).valid()) << server.output();
		r = core.command("forward.get", "");
		const Json st = r.obj("data");
		EXPECT_EQ(step.mode, st.str("mode")) << r.text();
		EXPECT_EQ(step.to, st.str("to")) << r.text();
		EXPECT_EQ(step.confirm, st.boolean("confirm")) << r.text();
		EXPECT_TRUE(st.boolean("assumed")) << r.text();
		/* A change is told as it happens, and only a change. */
		const Json told = core.wait_for([](const Json &ev) {
			return ev.str("ev") == "forward.state";
		}, ms(0), from);
		EXPECT_EQ(step.told, told.valid()) << told.text();
	}
}

/* A server that turns the first code down: the change fails with its
 * answer, the second code is never dialled, and the line never shows
 * the forward, not even as assumed. */
TEST_F(ForwardIntegration, RefusedCodeFailsTheChange)
{
	Sipp server("feature_server.xml", free_udp_port(),
		    {"-set", "notify", "no", "-set", "codes", "refuse",
		     "-key", "fwd_to", "1"});
	start(server);
	const size_t from = core.event_count();
	Json r = core.command("forward.set", "\"mode\":\"external\","
			      "\"to\":\"5145550177\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ("codes", r.obj("data").str("via"));

	Json result = wait_result(from);
	ASSERT_TRUE(result.valid()) << server.output();
	EXPECT_FALSE(result.boolean("ok"));
	EXPECT_EQ("l1", result.str("account"));
	EXPECT_EQ("refused", result.str("error"));
	EXPECT_EQ(404, result.num("code"));
	EXPECT_TRUE(logged("forward: feature code **102%23 refused (404)"));
	for (const Json &ev : core.events_named("forward.state"))
		EXPECT_EQ("off", ev.str("mode")) << ev.text();
	r = core.command("forward.get", "");
	EXPECT_EQ("off", r.obj("data").str("mode")) << r.text();
	EXPECT_FALSE(r.obj("data").boolean("assumed"));
	EXPECT_EQ(1u, server.wait_messages(is_invite, 2, ms(500)).size());

	/* The change is over: the next one may start. */
	r = core.command("forward.set", "\"mode\":\"off\"");
	EXPECT_TRUE(r.boolean("ok")) << r.text();
}

} // namespace
