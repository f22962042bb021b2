// Incoming calls from sipp callers: ringing without SDP, answering,
// refusing, the refusals of the agent group, CANCEL, and what the caller
// does inside the dialog (hold, DTMF by INFO, BYE with a reason).
#include "call_fixture.h"

#include <thread>

namespace {

using ms = std::chrono::milliseconds;

class CallInIntegration : public CallFixture {};

bool got_final(const SippMsg &m)
{
	return m.received && !m.is_response(100) && !m.is_response(180) &&
	       m.first_line().rfind("SIP/2.0 ", 0) == 0;
}

bool sent_ack(const SippMsg &m)
{
	return !m.received && m.is_request("ACK");
}

/* The 180 carries no SDP; "call.answer" sends "200 Answering" with an
 * answer; the caller then holds, resumes, sends DTMF by INFO and hangs up
 * with a Reason saying that another device answered. */
TEST_F(CallInIntegration, AnsweredCallAndWhatTheCallerDoesInIt)
{
	start_core();
	add_line();
	auto bob = caller("call_uac_talk.xml");

	Json in = wait_state("", "incoming");
	ASSERT_TRUE(in.valid()) << bob->output();
	const std::string id = in.str("call");
	EXPECT_EQ("in", in.str("dir"));
	EXPECT_EQ("Bob", in.str("peer_name"));
	EXPECT_EQ("l1", in.str("account"));

	/* The core tells the interface before sipp has read the 180. */
	const auto ringing = bob->wait_messages([](const SippMsg &m) {
		return m.received && m.is_response(180);
	}, 1, ms(5000));
	ASSERT_EQ(1u, ringing.size());
	EXPECT_EQ("0", ringing[0].header("Content-Length"));

	ASSERT_TRUE(command("call.answer", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "established").valid()) << bob->output();
	const auto ok = responses(*bob, 200, true);
	ASSERT_LE(1u, ok.size());
	EXPECT_EQ("SIP/2.0 200 Answering", ok[0].first_line());
	EXPECT_EQ("application/sdp", ok[0].header("Content-Type"));

	Json ended = wait_state(id, "ended", 0, ms(20000));
	ASSERT_TRUE(ended.valid()) << bob->output();
	EXPECT_TRUE(ended.boolean("elsewhere")) << ended.text();
	EXPECT_TRUE(ended.boolean("end_tone"));
	EXPECT_NE(std::string::npos, ended.str("reason").find(
		"SIP;cause=200;text=\"Call completed elsewhere\""));
	EXPECT_EQ(0, bob->wait(ms(10000))) << bob->output();

	/* Held once (the repeated hold raised nothing), resumed once; "hold"
	 * is the text "true" or "false". */
	std::vector<std::string> holds;
	for (const Json &ev : core.events_named("call.remote_hold")) {
		EXPECT_EQ(ODICT_STRING, ev.type("hold"));
		holds.push_back(ev.str("hold"));
	}
	EXPECT_EQ((std::vector<std::string>{"true", "false"}), holds);

	/* INFO DTMF: the key at once, its release later; the INFO without
	 * a duration and the one of another type were refused. */
	const auto keys = core.events_named("call.dtmf");
	ASSERT_EQ(1u, keys.size());
	EXPECT_EQ("5", keys[0].str("key"));
	EXPECT_EQ(1u, responses(*bob, 400, true).size());
	EXPECT_EQ(1u, responses(*bob, 488, true).size());
}

/* Hanging up a ringing call refuses it: "486 Busy Here" by default, the
 * given code otherwise, which the ended call reports. */
TEST_F(CallInIntegration, UnansweredHangupRefuses)
{
	struct Case {
		const char *args;
		const char *status;
		int64_t code;
	};
	start_core();
	add_line();
	for (const Case &c : {Case{"", "SIP/2.0 486 Busy Here", 486},
			      Case{"\"code\":603", "SIP/2.0 603 Decline", 603},
			      Case{"\"code\":486", "SIP/2.0 486 Busy Here", 486}}) {
		SCOPED_TRACE(c.status);
		const size_t from = core.event_count();
		auto bob = caller("call_uac.xml", uac_keys());
		Json in = wait_state("", "incoming", from);
		ASSERT_TRUE(in.valid()) << bob->output();
		const std::string id = in.str("call");

		ASSERT_TRUE(command("call.hangup", id, c.args).boolean("ok"));
		Json ended = wait_state(id, "ended", from);
		ASSERT_TRUE(ended.valid());
		EXPECT_EQ(c.code, ended.num("code"));
		EXPECT_EQ(0, bob->wait(ms(10000))) << bob->output();
		const auto finals = bob->wait_messages(got_final, 1, ms(1000));
		ASSERT_EQ(1u, finals.size());
		EXPECT_EQ(c.status, finals[0].first_line());
	}
}

/* Requests that never become calls: each gets one final answer and no
 * "call.state". */
struct RefusalCase {
	const char *name;
	std::vector<std::pair<std::string, std::string>> keys;
	const char *status;
	const char *header;
	const char *value;
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
	*os << c.name;
}

class RefusalIntegration : public CallFixture,
			   public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalIntegration, AnsweredOnceWithoutACall)
{
	const RefusalCase &c = GetParam();
	start_core();
	add_line();
	auto bob = caller("call_uac.xml", uac_keys(c.keys));
	EXPECT_EQ(0, bob->wait(ms(15000))) << bob->output();

	const auto finals = bob->wait_messages(got_final, 1, ms(1000));
	ASSERT_EQ(1u, finals.size()) << bob->output();
	EXPECT_EQ(c.status, finals[0].first_line());
	if (c.header) {
		EXPECT_EQ(c.value, finals[0].header(c.header));
	}
	for (const Json &ev : core.events_named("call.state"))
		EXPECT_NE("incoming", ev.str("state")) << ev.text();
}

