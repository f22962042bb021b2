// The test call against a sipp echo peer: figures every second, one
// final result, what it measured of an echo of the test's own, and the
// failures.
#include "../call_fixture.h"
#include "delayed_echo.h"

#include "diag/diagtests.h"

namespace {

class CallTestIntegration : public CallFixture {
protected:
	Json call_test(const std::string &args)
	{
		return core.command("diag.call_test", args);
	}

	Json result(const std::string &tag, ms timeout = ms(20000))
	{
		return core.wait_for([&](const Json &ev) {
			return ev.str("ev") == "diag.result" &&
			       ev.str("tag") == tag;
		}, timeout);
	}
};

TEST_F(CallTestIntegration, ReportsFiguresEverySecondThenOneResult)
{
	start_core();
	add_line();
	Sipp *peer_ = callee();

	Json r = call_test("\"account\":\"l1\",\"to\":\"" +
			   peer(peer_->port()) + "\",\"seconds\":0");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	const std::string tag = r.obj("data").str("tag");
	const std::string id = r.obj("data").str("call");
	EXPECT_EQ('t', tag[0]);
	EXPECT_FALSE(id.empty());

	/* Only one test call at a time. */
	Json busy = call_test("\"account\":\"l1\",\"to\":\"" +
			      peer(peer_->port()) + "\"");
	EXPECT_EQ("busy", busy.str("error"));

	Json done = result(tag);
	ASSERT_TRUE(done.valid());
	EXPECT_TRUE(done.boolean("ok")) << done.text();
	EXPECT_EQ("call_test", done.str("test"));
	EXPECT_EQ("done", done.str("phase"));
	EXPECT_GE(done.num("seconds"), 3);
	EXPECT_LT(done.num("seconds"), 6);
	EXPECT_EQ("PCMU", done.str("codec"));
	EXPECT_GT(done.num("rx_packets"), 50);
	for (const char *f : {"loss_pct", "jitter_ms", "rtt_ms", "mos", "r",
			      "verdict"})
		EXPECT_TRUE(done.has(f)) << f;

	std::vector<std::string> phases;
	for (const Json &ev : core.events_named("diag.call_test")) {
		EXPECT_EQ(tag, ev.str("tag"));
		phases.push_back(ev.str("phase"));
		if (ev.str("phase") == "running") {
			EXPECT_TRUE(ev.has("mos")) << ev.text();
		}
	}
	ASSERT_GE(phases.size(), 4u);
	EXPECT_EQ("calling", phases[0]);
	EXPECT_EQ("running", phases.back());

	/* The call's own end sends no failure after the result; every
	 * event of the call marks it as the test's. */
	Json ended = wait_state(id, "ended");
	ASSERT_TRUE(ended.valid());
	EXPECT_TRUE(ended.boolean("diag_test")) << ended.text();
	for (const Json &ev : core.events_named("call.state"))
		EXPECT_TRUE(ev.boolean("diag_test")) << ev.text();
	EXPECT_EQ(1u, core.events_named("diag.result").size());
	EXPECT_EQ("not_running",
		  core.command("diag.call_test_stop").str("error"));
}

struct EchoCase {
	const char *name;
	DelayedEcho::Kind kind;
	bool round_trip_told;
};

class CallTestEchoIntegration
	: public CallTestIntegration,
	  public ::testing::WithParamInterface<EchoCase> {};

/* The figures are what the test measured, never a 0 it did not: with an
 * echo that sends the caller's own packets back 80 ms later and no RTCP,
 * the round trip is the time they took; with one that sends the audio as
 * a stream of its own and no RTCP, nothing told the round trip and the
 * result has none. The jitter comes from the packets that came back. */
TEST_P(CallTestEchoIntegration, FiguresAreWhatItMeasured)
{
	const EchoCase &c = GetParam();
	DelayedEcho echo(c.kind, ms(80));
	ASSERT_TRUE(echo.ok());
	TempDir scenarios;
	const std::string sc = scenario_with_media_port(
		scenarios, "call_uas.xml", echo.port());
	ASSERT_FALSE(sc.empty());
	start_core();
	add_line();
	Sipp *peer_ = callee(sc);

	Json r = call_test("\"account\":\"l1\",\"to\":\"" +
			   peer(peer_->port()) + "\",\"seconds\":3");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	Json done = result(r.obj("data").str("tag"));
	ASSERT_TRUE(done.valid());
	ASSERT_TRUE(done.boolean("ok")) << done.text();
	EXPECT_GT(done.num("rx_packets"), 50) << done.text();
	EXPECT_TRUE(done.has("jitter_ms")) << done.text();
	EXPECT_TRUE(done.has("mos")) << done.text();
	EXPECT_EQ(c.round_trip_told, done.has("rtt_ms")) << done.text();
	if (c.round_trip_told) {
		EXPECT_GE(done.num("rtt_ms"), 80) << done.text();
	}
}

INSTANTIATE_TEST_SUITE_P(Echoes, CallTestEchoIntegration, ::testing::Values(
	EchoCase{"Reflecting", DelayedEcho::Kind::REFLECT, true},
	EchoCase{"SendingItsOwnStream", DelayedEcho::Kind::RESTAMP, false}),
	[](const ::testing::TestParamInfo<EchoCase> &i) {
		return std::string(i.param.name);
	});

TEST_F(CallTestIntegration, ABusyPeerIsACallFailureWithItsCode)
{
	start_core();
	add_line();
	Sipp *peer_ = callee("call_uas_busy.xml");
	Json r = call_test("\"account\":\"l1\",\"to\":\"" +
			   peer(peer_->port()) + "\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	Json failed = result(r.obj("data").str("tag"));
	ASSERT_TRUE(failed.valid());
	EXPECT_FALSE(failed.boolean("ok"));
	EXPECT_EQ("call_failed", failed.str("error"));
	EXPECT_EQ(486, failed.num("code"));
}

TEST_F(CallTestIntegration, BadArgumentsAreRefused)
{
	start_core();
	add_line();
	EXPECT_EQ("no_account",
		  call_test("\"account\":\"zz\",\"to\":\"echo\"").str("error"));
	for (const char *to : {"", "a b", "<x>", "a\\\"b"})
		EXPECT_EQ("invalid", call_test(std::string("\"account\":\"l1\","
							   "\"to\":\"") + to +
					       "\"").str("error")) << to;
	EXPECT_EQ("invalid", call_test("\"account\":\"l1\"").str("error"));
}

TEST(CallTestSeconds, AreKeptBetweenThreeAndSixty)
{
	const std::pair<int64_t, uint32_t> cases[] = {
		{0, 3}, {1, 3}, {2, 3}, {3, 3}, {10, 10}, {60, 60}, {100, 60},
		{-5, 3},
	};
	for (const auto &[asked, got] : cases)
		EXPECT_EQ(got, calltest_seconds(asked)) << asked;
}

} // namespace
