// SDES-SRTP between two media streams over loopback: the offered and
// answered "crypto" lines, protected media in both directions, and the
// peers whose keys can't be used, which never get plain RTP.
#include "../../src/menc_pair.h"
#include "../../src/rtp_peer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

class SrtpTest : public MencTest {
protected:
	/* 40 base64 characters: a 30-byte key of AES_CM suites. */
	static constexpr const char *key30 =
		"WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz";
	/* 60 characters: 44 bytes for AEAD_AES_256_GCM. */
	static constexpr const char *key44 =
		"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyAhIiMkJSYnKCkqKyw=";

	/* The offer of a fresh "srtp" end with its crypto line replaced. */
	std::string offer_with(const std::vector<std::string> &cryptos)
	{
		auto a = make("alice", "srtp", true);
		std::string offer = encode(*a, true);
		const std::string own = "a=crypto:" + attrs(offer, "crypto")[0] +
			"\r\n";
		std::string lines;
		for (const std::string &c : cryptos)
			lines += "a=crypto:" + c + "\r\n";
		return replace(offer, own, lines);
	}

	/* A re-offer that reaches b with another suite and a key of the
	 * test's; b answers and a takes the answer. b's packets then reach
	 * a under b's new keys (a's own no longer match what b expects). */
	void reoffer(MencSide &a, MencSide &b, const char *suite, size_t keylen)
	{
		std::string offer = encode(a, true);
		const std::string line = attrs(offer, "crypto")[0];
		uint8_t key[44];
		for (size_t i = 0; i < keylen; i++)
			key[i] = (uint8_t)(i * 3 + keylen);
		char b64[64];
		size_t n = sizeof(b64);
		ASSERT_EQ(0, base64_encode(key, keylen, b64, &n));
		offer = replace(offer, line, std::string("1 ") + suite +
				" inline:" + std::string(b64, n));
		EXPECT_EQ(0, apply(b, offer, true));
		EXPECT_EQ(0, apply(a, encode(b, false), false));
	}

	/* Nothing leaves the side in clear and nothing gets through to it. */
	void expect_closed(MencSide &side)
	{
		RtpPeer peer;
		RtpPacket p;
		struct sa dst = side.local();
		ASSERT_EQ(0, peer.send(&dst, p));
		EXPECT_EQ(0, side.send(3));
		loop_.run_for(50);
		EXPECT_TRUE(side.payloads.empty());
		EXPECT_EQ(0u, stream_metric_get_tx_n_packets(side.strm));
	}
};

TEST_F(SrtpTest, OfferHasOneCryptoLineOfTagOne)
{
	const struct {
		const char *id;
		const char *proto;
	} cases[] = {
		{"srtp", "RTP/AVP"},
		{"srtp-mand", "RTP/SAVP"},
		{"srtp-mandf", "RTP/SAVPF"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.id);
		auto a = make("alice", c.id, true);
		const std::string offer = encode(*a, true);
		EXPECT_NE(std::string::npos,
			  media_line(offer).find(std::string(" ") + c.proto + " 0"))
			<< media_line(offer);
		const auto cryptos = attrs(offer, "crypto");
		ASSERT_EQ(1u, cryptos.size());
		EXPECT_TRUE(crypto_is(cryptos[0],
				      "1 AES_CM_128_HMAC_SHA1_80 inline:", 30))
			<< cryptos[0];
		EXPECT_FALSE(a->menc->wait_secure);
	}
}

TEST_F(SrtpTest, AnswerTakesTheFirstUsableLine)
{
	const struct {
		std::vector<std::string> offered;
		const char *answer;        /* the answered line up to its key */
		size_t key;                /* and the key's bytes */
		const char *event;
	} cases[] = {
		{{"1 FOO_128_HMAC inline:" + std::string(key30),
		  "2 AEAD_AES_256_GCM inline:" + std::string(key44),
		  "3 AES_CM_128_HMAC_SHA1_32 inline:" + std::string(key30)},
		 "2 AEAD_AES_256_GCM inline:", 44,
		 "Secure audio,AEAD_AES_256_GCM"},
		{{"5 aes_cm_128_hmac_sha1_32 inline:" + std::string(key30)},
		 "5 AES_CM_128_HMAC_SHA1_32 inline:", 30,
		 "Secure audio,AES_CM_128_HMAC_SHA1_32"},
		{{"9 AEAD_AES_128_GCM inline:AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHA=="},
		 "9 AEAD_AES_128_GCM inline:", 28,
		 "Secure audio,AEAD_AES_128_GCM"},
		{{"1 AES_CM_128_HMAC_SHA1_80 inline:" + std::string(key30) +
		  "|2^31 WSH=64"},
		 "1 AES_CM_128_HMAC_SHA1_80 inline:", 30,
		 "Secure audio,AES_CM_128_HMAC_SHA1_80"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.answer);
		auto b = make("bob", "srtp", false);
		EXPECT_EQ(0, apply(*b, offer_with(c.offered), true));
		const auto answered = attrs(encode(*b, false), "crypto");
		ASSERT_EQ(1u, answered.size());
		EXPECT_TRUE(crypto_is(answered[0], c.answer, c.key))
			<< answered[0];
		EXPECT_EQ(std::vector<std::string>{c.event}, b->events);
		EXPECT_TRUE(stream_is_secure(b->strm));
	}
}

