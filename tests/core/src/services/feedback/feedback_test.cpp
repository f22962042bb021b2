// Feedback against the local service: the commands' checks, the request,
// and the outcome event for each kind of reply.
#include "service_fixture.h"

namespace {

// Checks the core's feedback commands from outside: which calls are refused at once, what body is
// posted to the service, and how each reply is told. An accepted command answers only "ok"; its
// result comes later as an event of its own, so a test sends first and then waits for that event.
// Sending needs an active computer, hence enrol_by_key() after start_core() wherever a request
// must go out.
class Feedback : public ServiceFixture {
protected:
	Json send(const std::string &args)
	{
		return core.command("feedback.send", args);
	}
	// Bare members without the braces, so that a test can append more of them; the tag "t1" is
	// what the outcome event must carry back.
	static constexpr const char *idea =
		"\"kind\":\"feature\",\"title\":\"Dark mode\",\"tag\":\"t1\"";
};

TEST_F(Feedback, RefusesBadArgumentsAndAnInactiveComputer)
{
	start_core();
	EXPECT_EQ("invalid", send("\"kind\":\"wish\",\"title\":\"x\"").str("error"));
	EXPECT_EQ("invalid", send("\"kind\":\"change\",\"title\":\"\"").str("error"));
	EXPECT_EQ("invalid", send("\"kind\":\"change\"").str("error"));
	EXPECT_EQ("not_active", send(idea).str("error"));
	EXPECT_EQ("not_active", core.command("feedback.list").str("error"));
	// All five refusals above happen inside the core, before anything is posted.
	EXPECT_EQ(0u, service.routes().count("POST", "/v1/feedback"));
}

TEST_F(Feedback, SendsOnlyTheGivenMembersAndEchoesTheTag)
{
	start_core();
	enrol_by_key();
	ASSERT_TRUE(send(std::string(idea) + ",\"body\":\"please\","
			 "\"platform\":\"linux\",\"other\":1").boolean("ok"));
	const Json sent = wait("feedback.sent");
	EXPECT_TRUE(sent.boolean("ok"));
	EXPECT_FALSE(sent.str("ref").empty());
	EXPECT_EQ("t1", sent.str("tag"));
	EXPECT_EQ("{\"kind\":\"feature\",\"title\":\"Dark mode\",\"body\":"
		  "\"please\",\"platform\":\"linux\"}",
		  service.routes().requests("POST", "/v1/feedback").at(0).body);

	ASSERT_TRUE(core.command("feedback.list", "\"tag\":\"l\"").boolean("ok"));
	const Json list = wait("feedback.list");
	EXPECT_TRUE(list.boolean("ok"));
	EXPECT_EQ(1u, list.obj("items").count());
	EXPECT_EQ("l", list.str("tag"));
}

TEST_F(Feedback, FailuresNameTheirCause)
{
	start_core();
	enrol_by_key();
	// A good status is not enough: 201 with an empty object still fails. A 429 takes its name from
	// the body's error code, or is "rate_limited" when there is no body.
	struct Case {
		const char *cmd;
		svc::Scripted reply;
		const char *error;
	} cases[] = {
		{"feedback.send", {201, "{}"}, "failed"},
		{"feedback.send", {429, "{\"error\":{\"code\":\"slow_down\"}}"},
		 "slow_down"},
		{"feedback.send", {429, ""}, "rate_limited"},
		{"feedback.list", {200, "{\"items\":[]}"}, "failed"},
		{"feedback.list", {500, "oops"}, "failed"},
	};
	for (const Case &c : cases) {
		const bool is_send = std::string(c.cmd) == "feedback.send";
		service.routes().clear_scripts();
		service.routes().script(is_send ? "POST" : "GET", "/v1/feedback",
					c.reply);
		// Taken before the command, since several cases end in the same event name and an earlier
		// one's would otherwise match.
		const size_t from = core.event_count();
		ASSERT_TRUE(core.command(c.cmd, is_send ? idea : "").boolean("ok"));
		const Json ev = wait(is_send ? "feedback.sent" : "feedback.list",
				     from);
		EXPECT_FALSE(ev.boolean("ok")) << c.reply.body;
		EXPECT_EQ(c.error, ev.str("error")) << c.reply.body;
	}
}

TEST_F(Feedback, AnUnreachableServiceIsReported)
{
	start_core();
	enrol_by_key();
	// Stopped only after enrolling, which needs the service; the command is still accepted and the
	// failure comes with the event.
	service.stop();
	ASSERT_TRUE(send(idea).boolean("ok"));
	EXPECT_EQ("unreachable", wait("feedback.sent").str("error"));
}

} // namespace
