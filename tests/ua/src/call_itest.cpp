// Calls of the engine on its own main loop, against sipp callees: what a
// dialled name-address puts into the INVITE, and the REFER with Replaces
// of an attended transfer.
#include <gtest/gtest.h>

#include "account.h"
#include "call.h"
#include "conf.h"
#include "re_loop.h"
#include "sipp.h"
#include "svua.h"
#include "ua.h"

#include <string>

namespace {

class CallEngineIntegration : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop.ok());
		const std::string text = "net_interface 127.0.0.1\n"
					 "sip_listen 127.0.0.1:0\n"
					 "sip_transports udp\n";
		ASSERT_EQ(0, conf_configure_buf((const uint8_t *)text.data(),
						text.size()));
		ASSERT_EQ(0, svua_init(conf_config()));
		ASSERT_EQ(0, ua_init("svilo-test", true, false, false));
		ASSERT_EQ(0, ua_alloc(&ua, "<sip:alice@127.0.0.1>"));
		ASSERT_EQ(0, account_set_regint(ua_account(ua), 0));
	}

	void TearDown() override
	{
		ua_stop_all(true);
		ua_close();
		svua_close();
		conf_close();
	}

	static Sipp *peer_of(std::unique_ptr<Sipp> &p, const char *scenario,
			     const std::vector<std::string> &keys = {})
	{
		std::vector<std::string> args = {"-key", "ring_ms", "0",
						 "-key", "reinv_ms", "0"};
		args.insert(args.end(), keys.begin(), keys.end());
		p = std::make_unique<Sipp>(scenario, free_udp_port(), args);
		return p.get();
	}

	struct call *connect(const std::string &to)
	{
		struct call *call = nullptr;
		EXPECT_EQ(0, ua_connect(ua, &call, nullptr, to.c_str(),
					VIDMODE_OFF));
		EXPECT_TRUE(loop.run_until([call] {
			return call_state(call) == CALL_STATE_ESTABLISHED;
		}, 10000));
		return call;
	}

	static std::string tag_of(const std::string &hdr)
	{
		const size_t at = hdr.find(";tag=");
		if (at == std::string::npos)
			return "";
		return hdr.substr(at + 5, hdr.find(';', at + 5) - at - 5);
	}

	ReLoop loop;
	struct ua *ua = nullptr;
};

bool got_invite(const SippMsg &m)
{
	return m.received && m.is_request("INVITE");
}

bool got_refer(const SippMsg &m)
{
	return m.received && m.is_request("REFER");
}

bool sent_ok(const SippMsg &m)
{
	return !m.received && m.is_response(200);
}

/* Bob <sip:host?Replaces=...>: the name is the peer's, the header part
 * leaves the URI and goes out unescaped as a Replaces header. */
TEST_F(CallEngineIntegration, NameAddressWithReplaces)
{
	std::unique_ptr<Sipp> bob;
	peer_of(bob, "call_uas.xml");
	const std::string uri = "sip:bob@127.0.0.1:" +
				std::to_string(bob->port());
	struct call *call = connect("Bob <" + uri +
				    "?Replaces=abc%3Bto-tag%3D1>");
	ASSERT_TRUE(call);
	EXPECT_STREQ(uri.c_str(), call_peeruri(call));
	EXPECT_STREQ("Bob", call_peername(call));
	EXPECT_TRUE(call_is_outgoing(call));

	const auto invites = bob->wait_messages(got_invite, 1,
						std::chrono::seconds(5));
	ASSERT_EQ(1u, invites.size());
	EXPECT_EQ("INVITE " + uri + " SIP/2.0", invites[0].first_line());
	EXPECT_EQ("abc;to-tag=1", invites[0].header("Replaces"));
	EXPECT_EQ("replaces,norefersub", invites[0].header("Supported"));
	EXPECT_EQ(std::string(call_id(call)), invites[0].header("Call-ID"));
}

/* The REFER of an attended transfer names the second call's dialog:
 * its Call-ID, the far end's tag as to-tag and ours as from-tag. */
TEST_F(CallEngineIntegration, ReferWithReplacesNamesTheSecondDialog)
{
	std::unique_ptr<Sipp> bob, carol;
	peer_of(bob, "call_uas_refer.xml", {"-key", "frag", "200 OK"});
	peer_of(carol, "call_uas.xml");
	struct call *first = connect("sip:bob@127.0.0.1:" +
				     std::to_string(bob->port()));
	const std::string carol_uri = "sip:carol@127.0.0.1:" +
				      std::to_string(carol->port());
	struct call *second = connect(carol_uri);
	ASSERT_TRUE(first && second);

	const auto ok = carol->wait_messages(sent_ok, 1,
					     std::chrono::seconds(5));
	ASSERT_EQ(1u, ok.size());
	const std::string rtag = tag_of(ok[0].header("To"));
	const std::string ltag = tag_of(ok[0].header("From"));

	ASSERT_EQ(0, call_replace_transfer(first, second));
	const auto refers = bob->wait_messages(got_refer, 1,
					       std::chrono::seconds(5));
	ASSERT_EQ(1u, refers.size());
	EXPECT_EQ("<" + carol_uri + "?Replaces=" + call_id(second) +
		  "%3Bto-tag%3D" + rtag + "%3Bfrom-tag%3D" + ltag + ">",
		  refers[0].header("Refer-To"));
	EXPECT_EQ("sip:alice@127.0.0.1", refers[0].header("Referred-By"));

	/* The transferee's final NOTIFY ends the first call. */
	EXPECT_TRUE(loop.run_until([this] {
		return list_count(ua_calls(ua)) == 1;
	}, 10000));
	EXPECT_EQ(second, call_find_id(ua_calls(ua), call_id(second)));
}

} // namespace