TEST_F(SrtpTest, ProtectedMediaBothWays)
{
	for (const char *id : {"srtp", "srtp-mand", "srtp-mandf"}) {
		SCOPED_TRACE(id);
		auto a = make("alice", id, true);
		auto b = make("bob", id, false);
		EXPECT_EQ(std::make_pair(0, 0), negotiate(*a, *b));
		const std::vector<std::string> secure = {
			"Secure audio,AES_CM_128_HMAC_SHA1_80"};
		EXPECT_EQ(secure, a->events);
		EXPECT_EQ(secure, b->events);

		ASSERT_EQ(0, a->send(5, 0x11));
		ASSERT_EQ(0, b->send(5, 0x22));
		ASSERT_EQ(0, stream_start_rtcp(a->strm));
		ASSERT_TRUE(loop_.run_until([&] {
			return a->payloads.size() == 5 &&
			       b->payloads.size() == 5 && b->rtcp > 0;
		}));
		EXPECT_EQ(std::vector<uint8_t>(160, 0x11), b->payloads[0]);
		EXPECT_EQ(std::vector<uint8_t>(160, 0x22), a->payloads[0]);

		/* On the wire: header, 160 bytes of ciphertext, 10-byte tag. */
		ASSERT_FALSE(b->wire.empty());
		EXPECT_EQ(12u + 160 + 10, b->wire[0].size());
		EXPECT_NE(std::vector<uint8_t>(160, 0x11),
			  std::vector<uint8_t>(b->wire[0].begin() + 12,
					       b->wire[0].begin() + 172));
		EXPECT_TRUE(a->errors.empty());
		EXPECT_TRUE(b->errors.empty());
	}
}

TEST_F(SrtpTest, PlainPeerOfTheOptionalModule)
{
	/* Both ways round: "srtp" offering to a plain end, and answering
	 * one. Nobody asked for SRTP, so plain RTP flows. */
	for (bool srtp_offers : {true, false}) {
		SCOPED_TRACE(srtp_offers);
		auto s = make("alice", "srtp", srtp_offers);
		auto p = make("bob", nullptr, !srtp_offers);
		if (srtp_offers)
			EXPECT_EQ(std::make_pair(0, 0), negotiate(*s, *p));
		else
			EXPECT_EQ(std::make_pair(0, 0), negotiate(*p, *s));

		ASSERT_EQ(0, s->send(2, 0x33));
		ASSERT_EQ(0, p->send(2, 0x44));
		ASSERT_TRUE(loop_.run_until([&] {
			return s->payloads.size() == 2 && p->payloads.size() == 2;
		}));
		EXPECT_EQ(std::vector<uint8_t>(160, 0x33), p->payloads[0]);
		EXPECT_TRUE(s->events.empty());
		EXPECT_TRUE(s->errors.empty());
		EXPECT_FALSE(stream_is_secure(s->strm));
	}
}

TEST_F(SrtpTest, NothingPassesBeforeTheRemoteSdp)
{
	auto b = make("bob", "srtp", false);
	ASSERT_EQ(0, stream_enable_rx(b->strm, true));

	RtpPeer peer;
	struct sa dst = b->local();
	ASSERT_EQ(0, peer.send(&dst, RtpPacket()));
	loop_.run_for(50);
	EXPECT_TRUE(b->payloads.empty());
	EXPECT_FALSE(b->wire.empty());
}

/* The peer's packets come from another port than its SDP gives (behind
 * NAT), so the receiver learns where they come from; a stranger without
 * the keys sends first, in sequence: its packets fail authentication and
 * teach the receiver nothing. The peer's address is learnt, and the
 * stranger's later packets are dropped as not the call's. */
