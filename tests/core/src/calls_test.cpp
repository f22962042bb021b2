// The call commands' refusals that need no peer, and the call-quality
// score that every call's statistics carry.
#include "line_fixture.h"

#include "corefeatures.h"

namespace {

class CallCommandsTest : public LineFixture {};

/* Every call command names an unknown call "no_call", before it looks
 * at any other argument. */
TEST_F(CallCommandsTest, UnknownCallComesFirst)
{
	start_core();
	for (const char *cmd : {"call.answer", "call.hangup", "call.hold",
				"call.mute", "call.dtmf", "call.transfer"}) {
		Json r = core.command(cmd, "\"call\":\"nosuchcall\"");
		EXPECT_FALSE(r.boolean("ok")) << cmd;
		EXPECT_EQ("no_call", r.str("error")) << cmd;
		Json missing = core.command(cmd);
		EXPECT_EQ("no_call", missing.str("error")) << cmd;
	}
	Json bad_code = core.command("call.hangup", "\"call\":\"x\","
				     "\"code\":700");
	EXPECT_EQ("no_call", bad_code.str("error"));
}

TEST_F(CallCommandsTest, DialRefusals)
{
	start_core();
	EXPECT_EQ("no_account", core.command("call.dial", "\"to\":\"bob\"")
		  .str("error"));
	ASSERT_TRUE(add("{\"id\":\"l1\",\"uri\":\"sip:alice@127.0.0.1\","
			"\"register\":false}").boolean("ok"));
	EXPECT_EQ("no_account", core.command("call.dial", "\"to\":\"bob\","
					     "\"account\":\"l2\"").str("error"));
	EXPECT_EQ("no_account", core.command("call.dial", "\"to\":\"bob\","
					     "\"account\":7").str("error"));

	/* What follows the host is to the grammar, as in a peer's REFER. */
	for (const char *to : {"\"\"", "\"b ob\"", "\"<sip:bob@h>\"",
			       "\"bob\\\"\"", "\"bob\\r\\n\"", "5",
			       "\"sip:carol@127.0.0.1:5070,x\"",
			       "\"carol@127.0.0.1:P,x\"",
			       "\"sip:carol@127.0.0.1:5070\xc3\xa9\"",
			       "\"carol@127.0.0.1;x=\xc3\xa9\"",
			       "\"carol@127.0.0.1;x=1\\u001b\"",
			       "\"carol\\u007f@127.0.0.1\"",
			       "\"carol@my_host\""}) {
		Json r = core.command("call.dial", std::string("\"to\":") + to);
		EXPECT_EQ("invalid", r.str("error")) << to;
	}
	EXPECT_EQ("invalid", core.command("call.dial").str("error"));

	/* A caller ID that the line does not own places no call. */
	Json cid = core.command("call.dial", "\"to\":\"bob\","
				"\"caller_id\":\"5551234567\"");
	EXPECT_EQ("caller_id_not_allowed", cid.str("error"));

	Json list = core.command("call.list");
	ASSERT_TRUE(list.boolean("ok"));
	EXPECT_EQ(ODICT_ARRAY, list.obj("data").type("calls"));
	EXPECT_EQ(0u, list.obj("data").obj("calls").count());
}

struct MosCase {
	const char *codec;
	double rtt, jitter, loss;
	double r, mos;
};

TEST(DiagMos, ReducedEModel)
{
	const MosCase cases[] = {
		{"opus", 0, 0, 0, 90.68, 4.355},
		{"PCMU", 0, 0, 0, 90.68, 4.355},
		{nullptr, 0, 0, 0, 90.68, 4.355},
		{"PCMU", 0, 0, 5, 74.90, 3.82},
		{"OPUS", 0, 40, 0, 90.68, 4.355},
		{"opus", 0, 80, 0, 90.68 - 95 * 10 / 40.0, 0},
		{"pcma", 200, 0, 0, 93.2 - 0.024 * 205 - 0.11 * 27.7, 0},
		{"g722", 0, 0, 100, 93.2 - 2.52 - 95 * 100 / 120.0, 0},
		{"g72", 0, 0, 100, 93.2 - 2.52 - 95 * 100 / 125.1, 0},
	};
	for (const MosCase &c : cases) {
		SCOPED_TRACE(c.codec ? c.codec : "(none)");
		double r = -1;
		const double mos = diag_mos(c.codec, &r, c.rtt, c.jitter,
					    c.loss);
		EXPECT_NEAR(c.r, r, 0.01);
		if (c.mos) {
			EXPECT_NEAR(c.mos, mos, 0.005);
		}
		EXPECT_GE(mos, 1.0);
		EXPECT_DOUBLE_EQ(mos, diag_mos(c.codec, nullptr, c.rtt,
					       c.jitter, c.loss));
	}

	/* A very bad line: R never below 0, MOS never below 1. */
	double r = -1;
	EXPECT_EQ(1.0, diag_mos("pcmu", &r, 2000, 500, 100));
	EXPECT_EQ(0.0, r);
}

} // namespace
