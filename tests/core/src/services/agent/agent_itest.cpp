// Call-centre agents end to end: the list comes with the configuration of
// the local service, a status change goes up to the service and is
// confirmed by the next configuration, a presence notification from the
// line's presence server (sipp on 127.0.0.1) shows at once, and a
// subscription the server refused for good is not renewed.
#include "json_text.h"
#include "service_fixture.h"
#include "sipp.h"

namespace {

/* A line of the configuration for extension 101 whose requests go
 * through the peer on port. */
std::string line_101(int port)
{
	const std::string host = "127.0.0.1:" + std::to_string(port);
	return "[{\"line_id\":\"l1\",\"username\":\"101\",\"domain\":\"" +
	       host + "\",\"proxy\":\"sip:" + host + "\",\"transport\":"
	       "\"udp\",\"password\":\"secret\"}]";
}

/* A presence SUBSCRIBE (the line also subscribes to its mailbox). */
bool got_subscribe(const SippMsg &m)
{
	return m.received && m.is_request("SUBSCRIBE") &&
	       m.header("Event") == "presence";
}

class AgentIntegration : public ServiceFixture {
protected:
	void SetUp() override
	{
		ServiceFixture::SetUp();
		service.agents().set({{"a1", "101", "Available"},
				      {"a2", "102", "Logged Out"}});
	}

	/* The first "agent.changed" from index from on whose first agent
	 * has that status, and "pending" as given. */
	Json wait_first(const std::string &status, bool pending,
			size_t from = 0)
	{
		return core.wait_for([&](const Json &e) {
			if (e.str("ev") != "agent.changed")
				return false;
			const Json a = e.obj("agents").obj("0");
			return a.str("status") == status &&
			       a.boolean("pending") == pending;
		}, ms(20000), from);
	}

	Json set(const std::string &args)
	{
		return core.command("agent.set", args);
	}

	size_t listed()
	{
		return core.command("agent.list").obj("data").obj("agents")
			.count();
	}

	Json wait_emptied(size_t from)
	{
		return core.wait_for([](const Json &e) {
			return e.str("ev") == "agent.changed" &&
			       e.obj("agents").count() == 0;
		}, ms(15000), from);
	}

