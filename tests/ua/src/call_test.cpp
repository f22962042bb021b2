// Calls of a user agent without a session: line numbers, look-up by id,
// the state texts and what a call without a session refuses.
#include <gtest/gtest.h>

#include "call.h"
#include "conf.h"
#include "ua.h"

#include <vector>

namespace {

class CallTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(0, ua_alloc(&ua, "sip:alice@example.com"));
	}

	void TearDown() override
	{
		mem_deref(ua);
	}

	int make(struct call **call)
	{
		struct call_prm prm = {};
		sa_set_str(&prm.laddr, "127.0.0.1", 0);
		prm.af = AF_INET;
		return call_alloc(call, conf_config(), ua_calls(ua), nullptr,
				  "sip:alice@example.com", ua_account(ua), ua,
				  &prm, nullptr, nullptr, nullptr, nullptr);
	}

	struct ua *ua = nullptr;
};

/* Line numbers 1 to 255, the lowest free one first; a 256th call is
 * refused. */
TEST_F(CallTest, LineNumbers)
{
	std::vector<struct call *> calls(255);
	for (size_t i = 0; i < calls.size(); i++) {
		ASSERT_EQ(0, make(&calls[i]));
		EXPECT_EQ(i + 1, call_linenum(calls[i]));
	}
	struct call *extra = nullptr;
	EXPECT_EQ(ENOENT, make(&extra));
	EXPECT_EQ(255u, list_count(ua_calls(ua)));

	mem_deref(calls[41]);
	mem_deref(calls[9]);
	ASSERT_EQ(0, make(&extra));
	EXPECT_EQ(10u, call_linenum(extra));
	ASSERT_EQ(0, make(&extra));
	EXPECT_EQ(42u, call_linenum(extra));
}

TEST_F(CallTest, StateTexts)
{
	const char *names[] = {"IDLE", "INCOMING", "OUTGOING", "RINGING",
			       "EARLY", "ESTABLISHED", "TERMINATED",
			       "TRANSFER", "UNKNOWN"};
	for (int st = 0; st <= CALL_STATE_UNKNOWN; st++)
		EXPECT_STREQ(names[st], call_statename((enum call_state)st));
	EXPECT_STREQ("???", call_statename((enum call_state)9));
	EXPECT_EQ(CALL_STATE_UNKNOWN, call_state(nullptr));
}

/* Without a session a call is idle: nothing to answer, hold or
 * transfer, and no id to be found by. */
TEST_F(CallTest, WithoutASession)
{
	struct call *call = nullptr;
	ASSERT_EQ(0, make(&call));
	EXPECT_EQ(CALL_STATE_IDLE, call_state(call));
	EXPECT_EQ(EINVAL, call_answer(call, 200, VIDMODE_OFF));
	EXPECT_EQ(EINVAL, call_hold(call, true));
	EXPECT_EQ(EINVAL, call_transfer(call, "sip:bob@example.com"));
	EXPECT_EQ(EINVAL, call_transfer(call, nullptr));
	EXPECT_FALSE(call_refresh_allowed(call));
	EXPECT_EQ(EINVAL, call_reroute(call, 1));
	EXPECT_EQ(0u, call_duration(call));
	EXPECT_EQ(nullptr, call_find_id(ua_calls(ua), ""));
	EXPECT_EQ(nullptr, uag_call_find(""));
	EXPECT_EQ(nullptr, uag_call_find(nullptr));
}

} // namespace
