// SIP accounts: the defaults of an account line, the setters, the
// credentials and the completion of dialled text.
#include <gtest/gtest.h>

#include "account.h"
#include "aucodec.h"
#include "log_capture.h"
#include "svua.h"

#include <string>
#include <vector>

namespace {

// Builds accounts from address lines, changes them through the setters and checks the result
// through getters or the struct's own fields. The fixture holds one account, which account_alloc()
// must fill before the setters have anything to work on. An account without its own codecs uses
// the list from svua_aucodecl(), which outlives a test, so what is registered there has to be
// taken out again. The URI test needs several accounts at once and manages them itself.
class SipAccountTest : public ::testing::Test {
protected:
	// Also runs after a failed ASSERT, so the tests need no cleanup of acc. After a refused line
	// acc is still null, which mem_deref() accepts.
	void TearDown() override { mem_deref(acc); }

	struct account *acc = nullptr;
};

TEST_F(SipAccountTest, LineGivesTheDefaults)
{
	ASSERT_EQ(0, account_alloc(&acc, "\"Alice A\" <sip:alice@example.com:5070;transport=tcp>"));
	// The address of record keeps the port but drops the transport parameter.
	EXPECT_STREQ("sip:alice@example.com:5070", account_aor(acc));
	EXPECT_STREQ("Alice A", account_display_name(acc));
	EXPECT_EQ(ANSWERMODE_MANUAL, account_answermode(acc));
	EXPECT_EQ(REL100_DISABLED, account_rel100_mode(acc));
	EXPECT_EQ(DTMFMODE_RTP_EVENT, account_dtmfmode(acc));
	EXPECT_EQ(20u, acc->ptime);
	// The default interval is not one fixed number: 3600 plus anything from 0 to 255 seconds
	// passes.
	EXPECT_GE(account_regint(acc), 3600u);
	EXPECT_LE(account_regint(acc), 3855u);
	EXPECT_TRUE(account_mwi(acc));
	EXPECT_TRUE(acc->refer);
	EXPECT_TRUE(acc->check_origin);
	EXPECT_TRUE(acc->videoen);
	EXPECT_FALSE(acc->rtcp_mux);
	EXPECT_FALSE(acc->pinhole);
	EXPECT_FALSE(acc->catchall);
	EXPECT_EQ(nullptr, account_outbound(acc, 0));
	EXPECT_EQ(nullptr, account_outbound(acc, 1));
	// Compares pointers: without a list of its own the account hands out the shared one itself,
	// not a copy.
	EXPECT_EQ(svua_aucodecl(), account_aucodecl(acc));
}

TEST_F(SipAccountTest, UndecodableLineIsRefused)
{
	LogCapture log;
	EXPECT_NE(0, account_alloc(&acc, "<>"));
	EXPECT_EQ(nullptr, acc);
	EXPECT_TRUE(log.has_prefix("account: error parsing SIP address: '<>'"));
	EXPECT_EQ(EINVAL, account_alloc(&acc, nullptr));
}

TEST_F(SipAccountTest, SettersKeepTheirRules)
{
	ASSERT_EQ(0, account_alloc(&acc, "<sip:alice@example.com>"));

	// Route 1 is refused while no second outbound is set; the same call succeeds below once
	// "sip:p2" is in place. Outbounds have the indexes 0 and 1, so 2 is refused too.
	EXPECT_EQ(EINVAL, account_set_route(acc, 1));
	EXPECT_EQ(EINVAL, account_set_outbound(acc, "sip:p", 2));
	ASSERT_EQ(0, account_set_outbound(acc, "sip:p1", 0));
	ASSERT_EQ(0, account_set_outbound(acc, "sip:p2", 1));
	ASSERT_EQ(0, account_set_route(acc, 1));
	EXPECT_EQ(1u, acc->route);
	// Turning failover off moves the route back to 0 but leaves the second outbound stored.
	ASSERT_EQ(0, account_set_failover(acc, false));
	EXPECT_EQ(0u, acc->route);
	EXPECT_STREQ("sip:p2", account_outbound(acc, 1));

	ASSERT_EQ(0, account_set_reg_callid(acc, "abc"));
	EXPECT_STREQ("abc", acc->reg_callid);
	ASSERT_EQ(0, account_set_reg_callid(acc, ""));
	EXPECT_EQ(nullptr, acc->reg_callid);
	ASSERT_EQ(0, account_set_display_name(acc, ""));
	EXPECT_STREQ("", account_display_name(acc));

	EXPECT_EQ(EINVAL, account_set_regint(nullptr, 5));
	EXPECT_EQ(EINVAL, account_set_instance(nullptr, "x"));
}

TEST_F(SipAccountTest, CredentialsFallBackToTheUriUser)
{
	ASSERT_EQ(0, account_alloc(&acc, "<sip:alice@example.com>"));
	char *user = nullptr, *pass = nullptr;
	// With no auth user set, the user part of the account's URI stands in, and the password stays
	// null. The strings belong to the caller, who releases them before the pointers are used
	// again.
	ASSERT_EQ(0, account_auth(acc, &user, &pass, "realm"));
	EXPECT_STREQ("alice", user);
	EXPECT_EQ(nullptr, pass);
	mem_deref(user);

	ASSERT_EQ(0, account_set_auth_user(acc, "1001"));
	ASSERT_EQ(0, account_set_auth_pass(acc, "secret"));
	ASSERT_EQ(0, account_auth_h(&user, &pass, "realm", acc));
	EXPECT_STREQ("1001", user);
	EXPECT_STREQ("secret", pass);
	mem_deref(user);
	mem_deref(pass);
}

/* The account's own codec list: names looked up among the registered
 * codecs (8000 Hz and one channel unless given), unknown ones left out,
 * sixteen at most. */
TEST_F(SipAccountTest, AudioCodecList)
{
	LogCapture log;
	struct aucodec opus = {}, pcmu = {}, many[20] = {};
	opus.name = "opus";
	opus.srate = 48000;
	opus.ch = 2;
	pcmu.name = "PCMU";
	pcmu.srate = 8000;
	pcmu.ch = 1;
	aucodec_register(svua_aucodecl(), &opus);
	aucodec_register(svua_aucodecl(), &pcmu);
	std::string twenty;
	// Sized before the loop because many[i].name points into these strings; growing the vector
	// later could move them and leave the registered names dangling.
	std::vector<std::string> names(20);
	for (int i = 0; i < 20; i++) {
		names[i] = "c" + std::to_string(i);
		many[i].name = names[i].c_str();
		many[i].srate = 8000;
		many[i].ch = 1;
		aucodec_register(svua_aucodecl(), &many[i]);
		twenty += (i ? "," : "") + names[i];
	}

	ASSERT_EQ(0, account_alloc(&acc, "<sip:alice@example.com>"));
	// "pcmu" finds PCMU, so case does not matter, nor does the space after the comma. G722 is
	// looked up as G722/8000/1, is not registered, and is logged and skipped without failing the
	// call.
	ASSERT_EQ(0, account_set_audio_codecs(acc, "opus/48000/2, pcmu,G722"));
	struct list *l = account_aucodecl(acc);
	ASSERT_EQ(2u, list_count(l));
	EXPECT_EQ(&opus, list_head(l)->data);
	EXPECT_EQ(&pcmu, list_head(l)->next->data);
	EXPECT_TRUE(log.has_prefix("account: audio codec not found: G722/8000/1"));

	ASSERT_EQ(0, account_set_audio_codecs(acc, twenty.c_str()));
	EXPECT_EQ(16u, list_count(account_aucodecl(acc)));
	// Null removes the account's own list, so the getter returns the shared one again.
	ASSERT_EQ(0, account_set_audio_codecs(acc, nullptr));
	EXPECT_EQ(svua_aucodecl(), account_aucodecl(acc));

	// The codecs are locals linked into the shared list, so they must leave it before this
	// function returns.
	for (auto &c : many)
		aucodec_unregister(&c);
	aucodec_unregister(&opus);
	aucodec_unregister(&pcmu);
}

TEST(SipAccountUriTest, DialledTextBecomesAUri)
{
	struct account *plain = nullptr, *port = nullptr, *v6 = nullptr;
	ASSERT_EQ(0, account_alloc(&plain, "<sip:alice@pbx.example:5060>"));
	ASSERT_EQ(0, account_alloc(&port, "<sip:alice@pbx.example:5070>"));
	ASSERT_EQ(0, account_alloc(&v6, "<sip:alice@[2001:db8::1]>"));

	const struct {
		const struct account *acc;
		const char *dial;
		const char *uri;
	} cases[] = {
		{plain, "  1234", "sip:1234@pbx.example"},
		{port, "1234", "sip:1234@pbx.example:5070"},
		{v6, "1234", "sip:1234@[2001:db8::1]"},
		{plain, "bob@other.example", "sip:bob@other.example"},
		{plain, "192.0.2.7", "sip:192.0.2.7"},
		{plain, "192.0.2.7:5080", "sip:192.0.2.7:5080"},
		{plain, "[2001:db8::7]", "sip:[2001:db8::7]"},
		{plain, " sip:carol@x.example ", "sip:carol@x.example"},
		{nullptr, "1234", "sip:1234"},
	};
	for (const auto &c : cases) {
		char *s = nullptr;
		struct pl dial;
		// dial only points at the text of the case, while s is a new string to release in each
		// round.
		pl_set_str(&dial, c.dial);
		ASSERT_EQ(0, account_uri_complete_strdup(c.acc, &s, &dial))
			<< c.dial;
		EXPECT_STREQ(c.uri, s) << c.dial;
		mem_deref(s);
	}

	char *s = nullptr;
	struct pl blank;
	pl_set_str(&blank, "   ");
	EXPECT_EQ(EINVAL, account_uri_complete_strdup(plain, &s, &blank));
	mem_deref(plain);
	mem_deref(port);
	mem_deref(v6);
}

} // namespace
