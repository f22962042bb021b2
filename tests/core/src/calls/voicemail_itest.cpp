// The voicemail indicator and the voicemail call on a core in this
// process.
#include "../line_fixture.h"
#include "sipp.h"

namespace {

class VoicemailIntegration : public LineFixture {};

/* A message-summary NOTIFY from another address than the registrar's is
 * refused and changes nothing. */
TEST_F(VoicemailIntegration, ForeignOriginGets403)
{
	const int port = free_udp_port();
	start_core(port);
	Sipp registrar("registrar.xml", free_udp_port(),
		       {"-key", "expires", "600"});
	ASSERT_TRUE(add("{\"id\":\"l1\",\"uri\":\"" + uri(registrar.port()) +
			"\",\"password\":\"secret\"}").boolean("ok"));
	ASSERT_TRUE(wait_state("registered").valid()) << registrar.output();

	Sipp foreign("notify_mwi_foreign.xml", free_udp_port(),
		     {"-i", "127.0.0.2", "-m", "1"},
		     "127.0.0.1:" + std::to_string(port));
	EXPECT_EQ(0, foreign.wait(ms(30000))) << foreign.output();
	EXPECT_TRUE(core.events_named("voicemail.state").empty());
}

TEST_F(VoicemailIntegration, CallDialsTheVoicemailNumber)
{
	start_core();
	ASSERT_TRUE(add("{\"id\":\"l1\",\"uri\":\"sip:alice@127.0.0.1\","
			"\"register\":false}").boolean("ok"));

	/* No line waits and the default line is not registered. */
	Json r = core.command("voicemail.call");
	EXPECT_EQ("no_account", r.str("error")) << r.text();
	r = core.command("voicemail.call", "\"account\":\"nope\"");
	EXPECT_EQ("no_account", r.str("error")) << r.text();

	r = core.command("voicemail.call", "\"account\":\"l1\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	EXPECT_EQ("l1", r.obj("data").str("account"));
	EXPECT_EQ("*98", r.obj("data").str("number"));
	const std::string call = r.obj("data").str("call");
	ASSERT_FALSE(call.empty());
	(void)core.command("call.hangup", "\"call\":\"" + call + "\"");

	ASSERT_TRUE(core.command("settings.set", "\"key\":\"voicemail.number\","
				 "\"value\":\"\"").boolean("ok"));
	r = core.command("voicemail.call", "\"account\":\"l1\"");
	EXPECT_EQ("no_number", r.str("error")) << r.text();
}

} // namespace
