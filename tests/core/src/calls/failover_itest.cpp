// Line failover between two sipp servers of a line: a silent primary
// moves a new call and the line to the backup, and the line returns to
// the primary 60 s later (on a test clock); a primary that answers with
// 100 Trying keeps the call.
#include "../line_fixture.h"
#include "sipp.h"

#include "corefeatures.h"

#include <atomic>
#include <thread>

namespace {

std::atomic<uint64_t> test_now{1000000};

uint64_t test_clock(void)
{
	return test_now.load();
}

class LineFailoverIntegration : public LineFixture {
protected:
	void SetUp() override
	{
		failover_clock_set(test_clock);
	}

	void TearDown() override
	{
		core.stop();
		failover_clock_set(nullptr);
	}

	/* The line "l1" through primary and backup, both registered. */
	void start(Sipp &primary, Sipp &backup)
	{
		start_core();
		ASSERT_TRUE(add("{\"id\":\"l1\",\"uri\":\"sip:alice@127.0.0.1\","
				"\"proxy\":\"" + proxy(primary) +
				"\",\"proxy2\":\"" + proxy(backup) + "\"}")
				    .boolean("ok"));
		ASSERT_TRUE(core.wait_for([](const Json &ev) {
			return ev.str("ev") == "account.state" &&
			       ev.boolean("primary_registered") &&
			       ev.boolean("backup_registered");
		}, ms(15000)).valid()) << primary.output() << backup.output();
	}

	static std::string proxy(const Sipp &s)
	{
		return "sip:127.0.0.1:" + std::to_string(s.port());
	}

	Json wait_server(const std::string &server, size_t from)
	{
		return core.wait_for([&server](const Json &ev) {
			return ev.str("ev") == "account.server" &&
			       ev.str("server") == server;
		}, ms(15000), from);
	}

	size_t count_server(size_t from)
	{
		size_t n = 0;
		const auto evs = core.events();
		for (size_t i = from; i < evs.size(); i++)
			n += evs[i].str("ev") == "account.server";
		return n;
	}

	static std::vector<std::string> mode(const std::string &invite)
	{
		return {"-set", "invite", invite, "-mp",
			std::to_string(free_udp_port())};
	}
};

TEST_F(LineFailoverIntegration, SilentPrimaryMovesTheLineAndItComesBack)
{
	Sipp primary("proxy_line.xml", free_udp_port(), mode("silent"));
	Sipp backup("proxy_line.xml", free_udp_port(), mode("answer"));
	start(primary, backup);

	Json r = core.command("call.dial", "\"to\":\"sip:bob@127.0.0.1\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	const std::string call = r.obj("data").str("call");
	Json moved = wait_server("backup", 0);
	ASSERT_TRUE(moved.valid()) << primary.output();
	EXPECT_EQ("l1", moved.str("account"));
	ASSERT_TRUE(core.wait_for([&call](const Json &ev) {
		return ev.str("ev") == "call.state" &&
		       ev.str("call") == call &&
		       ev.str("state") == "ringing";
	}, ms(15000)).valid()) << backup.output();
	EXPECT_EQ("backup", core.command("account.list").obj("data")
				    .obj("accounts").obj("0").str("server"));

	/* The backup got the call once. */
	EXPECT_EQ(1u, backup.wait_messages(got_invite, 1, ms(1000)).size());

	/* 59 s later nothing; at 60 s the registered primary is back. */
	const size_t from = core.event_count();
	test_now += 59000;
	std::this_thread::sleep_for(ms(2500)); /* two checks of the line */
	EXPECT_EQ(0u, count_server(from));
	test_now += 1000;
	ASSERT_TRUE(wait_server("primary", from).valid());
}

TEST_F(LineFailoverIntegration, TryingFromThePrimaryKeepsTheCall)
{
	Sipp primary("proxy_line.xml", free_udp_port(), mode("trying"));
	Sipp backup("proxy_line.xml", free_udp_port(), mode("answer"));
	start(primary, backup);

	Json r = core.command("call.dial", "\"to\":\"sip:bob@127.0.0.1\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	ASSERT_EQ(1u, primary.wait_messages(got_invite, 1, ms(5000)).size());
	/* Well past the 3 s without response. */
	std::this_thread::sleep_for(ms(4500));
	EXPECT_TRUE(core.events_named("account.server").empty());
	EXPECT_TRUE(backup.wait_messages(got_invite, 1, ms(10)).empty());
}

} // namespace
