// Push registration: the checks of "push.set" and what "push.get" and
// "push.wake" tell.
#include "../line_fixture.h"

#include <string>

namespace {

// Each test has a started core to which no line is added, which is why "push.wake" counts 0
// accounts below.
class Push : public LineFixture {
protected:
	void SetUp() override
	{
		start_core();
	}

	// args are the command's members without the outer braces, as in "\"token\":\"t\"".
	Json set(const std::string &args)
	{
		return core.command("push.set", args);
	}
};

// A JSON array of n different names, of which only the first can be chosen: domains(3) gives
// a.example, d1.example and d2.example. n must be at least 1, as the first name is written in any
// case.
std::string domains(size_t n, const std::string &first = "a.example")
{
	std::string out = "[\"" + first + "\"";
	for (size_t i = 1; i < n; i++)
		out += ",\"d" + std::to_string(i) + ".example\"";
	return out + "]";
}

} // namespace

// Limits are tried at the last accepted value and one past it, such as 4096 and 4097 characters
// for the token, or 8 and 9 domains. All cases run on the same core, so an accepted one is still
// set when the next is tried.
TEST_F(Push, SetChecksEveryArgument)
{
	// A valid token goes before the other arguments, so that a refusal can only come from the
	// argument being tried.
	const std::string tok = "\"token\":\"abc\",";
	const struct {
		std::string args;
		bool ok;
	} cases[] = {
		{"\"token\":\"" + std::string(4096, 't') + "\"", true},
		{"\"token\":\"" + std::string(4097, 't') + "\"", false},
		{"\"token\":\"a b\"", false},
		{tok + "\"provider\":\"" + std::string(16, 'p') + "\"", true},
		{tok + "\"provider\":\"" + std::string(17, 'p') + "\"", false},
		{tok + "\"provider\":\"\"", false},
		{tok + "\"param\":\"" + std::string(256, 'x') + "\"", true},
		{tok + "\"param\":\"" + std::string(257, 'x') + "\"", false},
		{tok + "\"param\":\"a&b-c.d:e_f\"", true},
		{tok + "\"param\":\"a/b\"", false},
		{tok + "\"expires\":599", false},
		{tok + "\"expires\":600", true},
		{tok + "\"expires\":31536000", true},
		{tok + "\"expires\":31536001", false},
		{tok + "\"expires\":\"600\"", false},
		{tok + "\"domains\":" + domains(8), true},
		{tok + "\"domains\":" + domains(9), false},
		{tok + "\"domains\":" + domains(1, ".example.com"), false},
		{tok + "\"domains\":" + domains(1, "example.com."), false},
		{tok + "\"domains\":" + domains(1, "ex_ample.com"), false},
		{tok + "\"domains\":" + domains(1, std::string(254, 'd')), false},
		{tok + "\"domains\":\"a.example\"", false},
		{tok + "\"proxy\":\"sip:push.example;lr\"", true},
		{tok + "\"proxy\":\"sip:push example\"", false},
		{tok + "\"proxy\":\"<sip:push.example>\"", false},
	};
	for (const auto &c : cases) {
		Json r = set(c.args);
		// The arguments can exceed 4096 characters, so a failure prints just their beginning.
		EXPECT_EQ(c.ok, r.boolean("ok")) << c.args.substr(0, 80);
		EXPECT_EQ(c.ok ? "" : "invalid", r.str("error"))
			<< c.args.substr(0, 80);
	}
}

TEST_F(Push, GetNeverShowsTheToken)
{
	Json r = core.command("push.get");
	ASSERT_TRUE(r.boolean("ok"));
	EXPECT_FALSE(r.obj("data").boolean("active"));
	EXPECT_FALSE(r.obj("data").has("expires"));

	ASSERT_TRUE(set("\"token\":\"secret-token\",\"param\":\"p1\"")
			    .boolean("ok"));
	r = core.command("push.get");
	const Json d = r.obj("data");
	EXPECT_TRUE(d.boolean("active"));
	// Neither provider, expires nor domains was given, so this and the checks of expires (86400
	// seconds, one day) and of the single domain show the defaults.
	EXPECT_EQ("fcm", d.str("provider"));
	EXPECT_EQ("p1", d.str("param"));
	EXPECT_EQ(86400, d.num("expires"));
	EXPECT_EQ(1u, d.obj("domains").count());
	// The whole reply is searched, which finds the token under whatever member it might appear.
	EXPECT_EQ(std::string::npos, r.text().find("secret-token"));

	/* An invalid change keeps what was set. */
	EXPECT_FALSE(set("\"token\":\"other\",\"expires\":1").boolean("ok"));
	EXPECT_EQ("p1", core.command("push.get").obj("data").str("param"));
}

TEST_F(Push, WakeNeedsAToken)
{
	Json r = core.command("push.wake");
	EXPECT_EQ("not_active", r.str("error")) << r.text();
	ASSERT_TRUE(set("\"token\":\"t\"").boolean("ok"));
	r = core.command("push.wake");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	// With a token set, waking succeeds even when there is no account to wake.
	EXPECT_EQ(0, r.obj("data").num("accounts"));
	// An empty token is accepted and switches push off; it is not refused as invalid.
	ASSERT_TRUE(set("\"token\":\"\"").boolean("ok"));
	EXPECT_FALSE(core.command("push.get").obj("data").boolean("active"));
}
