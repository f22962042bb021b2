// Caller-ID choice without a peer: the emergency table, the number keys,
// and what "caller_id.suggest" offers in each mode.
#include "../line_fixture.h"

#include "calls/callerid.h"

namespace {

// Two tables call callerid_is_emergency and callerid_key directly; the fixture tests go through a
// started core and its commands. SetUp starts the core, line() adds the one account, mode()
// changes the setting if a test needs it, and suggest() returns the data of the reply. line() has
// to come before suggest(), because without an account the command answers an error.
struct EmergencyCase {
	const char *to;
	bool emergency;
};

TEST(CallerIdTable, EmergencyDestinations)
{
	const EmergencyCase cases[] = {
		{"911", true},          {"711", true},
		{"9911", true},         {"9711", true},
		{"sip:911", true},      {"sip:9711", true},
		{"911@sv.example", true}, {"sip:9911@sv.example", true},
		{"sip:711@10.0.0.1:5060", true},
		{"99911", false},       {"911;x", false},
		{"sip:911;user=phone", false}, {"9112", false},
		{"811", false},         {"91", false},
		{"", false},            {"sips:911", false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.emergency, callerid_is_emergency(c.to)) << c.to;
	EXPECT_FALSE(callerid_is_emergency(nullptr));
}

struct KeyCase {
	const char *to;
	const char *key;
};

TEST(CallerIdTable, NumberKeys)
{
	// Longer numbers keep their last ten digits: "+1 (555) 123-4567" has eleven, so the leading 1
	// goes. In the last row the 40th digit is never read, so the key ends in 9, not 0. The row of
	// letters comes back cut to 31 characters.
	const KeyCase cases[] = {
		{"+1 (555) 123-4567", "5551234567"},
		{"5551234567", "5551234567"},
		{"sip:15551234567@sv.example", "5551234567"},
		{"sip:555-1234;user=phone", "5551234"},
		{"sip:alice@sv.example", "alice"},
		{"sip:@host", ""},
		/* Only the first 39 characters are read. */
		{"abcdefghijklmnopqrstuvwxyzabcdefghijklm99", "abcdefghijklmnopqrstuvwxyzabcde"},
		{"1234567890123456789012345678901234567890", "0123456789"},
	};
	char key[CALLERID_KEY_MAX + 1];
	for (const auto &c : cases) {
		callerid_key(c.to, key, sizeof(key));
		EXPECT_STREQ(c.key, key) << c.to;
	}
}

class CallerIdTest : public LineFixture {
protected:
	void SetUp() override { start_core(); }

	/* A line with main number 5550000001 and the caller IDs given. */
	void line(const std::string &ids)
	{
		// The ids are pasted in as raw JSON, so the caller supplies the commas between entries but
		// no brackets.
		Json r = add("{\"id\":\"l1\",\"uri\":\"sip:alice@127.0.0.1\","
			     "\"register\":false,\"caller_id\":\"5550000001\","
			     "\"caller_ids\":[" + ids + "]}");
		// A fatal assertion returns from this helper only; the test itself runs on without its
		// line, so later failures may just follow from this one.
		ASSERT_TRUE(r.boolean("ok")) << r.text();
	}

	Json suggest(const std::string &to)
	{
		Json r = core.command("caller_id.suggest",
				      "\"to\":\"" + to + "\"");
		// ASSERT_TRUE needs a function returning void, so this one can only be an EXPECT.
		EXPECT_TRUE(r.boolean("ok")) << r.text();
		return r.obj("data");
	}

	void mode(const std::string &m)
	{
		ASSERT_TRUE(core.command("settings.set",
			"\"key\":\"calls.caller_id_mode\",\"value\":\"" + m +
			"\"").boolean("ok"));
	}

	// Keeps the order of the reply, so comparing the result checks the order as well as the
	// content.
	static std::vector<std::string> numbers(const Json &choices)
	{
		std::vector<std::string> out;
		for (size_t i = 0; i < choices.count(); i++)
			out.push_back(choices.obj(std::to_string(i).c_str())
				      .str("number"));
		return out;
	}
};

// Only the second entry has "e911", which lets the emergency test see the third dropped while the
// main number stays without the flag.
const char two_extras[] =
	R"({"number":"5550000001","main":true,"label":"Main"},)"
	R"({"number":"5550000002","e911":true,"address":"1 Road"},)"
	R"({"number":"5550000003","label":"Sales"})";

TEST_F(CallerIdTest, NoLineAnswersNoAccount)
{
	EXPECT_EQ("no_account", core.command("caller_id.suggest")
		  .str("error"));
}

TEST_F(CallerIdTest, OnlyAMainNumberOffersNothingInAnyMode)
{
	line(R"({"number":"5550000001","main":true})");
	for (const char *m : {"remember", "ask", "main", "other"}) {
		mode(m);
		Json s = suggest("5551234567");
		EXPECT_EQ(0u, s.obj("choices").count()) << m;
		EXPECT_FALSE(s.boolean("ask")) << m;
		EXPECT_EQ("5550000001", s.str("pick")) << m;
	}
}

TEST_F(CallerIdTest, ChoicesStartWithTheMainNumber)
{
	line(two_extras);
	Json s = suggest("5551234567");
	EXPECT_EQ("l1", s.str("account"));
	EXPECT_EQ("5550000001", s.str("main"));
	EXPECT_EQ((std::vector<std::string>{"5550000001", "5550000002",
					    "5550000003"}),
		  numbers(s.obj("choices")));
	Json first = s.obj("choices").obj("0");
	EXPECT_TRUE(first.boolean("main"));
	EXPECT_EQ("Main", first.str("label"));
	EXPECT_EQ("1 Road", s.obj("choices").obj("1").str("address"));
	EXPECT_FALSE(s.boolean("emergency"));
	EXPECT_FALSE(s.has("wait_ms"));

	// Upper case on purpose: the mode must work however it is written.
	mode("ASK");
	EXPECT_TRUE(suggest("5551234567").boolean("ask"));
	mode("main");
	EXPECT_FALSE(suggest("5551234567").boolean("ask"));
}

TEST_F(CallerIdTest, EmergencyOffersOnlyE911NumbersAndWaits)
{
	line(two_extras);
	// This mode normally never asks, so "ask" being true below shows that an emergency overrides
	// the setting.
	mode("main");
	Json s = suggest("sip:911@sv.example");
	EXPECT_TRUE(s.boolean("emergency"));
	EXPECT_TRUE(s.boolean("ask"));
	EXPECT_EQ("5550000001", s.str("pick"));
	EXPECT_EQ(5000, s.num("wait_ms"));
	EXPECT_EQ((std::vector<std::string>{"5550000001", "5550000002"}),
		  numbers(s.obj("choices")));
}

TEST_F(CallerIdTest, RefusedCallerIdPlacesNoCall)
{
	line(two_extras);
	// The first is a well-formed number that the line lacks, the second no number at all; both
	// must give the same error.
	for (const char *cid : {"5559999999", "abc"}) {
		Json r = core.command("call.dial", std::string("\"to\":\"bob\","
				      "\"caller_id\":\"") + cid + "\"");
		EXPECT_EQ("caller_id_not_allowed", r.str("error")) << cid;
	}
	EXPECT_EQ(0u, core.command("call.list").obj("data").obj("calls")
		  .count());
	// An empty list could also mean a call that has already ended; the absence of state events
	// rules that out.
	EXPECT_TRUE(core.events_named("call.state").empty());
}

} // namespace
