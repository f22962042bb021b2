// Cell and redirect targets against the local service: the line's checks,
// the requests, and the event for each kind of reply.
#include "../data_fixture.h"

#include <thread>

namespace {

using Cell = DataFixture;

TEST_F(Cell, RefusesBadLinesAndAnInactiveComputer)
{
	// Without enrolment the computer is inactive, yet a bad line is still "invalid", so the line
	// is checked first. The doubled backslash reaches the JSON text as \t and is decoded to a real
	// tab.
	start_core();
	for (const char *line : {"12 3", "a/b", "a?b", "a#b", "a%b", "a&b",
				 "a=b", "tab\\tx"}) {
		EXPECT_EQ("invalid", core.command(
			"cell.get", std::string("\"line\":\"") + line + "\"")
			.str("error")) << line;
	}
	// The limit is 64 characters: 65 are refused as invalid, while 64 pass the check and fail only
	// because the computer is not active.
	EXPECT_EQ("invalid", core.command("cell.set", "\"line\":\"" +
					  std::string(65, '1') + "\"")
			     .str("error"));
	EXPECT_EQ("not_active", core.command("cell.get", "\"line\":\"" +
					     std::string(64, '1') + "\"")
			     .str("error"));
	EXPECT_EQ("not_active", core.command("redirect.get").str("error"));
}

TEST_F(Cell, RelaysMembersWithTheirTypesBothWays)
{
	start_core();
	enrol_by_key();
	ASSERT_TRUE(core.command("cell.set", "\"line\":\"123\",\"number\":"
				 "\"+15145551234\",\"ring\":null,\"after_s\":"
				 "2.5,\"move\":true,\"other\":1").boolean("ok"));
	// The event arrives after the reply, so the recorded request can be read without a further
	// wait.
	const Json set = wait("cell.state");
	// The null "ring" and the unknown "other" are left out, and the line travels in the query
	// instead of the body. 2.5 stays a number and true a boolean.
	EXPECT_EQ("{\"number\":\"+15145551234\",\"after_s\":2.5,\"move\":true}",
		  service.routes().requests("PUT", "/v1/cell").at(0).body);
	EXPECT_EQ("line=123",
		  service.routes().requests("PUT", "/v1/cell").at(0).query);
	EXPECT_EQ("+15145551234", set.str("number"));
	EXPECT_TRUE(set.boolean("move"));

	// Counted again so that the wait skips the cell.state event of the set above.
	size_t from = core.event_count();
	ASSERT_TRUE(core.command("cell.get", "\"line\":\"123\"").boolean("ok"));
	EXPECT_EQ(2.5, wait("cell.state", from).dbl("after_s"));
	EXPECT_EQ("/v1/cell?line=123",
		  service.routes().requests("GET", "/v1/cell").at(0).target);

	from = core.event_count();
	// Nested arrays and objects have to survive the way to the service and back; the later
	// redirect.get shows that the service stored them.
	ASSERT_TRUE(core.command("redirect.set", "\"mine\":[{\"n\":\"1\"}],"
				 "\"hidden\":{\"a\":[1]}").boolean("ok"));
	const Json targets = wait("redirect.targets", from);
	EXPECT_EQ(1u, targets.obj("mine").count());
	EXPECT_EQ(1u, targets.obj("hidden").obj("a").count());
	from = core.event_count();
	ASSERT_TRUE(core.command("redirect.get").boolean("ok"));
	EXPECT_EQ(1u, wait("redirect.targets", from).obj("mine").count());
}

TEST_F(Cell, FailuresNameTheirCause)
{
	start_core();
	enrol_by_key();
	// An error code in the reply is passed on, as with "no_line". Without one, a 404 to a get is
	// "unavailable" and a 500 is "refused". Success without usable JSON, such as an empty 204 or
	// "not json", is "refused" too. A body over 10 << 20 bytes counts as a "network" failure
	// because the transfer itself breaks off.
	const struct {
		const char *cmd;
		const char *method, *path;
		svc::Scripted reply;
		const char *ev, *op, *code;
	} cases[] = {
		{"cell.set", "PUT", "/v1/cell", {204, ""}, "cell.failed", "set",
		 "refused"},
		{"cell.get", "GET", "/v1/cell", {404, ""}, "cell.failed", "get",
		 "unavailable"},
		{"cell.get", "GET", "/v1/cell",
		 {404, "{\"error\":{\"code\":\"no_line\"}}"}, "cell.failed", "get",
		 "no_line"},
		{"cell.get", "GET", "/v1/cell", {200, "not json"}, "cell.failed",
		 "get", "refused"},
		{"redirect.get", "GET", "/v1/redirect-targets",
		 {500, "{}"}, "redirect.failed", "get", "refused"},
		{"redirect.set", "PUT", "/v1/redirect-targets",
		 {200, "{\"x\":\"" + std::string(10 << 20, 'x') + "\"}"},
		 "redirect.failed", "set", "network"},
	};
	for (const auto &c : cases) {
		// Removes a script that an earlier case may have left unused, so that it cannot answer
		// this one.
		service.routes().clear_scripts();
		service.routes().script(c.method, c.path, c.reply, 1);
		const size_t from = core.event_count();
		ASSERT_TRUE(core.command(c.cmd).boolean("ok")) << c.cmd;
		const Json ev = wait(c.ev, from);
		EXPECT_EQ(c.op, ev.str("op")) << c.cmd << " " << c.code;
		EXPECT_EQ(c.code, ev.str("code")) << c.cmd;
		// The log has to name the same cause as the event, for example ": get failed: no_line".
		EXPECT_TRUE(core.wait_for([&](const Json &e) {
			return e.str("ev") == "log" &&
			       e.str("msg").find(std::string(": ") + c.op +
						 " failed: " + c.code) !=
				       std::string::npos;
		}, ms(5000), from).valid()) << c.code;
	}
}

TEST_F(Cell, StopDropsARequestUnderWay)
{
	start_core();
	enrol_by_key();
	svc::Scripted slow;
	slow.body = "{\"number\":\"1\"}";
	slow.delay_ms = 1500;
	service.routes().script("GET", "/v1/cell", slow, 1);
	const size_t from = core.event_count();
	ASSERT_TRUE(core.command("cell.get").boolean("ok"));
	// The stop has to fall between request and reply, so the test waits until the service has the
	// request, whose answer is held back for 1.5 s.
	ASSERT_TRUE(service.routes().wait("GET", "/v1/cell", 1, ms(15000)));
	ASSERT_TRUE(core.command("prov.stop").boolean("ok"));
	// Longer than the 1.5 s delay, so a late reply would have shown up by now. A dropped request
	// reports neither a state nor a failure.
	std::this_thread::sleep_for(ms(2500));
	EXPECT_EQ(0u, count_since("cell.state", from));
	EXPECT_EQ(0u, count_since("cell.failed", from));
}

} // namespace