INSTANTIATE_TEST_SUITE_P(Calls, RefusalIntegration, ::testing::Values(
	RefusalCase{"NoCommonCodec", {{"pt", "18"}, {"rtpmap", "G729/8000"}},
		    "SIP/2.0 488 Not Acceptable Here", nullptr, nullptr},
	RefusalCase{"ViaBranchWithoutMagic", {{"vbranch", "x"}},
		    "SIP/2.0 606 Not Acceptable", nullptr, nullptr},
	RefusalCase{"UnknownUser", {{"ruser", "carol"}},
		    "SIP/2.0 404 Not Found", nullptr, nullptr},
	RefusalCase{"RequiredTimer", {{"hdr", "Require: timer"}},
		    "SIP/2.0 420 Bad Extension", "Unsupported", "timer"},
	RefusalCase{"ReplacesAnUnknownDialog",
		    {{"hdr", "Replaces: nosuchcall;to-tag=a;from-tag=b"}},
		    "SIP/2.0 481 Call/Transaction Does Not Exist", nullptr,
		    nullptr}),
	[](const ::testing::TestParamInfo<RefusalCase> &p) {
		return std::string(p.param.name);
	});

/* Eight calls ring; a ninth is refused with "486 Max Calls". */
TEST_F(CallInIntegration, NinthCallIsRefused)
{
	start_core();
	add_line();
	auto bob = caller("call_uac.xml", uac_keys(), 9);

	std::vector<std::string> ids;
	core.wait_for([&](const Json &ev) {
		if (ev.str("ev") == "call.state" && ev.str("state") == "incoming")
			ids.push_back(ev.str("call"));
		return ids.size() == 8;
	}, ms(15000));
	ASSERT_EQ(8u, ids.size()) << bob->output();

	const auto max = bob->wait_messages([](const SippMsg &m) {
		return m.received && m.is_response(486);
	}, 1, ms(10000));
	ASSERT_EQ(1u, max.size()) << bob->output();
	EXPECT_EQ("SIP/2.0 486 Max Calls", max[0].first_line());

	for (const std::string &id : ids)
		EXPECT_TRUE(command("call.hangup", id).boolean("ok"));
	EXPECT_EQ(0, bob->wait(ms(15000))) << bob->output();
}

/* The caller cancels: the ringing call ends with the CANCEL's reason. */
TEST_F(CallInIntegration, CancelledByTheCaller)
{
	start_core();
	add_line();
	auto bob = caller("call_uac_cancel.xml");

	Json in = wait_state("", "incoming");
	ASSERT_TRUE(in.valid()) << bob->output();
	Json ended = wait_state(in.str("call"), "ended");
	ASSERT_TRUE(ended.valid());
	EXPECT_TRUE(ended.boolean("elsewhere")) << ended.text();
	EXPECT_EQ(0, bob->wait(ms(10000))) << bob->output();
	EXPECT_EQ(1u, bob->wait_messages(sent_ack, 1, ms(1000)).size());
	EXPECT_EQ(0u, core.command("call.list").obj("data").obj("calls")
		  .count());
}

/* A call with do-not-disturb on is refused with 486 before it rings. */
TEST_F(CallInIntegration, DoNotDisturbHoldsCallsBack)
{
	start_core();
	add_line();
	ASSERT_TRUE(core.command("core.dnd", "\"enable\":true").boolean("ok"));
	auto bob = caller("call_uac.xml", uac_keys());
	EXPECT_EQ(0, bob->wait(ms(15000))) << bob->output();

	const auto finals = bob->wait_messages(got_final, 1, ms(1000));
	ASSERT_EQ(1u, finals.size());
	EXPECT_EQ("SIP/2.0 486 Busy Here", finals[0].first_line());
	Json held = core.wait_event("call.dnd", ms(5000));
	ASSERT_TRUE(held.valid());
	EXPECT_EQ("l1", held.str("account"));
	EXPECT_EQ("Bob", held.str("peer_name"));
	EXPECT_TRUE(core.events_named("call.state").empty());
}

} // namespace