TEST_F(SrtpTest, AStrangerWithoutTheKeysIsNeverLearnt)
{
	auto a = make("alice", "srtp", true);
	auto b = make("bob", "srtp", false);
	RtpPeer nat, stranger;
	const struct sa a_addr = a->local(), nat_addr = nat.local();
	const std::string offer = replace(encode(*a, true),
		"m=audio " + std::to_string(sa_port(&a_addr)),
		"m=audio " + std::to_string(sa_port(&nat_addr)));
	ASSERT_EQ(0, apply(*b, offer, true));
	ASSERT_EQ(0, apply(*a, encode(*b, false), false));

	const struct sa dst = b->local();
	for (uint16_t seq = 1; seq <= 10; seq++) {
		RtpPacket p;
		p.seq = seq;
		p.ts = 160u * seq;
		ASSERT_EQ(0, stranger.send(&dst, p));
	}
	ASSERT_TRUE(loop_.run_until([&] { return b->wire.size() >= 10; }));
	ASSERT_EQ(0, a->send(5, 0x11));
	ASSERT_TRUE(loop_.run_until([&] { return b->payloads.size() == 5; }));
	for (uint16_t seq = 11; seq <= 15; seq++) {
		RtpPacket p;
		p.seq = seq;
		ASSERT_EQ(0, stranger.send(&dst, p));
	}
	ASSERT_TRUE(loop_.run_until([&] {
		return stream_rx_foreign(b->strm) == 5;
	}));
	EXPECT_EQ(std::vector<uint8_t>(160, 0x11), b->payloads.back());
	EXPECT_EQ(5u, stream_metric_get_rx_n_packets(b->strm));
}

/* A stranger floods a stream that drops its packets: a secure one (of
 * either module), where they fail authentication, and a mandatory one
 * whose peer brought no keys, where SRTP is not ready. Each is dropped,
 * the log tells of the first in the module's words and of the others
 * only in a count, the rest when the stream ends. */
TEST_F(SrtpTest, DroppedPacketsAreCountedNotEachLogged)
{
	constexpr size_t FLOOD = 200;
	const auto lines_with = [this](const std::string &text) {
		std::vector<std::string> out;
		for (const std::string &l : log_.texts())
			if (l.find(text) != std::string::npos)
				out.push_back(l);
		return out;
	};
	const struct {
		const char *id;
		bool keyed;          /* else the offer carries no keys */
		const char *reason;  /* in every line that tells of them */
		const char *first;
	} cases[] = {
		{"srtp", true, "failed to decrypt",
		 "srtp: failed to decrypt RTP packet with "},
		{"dtls_srtp", true, "failed to decrypt",
		 "srtp: recv: failed to decrypt RTP-packet ("},
		{"srtp-mand", false, "srtp_rx not ready",
		 "srtp: srtp_rx not ready ("},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.id);
		const size_t before = lines_with(c.reason).size();
		auto b = make("bob", c.id, false);
		std::unique_ptr<MencSide> a;
		if (c.keyed) {
			a = make("alice", c.id, true);
			EXPECT_EQ(std::make_pair(0, 0), negotiate(*a, *b));
			ASSERT_TRUE(loop_.run_until([&] {
				return !a->events.empty() && !b->events.empty();
			}));
		}
		else {
			EXPECT_EQ(EPROTO, apply(*b, replace(offer_with({}),
				" RTP/AVP ", " RTP/SAVP "), true));
		}

		/* In bursts that the socket's buffer holds whole. */
		RtpPeer stranger;
		const struct sa dst = b->local();
		for (uint16_t seq = 1; seq <= FLOOD; seq++) {
			RtpPacket p;
			p.seq = seq;
			ASSERT_EQ(0, stranger.send(&dst, p));
			if (seq % 20 == 0) {
				ASSERT_TRUE(loop_.run_until([&] {
					return b->wire.size() >= seq;
				}));
			}
		}
		EXPECT_TRUE(b->payloads.empty());
		std::vector<std::string> told = lines_with(c.reason);
		ASSERT_GT(told.size(), before);
		EXPECT_EQ(0u, told[before].rfind(c.first, 0)) << told[before];
		/* A line a window at most: a few, not one a packet. */
		EXPECT_LT(told.size() - before, 5u);

		b.reset();
		told = lines_with(c.reason);
		EXPECT_NE(std::string::npos, told.back().find(
			"(" + std::to_string(FLOOD) + " in all)"))
			<< told.back();
		EXPECT_LT(told.size() - before, 6u);
	}
}

