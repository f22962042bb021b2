// User agents without a SIP stack: the contact user, the option tags and
// headers built from them, the account's custom headers, the REGISTER
// clients an account asks for, and the outbound route of requests.
#include <gtest/gtest.h>

#include "account.h"
#include "bevent.h"
#include "log_capture.h"
#include "svreg.h"
#include "ua.h"

#include <cctype>
#include <string>
#include <vector>

namespace {

// Drives user agents directly through their C functions and compares what they print, count and
// return. The fixture registers an event handler that appends the text of each BEVENT_CREATE event
// to a vector shared by the tests. It also keeps every agent that make() allocates, so that
// TearDown can destroy them before the handler goes. The one test outside the fixture needs no
// agent and samples the retry delay of the REGISTER client.
std::string printed(int (*fn)(struct re_printf *, const struct ua *),
		    const struct ua *ua)
{
	char *s = nullptr;
	// The %H conversion of libre calls fn with ua, so the string holds exactly what that print
	// handler writes. It is copied before its release; if nothing was allocated, s stays null and
	// the result is empty.
	EXPECT_EQ(0, re_sdprintf(&s, "%H", fn, ua));
	std::string out = s ? s : "";
	mem_deref(s);
	return out;
}

std::vector<std::string> created;

void creation_h(enum bevent_ev ev, struct bevent *event, void *arg)
{
	if (ev == BEVENT_CREATE)
		created.push_back(bevent_get_text(event));
}

class UaTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The vector outlives each test, so it is emptied before the handler is registered;
		// otherwise agents of an earlier test would show up in a comparison.
		created.clear();
		ASSERT_EQ(0, bevent_register(creation_h, nullptr));
	}

	void TearDown() override
	{
		// The agents are destroyed while the handler is still registered; it ignores every event
		// but BEVENT_CREATE, so this adds nothing to the vector.
		for (struct ua *ua : uas)
			ua_destroy(ua);
		bevent_unregister(creation_h);
	}

	struct ua *make(const char *line)
	{
		struct ua *ua = nullptr;
		// An ASSERT cannot be used in a function that returns a value, so a failed allocation goes
		// on and stores a null pointer. TearDown then passes it to ua_destroy, which must accept
		// null.
		EXPECT_EQ(0, ua_alloc(&ua, line));
		uas.push_back(ua);
		return ua;
	}

	LogCapture log;
	std::vector<struct ua *> uas;
};

TEST_F(UaTest, OptionTagsAndHeaders)
{
	struct ua *ua = make("<sip:alice@example.com>");
	EXPECT_EQ("Supported: replaces,norefersub\r\n",
		  printed(ua_print_supported, ua));
	EXPECT_EQ("INVITE,ACK,BYE,CANCEL,OPTIONS,NOTIFY,INFO,MESSAGE,UPDATE,"
		  "REFER", printed(ua_print_allowed, ua));
	EXPECT_EQ("", printed(ua_print_require, ua));
	EXPECT_EQ("alice@example.com", printed(ua_print_uri, ua));
	EXPECT_EQ(std::vector<std::string>{"sip:alice@example.com"}, created);
}

TEST_F(UaTest, SameUserGetsARandomContactUser)
{
	struct ua *a = make("<sip:alice@example.com>");
	// Only the host differs from the first agent: the same user part is enough to make the second
	// contact user a random one.
	struct ua *b = make("<sip:alice@other.example>");
	EXPECT_STREQ("alice", ua_local_cuser(a));
	const std::string cuser = ua_local_cuser(b);
	// 21 is the 5 characters of "alice", the dash and 15 random characters, which start at index
	// 6.
	ASSERT_EQ(21u, cuser.size());
	EXPECT_EQ("alice-", cuser.substr(0, 6));
	for (char c : cuser.substr(6))
		EXPECT_TRUE(isalnum((unsigned char)c)) << cuser;

	const struct pl gruu = PL("sip:alice@example.com;gr=x");
	// A public GRUU takes the place of the contact user in ua_cuser, while ua_local_cuser keeps
	// the plain user.
	ASSERT_EQ(0, ua_pub_gruu_set(a, &gruu));
	EXPECT_STREQ("sip:alice@example.com;gr=x", ua_cuser(a));
	EXPECT_STREQ("alice", ua_local_cuser(a));
}

TEST_F(UaTest, CustomHeadersOfTheAccount)
{
	struct ua *ua = make("<sip:alice@example.com>");
	const struct pl name = PL("X-FS-Support"), other = PL("x-fs-support");
	const struct pl value = PL("update_display");
	ASSERT_EQ(0, ua_add_custom_hdr(ua, &name, &value));
	// Adding the same name and value again makes a second entry instead of replacing the first.
	ASSERT_EQ(0, ua_add_custom_hdr(ua, &name, &value));
	EXPECT_EQ(EINVAL, ua_add_custom_hdr(ua, nullptr, &value));
	EXPECT_EQ(2u, list_count(&ua_account(ua)->custom_hdrs));

	/* Names are compared exactly. */
	EXPECT_EQ(0, ua_rm_custom_hdr(ua, &other));
	EXPECT_EQ(2u, list_count(&ua_account(ua)->custom_hdrs));
	// One removal takes out every entry of that name, here both, so the count goes from 2 to 0.
	EXPECT_EQ(0, ua_rm_custom_hdr(ua, &name));
	EXPECT_TRUE(list_isempty(&ua_account(ua)->custom_hdrs));
}

