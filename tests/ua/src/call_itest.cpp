// Calls of the engine on its own main loop: against sipp callees, what a
// dialled name-address puts into the INVITE and the REFER with Replaces
// of an attended transfer; between two of its own lines, a call whose
// media the line's encryption protects.
#include <gtest/gtest.h>

#include "account.h"
#include "audio.h"
#include "bevent.h"
#include "call.h"
#include "conf.h"
#include "module.h"
#include "re_loop.h"
#include "stream.h"
#include "sipp.h"
#include "svua.h"
#include "ua.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class CallEngineIntegration : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(loop.ok());
		const std::string text = "net_interface 127.0.0.1\n"
					 "sip_listen 127.0.0.1:" +
					 std::to_string(port) + "\n"
					 "sip_transports udp\n"
					 "module g711.so\n"
					 "module srtp.so\n";
		ASSERT_EQ(0, conf_configure_buf((const uint8_t *)text.data(),
						text.size()));
		ASSERT_EQ(0, svua_init(conf_config()));
		ASSERT_EQ(0, ua_init("svilo-test", true, false, false));
		ASSERT_EQ(0, conf_modules());
		ASSERT_EQ(0, ua_alloc(&ua, "<sip:alice@127.0.0.1>"));
		ASSERT_EQ(0, account_set_regint(ua_account(ua), 0));
	}

	void TearDown() override
	{
		bevent_unregister(bus_h);
		ua_stop_all(true);
		ua_close();
		mod_close();
		svua_close();
		conf_close();
	}

	/* What the core does with new calls and encryption reports. */
	static void bus_h(enum bevent_ev ev, struct bevent *event, void *arg)
	{
		auto *self = static_cast<CallEngineIntegration *>(arg);
		if (ev == BEVENT_SIPSESS_CONN) {
			const struct sip_msg *msg = bevent_get_msg(event);
			(void)ua_accept(uag_find_msg(msg), msg);
		}
		else if (ev == BEVENT_CALL_INCOMING) {
			self->incoming = bevent_get_call(event);
		}
		else if (ev == BEVENT_CALL_MENC) {
			self->menc.push_back(bevent_get_call(event));
		}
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

	int port = free_udp_port();
	ReLoop loop;
	struct ua *ua = nullptr;
	struct call *incoming = nullptr;
	std::vector<struct call *> menc;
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
	if (call_state(call) != CALL_STATE_ESTABLISHED) { for (auto &m : bob->messages()) printf("%s %s\n", m.received ? "RX" : "TX", m.text.c_str()); printf("%s\n", bob->output().c_str()); }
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

/* Both lines use SDES-SRTP: each side reports its media secure, the
 * streams say so, and the offer and answer carry the crypto lines. */
TEST_F(CallEngineIntegration, EncryptedCallBetweenTwoLines)
{
	struct ua *bob = nullptr;
	ASSERT_EQ(0, ua_alloc(&bob, "<sip:bob@127.0.0.1>"));
	for (struct ua *u : {ua, bob}) {
		ASSERT_EQ(0, account_set_regint(ua_account(u), 0));
		ASSERT_EQ(0, account_set_mediaenc(ua_account(u), "srtp"));
	}
	ASSERT_EQ(0, bevent_register(bus_h, this));

	struct call *out = nullptr;
	ASSERT_EQ(0, ua_connect(ua, &out, nullptr,
				("sip:bob@127.0.0.1:" + std::to_string(port))
				.c_str(), VIDMODE_OFF));
	ASSERT_TRUE(loop.run_until([this] { return incoming != nullptr; }));
	EXPECT_EQ(bob, call_get_ua(incoming));
	ASSERT_EQ(0, ua_answer(bob, nullptr, VIDMODE_OFF));

	ASSERT_TRUE(loop.run_until([&] {
		return call_state(out) == CALL_STATE_ESTABLISHED &&
		       call_state(incoming) == CALL_STATE_ESTABLISHED &&
		       stream_is_secure(audio_strm(call_audio(out))) &&
		       stream_is_secure(audio_strm(call_audio(incoming)));
	}, 10000));
	EXPECT_NE(menc.end(), std::find(menc.begin(), menc.end(), out));
	EXPECT_NE(menc.end(), std::find(menc.begin(), menc.end(), incoming));
	for (struct call *c : {out, incoming})
		EXPECT_TRUE(sdp_media_rattr(stream_sdpmedia(audio_strm(
			call_audio(c))), "crypto"));
}

} // namespace