/* Mandatory ends whose peer brings no usable keys: the update fails,
 * nothing flows either way and the call hears of it. */
TEST_F(SrtpTest, RequiredButUnusableKeysCloseTheStream)
{
	const std::string short_key = "WVNfX19zZW1jdGwgKCkgewkyMjA=";  /* 20 */
	const struct {
		const char *what;
		const char *id;
		std::vector<std::string> offered;
		const char *answered;   /* the answer's line up to its key */
	} cases[] = {
		{"wrong key length", "srtp-mand",
		 {"7 AES_CM_128_HMAC_SHA1_80 inline:" + short_key},
		 "7 AES_CM_128_HMAC_SHA1_80 inline:"},
		{"no usable line", "srtp-mand",
		 {"1 F8_128_HMAC_SHA1_80 inline:" + std::string(key30)},
		 "1 AES_CM_128_HMAC_SHA1_80 inline:"},
		{"mandatory without keys", "srtp-mand", {},
		 "1 AES_CM_128_HMAC_SHA1_80 inline:"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		const std::string offer =
			replace(offer_with(c.offered), " RTP/AVP ", " RTP/SAVP ");
		auto b = make("bob", c.id, false);
		EXPECT_EQ(EPROTO, apply(*b, offer, true));

		const auto answered = attrs(encode(*b, false), "crypto");
		ASSERT_EQ(1u, answered.size());
		EXPECT_TRUE(crypto_is(answered[0], c.answered, 30))
			<< answered[0];
		EXPECT_TRUE(b->events.empty());
		EXPECT_FALSE(stream_is_secure(b->strm));

		ASSERT_TRUE(loop_.run_until([&] { return !b->errors.empty(); }));
		EXPECT_EQ(std::vector<int>{EPROTO}, b->errors);
		expect_closed(*b);
	}
	EXPECT_TRUE(log_.has("srtp: audio: AES_CM_128_HMAC_SHA1_80: srtp "
			     "keylen is 20 (should be 30)\n", LEVEL_WARN));
}

/* On an optional line an offer whose crypto lines are all unusable is
 * answered, and the stream stays plain: nothing fails. */
TEST_F(SrtpTest, OptionalLineAnswersUnusableKeysWithPlainRtp)
{
	const std::string short_key = "WVNfX19zZW1jdGwgKCkgewkyMjA=";  /* 20 */
	for (const std::string &line :
	     {"7 AES_CM_128_HMAC_SHA1_80 inline:" + short_key,
	      "1 F8_128_HMAC_SHA1_80 inline:" + std::string(key30)}) {
		SCOPED_TRACE(line);
		for (const char *proto : {" RTP/AVP ", " RTP/SAVP "}) {
			auto b = make("bob", "srtp", false);
			EXPECT_EQ(0, apply(*b, replace(offer_with({line}),
						       " RTP/AVP ", proto), true));
			EXPECT_TRUE(b->events.empty());
			EXPECT_FALSE(stream_is_secure(b->strm));
			EXPECT_TRUE(b->errors.empty());
		}
	}
	EXPECT_TRUE(log_.has("srtp: audio: the peer's keys are not usable, "
			     "plain RTP\n", LEVEL_WARN));
}

TEST_F(SrtpTest, MalformedCryptoLinesAreRefused)
{
	const std::string k = key30;
	const std::vector<std::string> bad = {
		"1 AES_CM_128_HMAC_SHA1_80",
		"1 AES_CM_128_HMAC_SHA1_80 inline:",
		"x1 AES_CM_128_HMAC_SHA1_80 inline:" + k,
		"1234567890 AES_CM_128_HMAC_SHA1_80 inline:" + k,
		"1 AES_CM_128_HMAC_SHA1_80 uri:" + k,
		"1 AES_CM_128_HMAC_SHA1_80 INLINE:" + k,
		"1 AES_CM_128_HMAC_SHA1_80 inline:" + k + "|2^20|1:4",
		"1 AES_CM_128_HMAC_SHA1_80 inline:" + k + "|1:4",
		"1 AES_CM_128_HMAC_SHA1_80 inline:" + k + "|2^20|1:4|9",
		"1 AES_CM_128_HMAC_SHA1_80 inline:" + k + " UNENCRYPTED_SRTP",
		"1 AES_CM_128_HMAC_SHA1_80 inline:" + k + " KDR=1",
		"1 AES_CM_128_HMAC_SHA1_80 inline:!!!!" + k.substr(4),
		"1 AES_CM_128_HMAC_SHA1_80 inline:" + k.substr(0, 39),
		"1 AES_CM_128_HMAC_SHA1_80 inline:" + k + k,
		"1 AEAD_AES_256_GCM inline:" + k,
		"1 AES_CM_128_HMAC_SHA1_80 inline:" + k.substr(0, 38) + "==",
	};
	for (const std::string &c : bad) {
		SCOPED_TRACE(c);
		auto b = make("bob", "srtp-mand", false);
		EXPECT_EQ(EPROTO, apply(*b, replace(offer_with({c}), " RTP/AVP ",
						    " RTP/SAVP "), true));
		EXPECT_TRUE(b->events.empty());
		ASSERT_TRUE(loop_.run_until([&] { return !b->errors.empty(); }));
		EXPECT_EQ(std::vector<int>{EPROTO}, b->errors);
	}
}

TEST_F(SrtpTest, ChangedSuiteRekeysBothDirections)
{
	auto a = make("alice", "srtp", true);
	auto b = make("bob", "srtp", false);
	EXPECT_EQ(std::make_pair(0, 0), negotiate(*a, *b));

	reoffer(*a, *b, "AEAD_AES_128_GCM", 28);
	EXPECT_EQ("Secure audio,AEAD_AES_128_GCM", a->events.back());
	EXPECT_EQ("Secure audio,AEAD_AES_128_GCM", b->events.back());
	const auto answered = attrs(encode(*b, false), "crypto");
	EXPECT_TRUE(crypto_is(answered.at(0), "1 AEAD_AES_128_GCM inline:", 28))
		<< answered.at(0);

	/* b sends under its new suite and key, a reads it. */
	ASSERT_EQ(0, b->send(3, 0x66));
	ASSERT_TRUE(loop_.run_until([&] { return a->payloads.size() == 3; }));
	EXPECT_EQ(std::vector<uint8_t>(160, 0x66), a->payloads[2]);
	/* GCM's 16-byte tag. */
	EXPECT_EQ(12u + 160 + 16, a->wire.back().size());
}

/* The audio sending thread keeps sending while the main loop changes the
 * keys and sends RTCP: a packet may be held back while its context is
 * replaced, none leaves unprotected or breaks. */
TEST_F(SrtpTest, SendingThreadWhileKeysChange)
{
	auto a = make("alice", "srtp", true);
	auto b = make("bob", "srtp", false);
	EXPECT_EQ(std::make_pair(0, 0), negotiate(*a, *b));

	std::atomic<bool> stop{false};
	std::thread tx([&] {
		while (!stop.load()) {
			(void)b->send(1, 0x77);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	});
	const struct {
		const char *suite;
		size_t keylen;
	} rounds[] = {
		{"AEAD_AES_128_GCM", 28}, {"AES_CM_128_HMAC_SHA1_32", 30},
		{"AEAD_AES_256_GCM", 44}, {"AES_CM_128_HMAC_SHA1_80", 30},
	};
	for (const auto &r : rounds) {
		reoffer(*a, *b, r.suite, r.keylen);
		(void)stream_start_rtcp(b->strm);
		loop_.run_for(30);
	}
	const size_t before = a->payloads.size();
	ASSERT_TRUE(loop_.run_until([&] {
		return a->payloads.size() > before + 5;
	}));
	stop.store(true);
	tx.join();

	for (const std::vector<uint8_t> &p : a->payloads)
		EXPECT_EQ(std::vector<uint8_t>(160, 0x77), p);
	for (const std::vector<uint8_t> &w : a->wire)
		EXPECT_NE(std::vector<uint8_t>(160, 0x77),
			  std::vector<uint8_t>(w.begin() + 12,
					       w.begin() + 12 + 160));
}

TEST_F(SrtpTest, KeysNeverReachTheLog)
{
	auto a = make("alice", "srtp", true);
	auto b = make("bob", "srtp", false);
	EXPECT_EQ(std::make_pair(0, 0), negotiate(*a, *b));
	for (auto *s : {a.get(), b.get()}) {
		const std::string line = attrs(encode(*s, true), "crypto")[0];
		const std::string b64 = line.substr(line.find(':') + 1);
		for (const std::string &l : log_.texts())
			EXPECT_EQ(std::string::npos, l.find(b64)) << l;
	}
}

} // namespace