TEST_F(UaTest, RegisterClientsFollowTheAccount)
{
	const struct {
		const char *what;
		uint32_t regint;
		const char *proxy, *proxy2;
		bool failover;
		size_t clients;
	} cases[] = {
		{"no registration", 0, "sip:p1", nullptr, false, 0},
		{"one proxy", 600, "sip:p1", nullptr, false, 1},
		{"two proxies without failover", 600, "sip:p1", "sip:p2",
		 false, 1},
		{"failover without a second proxy", 600, "sip:p1", nullptr,
		 true, 1},
		{"failover with two proxies", 600, "sip:p1", "sip:p2", true, 2},
	};
	for (const auto &c : cases) {
		struct ua *ua = make("<sip:alice@example.com>");
		struct account *acc = ua_account(ua);
		ASSERT_EQ(0, account_set_regint(acc, c.regint));
		ASSERT_EQ(0, account_set_outbound(acc, c.proxy, 0));
		// In the rows without a second proxy this passes null, which must succeed as well.
		ASSERT_EQ(0, account_set_outbound(acc, c.proxy2, 1));
		ASSERT_EQ(0, account_set_failover(acc, c.failover));
		ASSERT_EQ(0, ua_update_account(ua));
		EXPECT_EQ(c.clients, list_count(ua_regl(ua))) << c.what;
		EXPECT_FALSE(ua_isregistered(ua));
		EXPECT_FALSE(ua_regok_ix(ua, 0));
		// Index 5 lies beyond the two clients that a row can have at most; the query must answer
		// false for it.
		EXPECT_FALSE(ua_regfailed_ix(ua, 5));
		EXPECT_EQ(nullptr, ua_reg_laddr(ua));
	}
}

TEST_F(UaTest, RequestsUseTheRoutedProxy)
{
	struct ua *ua = make("<sip:alice@example.com>");
	struct account *acc = ua_account(ua);
	EXPECT_EQ(nullptr, ua_outbound(ua));
	ASSERT_EQ(0, account_set_outbound(acc, "sip:p1", 0));
	ASSERT_EQ(0, account_set_outbound(acc, "sip:p2", 1));
	EXPECT_STREQ("sip:p1", ua_outbound(ua));
	// The route is the index of the proxy, so 1 selects "sip:p2"; until then the one at index 0
	// was used.
	ASSERT_EQ(0, account_set_route(acc, 1));
	EXPECT_STREQ("sip:p2", ua_outbound(ua));
	EXPECT_EQ(nullptr, ua_outbound(nullptr));
}

TEST_F(UaTest, NotRegisteringIsRefusedARefresh)
{
	struct ua *ua = make("<sip:alice@example.com>");
	ASSERT_EQ(0, account_set_regint(ua_account(ua), 0));
	ASSERT_EQ(0, ua_update_account(ua));
	// With a registration interval of 0 a refresh is an error, whereas ua_register below succeeds
	// without doing so for any client.
	EXPECT_EQ(EINVAL, ua_refresh_register(ua));
	EXPECT_EQ(0, ua_register(ua));
	EXPECT_TRUE(ua_regfailed(ua)); /* no clients at all */
	EXPECT_EQ(0u, ua_destroy(nullptr));
}

/* After the n-th failure in a row the REGISTER client waits 30 x 2^n
 * seconds (1800 at most) times a random factor from 0.5 to 1. */
TEST(SvregTest, FailureWaitGrowsAndIsCapped)
{
	// The bounds are half and all of the capped wait: n = 1 gives 60 s, so 30 to 60. For n = 6, 30
	// x 64 = 1920 is cut to 1800, so 900 to 1800, and n = 20 must stay there too.
	const struct {
		uint32_t n;
		uint64_t lo_s, hi_s;
	} cases[] = {
		{1, 30, 60}, {2, 60, 120}, {3, 120, 240}, {4, 240, 480},
		{5, 480, 960}, {6, 900, 1800}, {20, 900, 1800},
	};
	for (const auto &c : cases) {
		// The factor is random, so one draw proves little; each count of failures is sampled 200
		// times.
		for (int i = 0; i < 200; i++) {
			const uint64_t w = svreg_failwait(c.n);
			// The function returns milliseconds while the table holds seconds.
			EXPECT_GE(w, c.lo_s * 1000) << c.n;
			EXPECT_LE(w, c.hi_s * 1000) << c.n;
		}
	}
}

} // namespace