	/* The SUBSCRIBEs that reach a presence server refusing with code,
	 * after the line registered once more. */
	size_t subscribes_after_refusal(const char *code)
	{
		Sipp server(std::string("registrar_presence_") + code + ".xml",
			    free_udp_port());
		service.provisioning().set_accounts(line_101(server.port()));
		start_core();
		enrol_by_key();
		EXPECT_EQ(1u, server.wait_messages(got_subscribe, 1, ms(15000))
			  .size());
		EXPECT_TRUE(core.wait_for([](const Json &e) {
			return e.str("ev") == "log" &&
			       e.str("msg").rfind("agent: presence of 101 "
						  "closed", 0) == 0;
		}, ms(15000)).valid());

		const size_t registers =
			server.wait_messages(sipp_got_register, 0, ms(0)).size();
		EXPECT_TRUE(core.command("account.register",
					 "\"account\":\"prov:l1\"")
			    .boolean("ok"));
		EXPECT_EQ(registers + 1, server.wait_messages(
			sipp_got_register, registers + 1, ms(15000)).size());
		/* A renewal leaves at once; give a refused one the same time
		 * to show that it does not. */
		const size_t want = std::string(code) == "408" ? 2 : 1;
		server.wait_messages(got_subscribe, 2, ms(want == 2 ? 15000
								  : 2000));
		return server.wait_messages(got_subscribe, 0, ms(0)).size();
	}
};

TEST_F(AgentIntegration, TheListComesWithTheConfiguration)
{
	start_core();
	enrol_by_key();
	const Json list = core.command("agent.list").obj("data").obj("agents");
	ASSERT_EQ(2u, list.count());
	EXPECT_EQ("a2", list.obj("1").str("id"));
	EXPECT_EQ("Logged Out", list.obj("1").str("status"));
	EXPECT_EQ(1u, core.events_named("agent.changed").size());

	/* A new revision with the same agents emits nothing. */
	service.provisioning().set_poll_interval(1200);
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	ASSERT_TRUE(wait("prov.config", from).valid());
	EXPECT_EQ(1u, core.events_named("agent.changed").size());
}

TEST_F(AgentIntegration, AChangeIsPostedAndConfirmedByTheNextConfiguration)
{
	clock.shorten("agent.confirm");
	start_core();
	enrol_by_key();
	const size_t from = core.event_count();
	ASSERT_TRUE(set("\"agent\":\"a1\",\"status\":\"On Break\"")
		    .boolean("ok"));
	EXPECT_TRUE(wait_first("On Break", true, from).valid());
	ASSERT_TRUE(service.routes().wait("POST", "/v1/agent/a1/status", 1,
					  ms(15000)));
	EXPECT_EQ("On Break", svc::jget(service.routes()
		  .requests("POST", "/v1/agent/a1/status").at(0).body,
		  "status"));
	EXPECT_TRUE(wait_first("On Break", false, from).valid());
	EXPECT_EQ(std::vector<uint64_t>{4000}, clock.delays("agent.confirm"));
}

TEST_F(AgentIntegration, ARefusedChangeIsReportedAndTheServiceStatusRestored)
{
	start_core();
	enrol_by_key();
	svc::Scripted refusal;
	refusal.status = 409;
	refusal.body = "{\"error\":{\"code\":\"queue_locked\"}}";
	service.routes().script("POST", "/v1/agent/*/status", refusal, 1);
	svc::Scripted not_json;
	not_json.status = 500;
	not_json.body = "<html>oops</html>";
	service.routes().script("POST", "/v1/agent/*/status", not_json, 1);

	size_t from = core.event_count();
	ASSERT_TRUE(set("\"agent\":\"a1\",\"status\":\"On Break\"")
		    .boolean("ok"));
	EXPECT_EQ("queue_locked", wait("agent.failed", from).str("code"));
	service.provisioning().set_poll_interval(1200);
	EXPECT_TRUE(wait_first("Available", false, from).valid());

	from = core.event_count();
	ASSERT_TRUE(set("\"agent\":\"a1\",\"status\":\"Logged Out\"")
		    .boolean("ok"));
	const Json failed = wait("agent.failed", from);
	EXPECT_EQ("a1", failed.str("agent"));
	EXPECT_EQ("failed", failed.str("code"));
}

TEST_F(AgentIntegration, BadChangesAreRefused)
{
	/* No list yet. */
	start_core();
	EXPECT_EQ("not_found", set("\"agent\":\"a1\",\"status\":\"On Break\"")
		  .str("error"));
	enrol_by_key();
	const struct {
		const char *args, *error;
	} cases[] = {
		{"\"agent\":\"a1\",\"status\":\"Busy\"", "invalid"},
		{"\"status\":\"On Break\"", "invalid"},
		{"\"agent\":\"\",\"status\":\"On Break\"", "invalid"},
		{"\"agent\":\"123456789012345678901234567890123\","
		 "\"status\":\"On Break\"", "invalid"},
		{"\"agent\":\"../a1\",\"status\":\"On Break\"", "invalid"},
		{"\"agent\":\"a9\",\"status\":\"On Break\"", "not_found"},
	};
	for (const auto &c : cases) {
		const Json r = set(c.args);
		EXPECT_FALSE(r.boolean("ok")) << c.args;
		EXPECT_EQ(c.error, r.str("error")) << c.args;
	}
	EXPECT_EQ(0u, service.routes().count("POST", "/v1/agent/*/status"));
}

TEST_F(AgentIntegration, StopForgetsTheList)
{
	start_core();
	enrol_by_key();
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.stop").boolean("ok"));
	EXPECT_TRUE(wait_emptied(from).valid());
	EXPECT_EQ(0u, listed());
}

TEST_F(AgentIntegration, RevocationForgetsTheList)
{
	start_core();
	enrol_by_key();
	ASSERT_EQ(2u, listed());
	service.provisioning().revoke(service.provisioning().devices().at(0),
				      "device_revoked");
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("prov.sync").boolean("ok"));
	EXPECT_TRUE(wait_emptied(from).valid());
	EXPECT_EQ(0u, listed());
}

TEST_F(AgentIntegration, APresenceNoteShowsAtOnce)
{
	Sipp server("registrar_presence.xml", free_udp_port(),
		    {"-key", "note", "on break"});
	service.provisioning().set_accounts(line_101(server.port()));
	start_core();
	enrol_by_key();
	EXPECT_TRUE(wait_first("On Break", false).valid()) << server.output();

	const auto subs = server.wait_messages(got_subscribe, 1, ms(15000));
	ASSERT_EQ(1u, subs.size());
	EXPECT_EQ("SUBSCRIBE sip:callcenter-agent+101@127.0.0.1 SIP/2.0",
		  subs[0].first_line());
	EXPECT_EQ("presence", subs[0].header("Event"));
	EXPECT_EQ("application/pidf+xml", subs[0].header("Accept"));
	/* The other agent is not this line's. */
	const Json list = core.command("agent.list").obj("data").obj("agents");
	EXPECT_EQ("Logged Out", list.obj("1").str("status"));
}

TEST_F(AgentIntegration, ASubscriptionEndedBy403IsNotRenewed)
{
	EXPECT_EQ(1u, subscribes_after_refusal("403"));
}

TEST_F(AgentIntegration, ASubscriptionEndedBy408IsRenewed)
{
	EXPECT_EQ(2u, subscribes_after_refusal("408"));
}

} // namespace
