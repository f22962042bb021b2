// Caller-ID choice against sipp callees: the header on the one INVITE that
// chose a number, and the remembered numbers in "caller-ids.json".
#include "../call_fixture.h"

namespace {

using ms = std::chrono::milliseconds;

class CallerIdIntegration : public CallFixture {
protected:
	void line()
	{
		add_line(",\"caller_id\":\"5550000001\",\"caller_ids\":["
			 R"({"number":"5550000001","main":true},)"
			 R"({"number":"5550000003"}])");
	}

	Json dial_as(const std::string &to, const std::string &cid)
	{
		return core.command("call.dial", "\"to\":\"" + to +
				    "\",\"caller_id\":\"" + cid + "\"");
	}

	/* The "X-SV-Caller-ID" of each INVITE the peer got ("" for none). */
	static std::vector<std::string> shown(const Sipp &p)
	{
		std::vector<std::string> out;
		for (const SippMsg &m : received(p, "INVITE"))
			out.push_back(m.header("X-SV-Caller-ID"));
		return out;
	}

	void hang_up(const std::string &id)
	{
		ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
		ASSERT_TRUE(wait_state(id, "ended").valid());
	}

	Json memory() const
	{
		return Json(read_text_file(dir.file("caller-ids.json")));
	}
};

/* Only the INVITE of the call that chose the number carries it; a dial
 * that fails takes the header off the line as well. */
TEST_F(CallerIdIntegration, HeaderOnThatInviteOnly)
{
	start_core();
	line();
	auto bob = callee();
	auto carol = callee();

	Json first = dial_as(peer(bob->port()), "5550000003");
	ASSERT_TRUE(first.boolean("ok")) << first.text();
	const std::string a = first.obj("data").str("call");
	ASSERT_TRUE(wait_state(a, "established").valid()) << bob->output();
	hang_up(a);

	EXPECT_EQ("invalid", dial_as("b ob", "5550000003").str("error"));
	const std::string b = dial(peer(carol->port(), "carol"));
	ASSERT_TRUE(wait_state(b, "established").valid()) << carol->output();
	hang_up(b);

	EXPECT_EQ((std::vector<std::string>{"5550000003"}), shown(*bob));
	EXPECT_EQ((std::vector<std::string>{""}), shown(*carol));
}

/* The memory holds 500 destinations: the 501st drops the oldest, and a
 * call with the main number forgets its destination. */
TEST_F(CallerIdIntegration, RememberedNumbersAndEviction)
{
	std::string full = "{";
	for (int i = 0; i < 500; i++)
		full += (i ? ",\"" : "\"") + std::to_string(1000000000 + i) +
			(i == 499 ? "\":\"5559999999\"" : "\":\"5550000003\"");
	ASSERT_TRUE(write_text_file(dir.file("caller-ids.json"), full + "}"));
	start_core();
	line();
	auto bob = callee();
	const std::string to = "sip:5551234567@127.0.0.1:" +
			       std::to_string(bob->port());

	Json r = dial_as(to, "5550000003");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	const std::string a = r.obj("data").str("call");
	ASSERT_TRUE(wait_state(a, "established").valid()) << bob->output();
	hang_up(a);

	Json m = memory();
	EXPECT_EQ(500u, m.count());
	EXPECT_FALSE(m.has("1000000000"));
	EXPECT_EQ("5550000003", m.str("1000000001"));
	EXPECT_EQ("5550000003", m.str("5551234567"));
	EXPECT_EQ("5551234567", m.keys().back());

	Json s = core.command("caller_id.suggest",
			      "\"to\":\"+1 (555) 123-4567\"").obj("data");
	EXPECT_EQ("5550000003", s.str("pick"));
	EXPECT_FALSE(s.boolean("ask"));
	EXPECT_EQ("5550000001", core.command("caller_id.suggest",
		  "\"to\":\"1000000000\"").obj("data").str("pick"));
	/* A remembered number the line no longer owns: the main one. */
	EXPECT_EQ("5550000001", core.command("caller_id.suggest",
		  "\"to\":\"1000000499\"").obj("data").str("pick"));

	r = dial_as(to, "5550000001");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	const std::string b = r.obj("data").str("call");
	ASSERT_TRUE(wait_state(b, "established").valid()) << bob->output();
	hang_up(b);
	EXPECT_FALSE(memory().has("5551234567"));
	EXPECT_EQ((std::vector<std::string>{"5550000003", ""}), shown(*bob));
}

} // namespace
