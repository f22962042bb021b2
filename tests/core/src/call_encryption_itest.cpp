// SDES-SRTP through the core against sipp peers: "call.encryption" names
// the suite that protects the call, the statistics say the call is
// secure, and protected audio makes the round trip.
//
// The core does not call one of its own lines here: both legs of such a
// call carry the same SIP Call-ID, which is the id by which commands and
// events name calls, so "call.answer" for the incoming leg finds the
// calling leg first and the call is never answered.
#include "call_fixture.h"

namespace {

using ms = std::chrono::milliseconds;

class CallEncryptionIntegration : public CallFixture {
protected:
	void SetUp() override
	{
		CallFixture::SetUp();
		start_core(1);
		add_line(",\"media_encryption\":\"srtp-mand\"");
		keep_the_call_in_the_speaker_file();
	}

	/* The n-th "call.stats" of the call with audio received. */
	Json stats_with_audio(const std::string &id, int n)
	{
		int seen = 0;
		return core.wait_for([&](const Json &ev) {
			seen += ev.str("ev") == "call.stats" &&
				ev.str("call") == id && ev.num("rx_packets") > 0;
			return seen == n;
		}, ms(30000));
	}

	/* The value of every "a=crypto:" line of a message. */
	static std::vector<std::string> crypto_lines(const SippMsg &m)
	{
		std::vector<std::string> out;
		const std::string key = "\na=crypto:";
		for (size_t at = m.text.find(key); at != std::string::npos;
		     at = m.text.find(key, at + 1)) {
			const size_t from = at + key.size();
			out.push_back(m.text.substr(
				from, m.text.find_first_of("\r\n", from) - from));
		}
		return out;
	}
};

/* The callee answers with the offer's own crypto line and sends the
 * packets back as they came: they decrypt only with the key that the
 * answer gave, so the tone comes back only if both directions work. */
TEST_F(CallEncryptionIntegration, OutgoingCallIsProtectedBothWays)
{
	auto bob = callee("call_uas_srtp.xml");
	const std::string id = dial(peer(bob->port()));
	ASSERT_TRUE(wait_state(id, "established").valid()) << bob->output();

	Json enc = wait_event("call.encryption", id);
	ASSERT_TRUE(enc.valid());
	EXPECT_EQ("0,audio,AES_CM_128_HMAC_SHA1_80", enc.str("info"));

	const auto invites = received(*bob, "INVITE");
	ASSERT_EQ(1u, invites.size());
	EXPECT_NE(std::string::npos, invites[0].text.find(" RTP/SAVP "));
	const auto offered = crypto_lines(invites[0]);
	ASSERT_EQ(1u, offered.size());
	EXPECT_EQ(0u, offered[0].rfind("1 AES_CM_128_HMAC_SHA1_80 inline:", 0))
		<< offered[0];

	Json stats = stats_with_audio(id, 3);
	ASSERT_TRUE(stats.valid());
	EXPECT_TRUE(stats.boolean("secure"));
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "ended").valid());
	core.stop();

	EXPECT_EQ(1u, count_events("call.encryption", id));
	EXPECT_NEAR(8000, played_tone(TONE_HZ), 800);
}

/* An offer whose only crypto line has another suite than the one the
 * core offers: the answer takes it with its tag and a key of that
 * suite's length, and "call.encryption" names it. */
TEST_F(CallEncryptionIntegration, IncomingOfferChoosesTheSuite)
{
	auto bob = caller("call_uac.xml", uac_keys({
		{"proto", "RTP/SAVP"},
		{"attr", "a=crypto:2 AEAD_AES_256_GCM inline:MDEyMzQ1Njc4OWFiY2"
			 "RlZjAxMjM0NTY3ODlhYmNkZWYwMTIzNDU2Nzg5YWI="}}));
	Json in = wait_state("", "incoming");
	ASSERT_TRUE(in.valid()) << bob->output();
	const std::string id = in.str("call");
	ASSERT_TRUE(command("call.answer", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "established").valid()) << bob->output();

	Json enc = wait_event("call.encryption", id);
	ASSERT_TRUE(enc.valid());
	EXPECT_EQ("0,audio,AEAD_AES_256_GCM", enc.str("info"));

	const auto ok = responses(*bob, 200, true);
	ASSERT_LE(1u, ok.size());
	EXPECT_NE(std::string::npos, ok[0].text.find(" RTP/SAVP "));
	const auto answered = crypto_lines(ok[0]);
	ASSERT_EQ(1u, answered.size());
	const std::string prefix = "2 AEAD_AES_256_GCM inline:";
	ASSERT_EQ(0u, answered[0].rfind(prefix, 0)) << answered[0];
	/* 44 bytes of key and salt. */
	EXPECT_EQ(60u, answered[0].size() - prefix.size()) << answered[0];

	Json stats = core.wait_for([&](const Json &ev) {
		return ev.str("ev") == "call.stats" && ev.str("call") == id;
	}, ms(15000));
	ASSERT_TRUE(stats.valid());
	EXPECT_TRUE(stats.boolean("secure"));
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "ended").valid());
	EXPECT_EQ(1u, count_events("call.encryption", id));
}

} // namespace
