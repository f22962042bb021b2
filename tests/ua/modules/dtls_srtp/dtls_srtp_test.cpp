// DTLS-SRTP between two media streams over loopback: the setup and
// fingerprint attributes, the roles, the handshake of each component with
// its "Secure" event, protected media, and the fingerprints that end the
// call.
#include "../../src/menc_pair.h"
#include "../../src/rtp_peer.h"

#include <algorithm>
#include <cerrno>

namespace {

// Side a offers and side b answers. negotiate does the whole SDP exchange where its text does not
// matter; the other tests pass each text through encode and apply themselves, so that they can
// inspect it, alter it or stop half way.
class DtlsSrtpTest : public MencTest {
protected:
	/* Both ends secure: every expected event came. */
	bool secure(const MencSide &a, const MencSide &b, size_t events)
	{
		// The counts must match exactly: a side that has gone past the expected number no longer
		// meets the condition, so a surplus event is not taken for success.
		return loop_.run_until([&] {
			return a.events.size() == events &&
			       b.events.size() == events;
		});
	}

	/* The session's fingerprint line of an SDP text, value only. */
	static std::string fingerprint(const std::string &sdp)
	{
		// The first match is the session's line because session lines precede the media sections
		// in SDP. at(0) throws when the attribute is missing, which fails the test instead of
		// reading past an empty vector.
		return attrs(sdp, "fingerprint").at(0);
	}

	/* The answer of b with every fingerprint value replaced. */
	static std::string with_fingerprint(const std::string &sdp,
					    const std::string &value)
	{
		// Read once before the loop, since the first replacement changes what fingerprint() would
		// return for this text.
		const std::string old = fingerprint(sdp);
		std::string out = sdp;
		size_t pos;
		// Each search starts again from the beginning, so the loop ends only if value does not
		// itself begin with the old fingerprint. The 14 is the length of "a=fingerprint:".
		while ((pos = out.find("a=fingerprint:" + old)) !=
		       std::string::npos)
			out.replace(pos, 14 + old.size(), "a=fingerprint:" + value);
		return out;
	}

	std::string start_line(const char *role)
	{
		return std::string("dtls_srtp: media=audio -- start DTLS ") +
			role + "\n";
	}
};

TEST_F(DtlsSrtpTest, OfferAndAnswerAttributes)
{
	auto a = make("alice", "dtls_srtp", true);
	auto b = make("bob", "dtls_srtp", false);
	const std::string offer = encode(*a, true);
	EXPECT_NE(std::string::npos,
		  media_line(offer).find(" UDP/TLS/RTP/SAVPF 0"));
	EXPECT_EQ(std::vector<std::string>{"actpass"}, attrs(offer, "setup"));
	const std::string fp = fingerprint(offer);
	// 8 characters for "SHA-256 " and 95 for the digest: 32 bytes of two hex digits are 64, plus
	// 31 colons between them.
	ASSERT_EQ(8u + 95, fp.size()) << fp;
	EXPECT_EQ("SHA-256 ", fp.substr(0, 8));
	// Every third character is a colon, at i = 2, 5 and so on up to 92. The extra test of the
	// character itself is needed because strchr also finds the terminating zero of its search
	// string.
	for (size_t i = 0; i < 95; i++)
		EXPECT_TRUE(i % 3 == 2 ? fp[8 + i] == ':'
				       : strchr("0123456789ABCDEF", fp[8 + i]) &&
					 fp[8 + i])
			<< fp;

	EXPECT_EQ(0, apply(*b, offer, true));
	const std::string answer = encode(*b, false);
	// The offer's actpass leaves the choice to the answerer, and b chooses to open the handshake
	// itself.
	EXPECT_EQ(std::vector<std::string>{"active"}, attrs(answer, "setup"));
	/* Session and media level. */
	EXPECT_EQ(2u, attrs(answer, "fingerprint").size());
	// a has not been given the answer here, so the flag is already set on the offering side before
	// the negotiation ends.
	EXPECT_TRUE(a->menc->wait_secure);
}

TEST_F(DtlsSrtpTest, MultiplexedStreamIsSecureOnceAndCarriesMedia)
{
	auto a = make("alice", "dtls_srtp", true);
	auto b = make("bob", "dtls_srtp", false);
	EXPECT_EQ(std::make_pair(0, 0), negotiate(*a, *b));

	/* The gate waits for the handshake. */
	EXPECT_FALSE(stream_is_ready(a->strm));
	EXPECT_EQ(EAGAIN, stream_enable_tx(a->strm, true));

	ASSERT_TRUE(secure(*a, *b, 1));
	EXPECT_EQ(std::vector<std::string>{"Secure audio,RTP"}, a->events);
	EXPECT_EQ(std::vector<std::string>{"Secure audio,RTP"}, b->events);
	// secure() returns as soon as the first event is in, so the loop runs on to let a second,
	// unwanted one show up.
	loop_.run_for(20);
	EXPECT_EQ(1u, a->events.size());
	EXPECT_TRUE(stream_is_ready(a->strm));
	EXPECT_TRUE(log_.has_prefix("dtls_srtp: verified SHA-256 fingerprint"));

	ASSERT_EQ(0, a->send(4, 0x11));
	ASSERT_EQ(0, b->send(4, 0x22));
	ASSERT_EQ(0, stream_start_rtcp(a->strm));
	// Only a's RTCP was started, so only b's counter is waited for.
	ASSERT_TRUE(loop_.run_until([&] {
		return a->payloads.size() == 4 && b->payloads.size() == 4 &&
		       b->rtcp > 0;
	}));
	EXPECT_EQ(std::vector<uint8_t>(160, 0x11), b->payloads[0]);
	EXPECT_EQ(std::vector<uint8_t>(160, 0x22), a->payloads[0]);
	ASSERT_FALSE(b->wire.empty());
	// The wire copy is still protected: a 12 byte RTP header, 160 bytes of payload and the 10 byte
	// SRTP authentication tag make 182. The payloads compared above have lost the tag again.
	EXPECT_EQ(12u + 160 + 10, b->wire[0].size());
	EXPECT_TRUE(a->errors.empty());
	EXPECT_TRUE(b->errors.empty());
}

TEST_F(DtlsSrtpTest, SeparateRtcpGivesTwoEvents)
{
	// The last argument turns multiplexing off, so RTP and RTCP each make a handshake of their own
	// and each reports it.
	auto a = make("alice", "dtls_srtp", true, false);
	auto b = make("bob", "dtls_srtp", false, false);
	EXPECT_EQ(std::make_pair(0, 0), negotiate(*a, *b));

	ASSERT_TRUE(secure(*a, *b, 2));
	// Either handshake may finish first, so a sorted copy is compared. "RTCP" sorts before "RTP"
	// because C comes before P.
	for (auto *s : {a.get(), b.get()}) {
		std::vector<std::string> ev = s->events;
		std::sort(ev.begin(), ev.end());
		EXPECT_EQ((std::vector<std::string>{"Secure audio,RTCP",
						    "Secure audio,RTP"}), ev);
	}
	/* RTCP started with the RTCP event: its reports get through. */
	ASSERT_EQ(0, a->send(2));
	ASSERT_TRUE(loop_.run_until([&] {
		return b->payloads.size() == 2 && a->rtcp > 0 && b->rtcp > 0;
	}));
}

TEST_F(DtlsSrtpTest, RolesFollowTheRemoteSetup)
{
	// The role is a's and complements the answer: an active peer opens the handshake, so a must be
	// the server. With actpass the peer leaves it open and a becomes the client. The upper case
	// row shows that the value is compared without case.
	const struct {
		const char *answer_setup;
		const char *role;
	} cases[] = {
		{"active", "server"},
		{"passive", "client"},
		{"actpass", "client"},
		{"ACTIVE", "server"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.answer_setup);
		// The capture outlives the cases, so a start line of an earlier case could otherwise
		// satisfy a later one with the same role.
		log_.clear();
		auto a = make("alice", "dtls_srtp", true);
		auto b = make("bob", "dtls_srtp", false);
		EXPECT_EQ(0, apply(*b, encode(*a, true), true));
		// Only the text changes; b keeps the role it really answered with. The case therefore ends
		// at the logged role and does not wait for a handshake.
		const std::string answer = replace(encode(*b, false),
						   "a=setup:active",
						   std::string("a=setup:") +
						   c.answer_setup);
		EXPECT_EQ(0, apply(*a, answer, false));
		EXPECT_TRUE(log_.has(start_line(c.role), LEVEL_INFO));
	}
}

TEST_F(DtlsSrtpTest, ActiveOfferIsAnsweredPassive)
{
	auto a = make("alice", "dtls_srtp", true);
	auto b = make("bob", "dtls_srtp", false);
	// a learns its role from the answer alone: it reads "passive" and becomes the client, which
	// fits b as server, so this handshake can complete although the offer was altered.
	const std::string offer = replace(encode(*a, true), "a=setup:actpass",
					  "a=setup:active");
	EXPECT_EQ(0, apply(*b, offer, true));
	const std::string answer = encode(*b, false);
	EXPECT_EQ(std::vector<std::string>{"passive"}, attrs(answer, "setup"));
	EXPECT_EQ(0, apply(*a, answer, false));
	ASSERT_TRUE(secure(*a, *b, 1));
}

TEST_F(DtlsSrtpTest, FingerprintComparesWithoutCase)
{
	auto a = make("alice", "dtls_srtp", true);
	auto b = make("bob", "dtls_srtp", false);
	EXPECT_EQ(0, apply(*b, encode(*a, true), true));
	std::string fp = fingerprint(encode(*b, false));
	// The hash name is lowered along with the digits, so both are covered.
	std::transform(fp.begin(), fp.end(), fp.begin(), ::tolower);
	EXPECT_EQ(0, apply(*a, with_fingerprint(encode(*b, false), fp), false));
	ASSERT_TRUE(secure(*a, *b, 1));
	EXPECT_TRUE(a->errors.empty());
}

TEST_F(DtlsSrtpTest, MismatchedFingerprintEndsTheCall)
{
	auto a = make("alice", "dtls_srtp", true);
	auto b = make("bob", "dtls_srtp", false);
	EXPECT_EQ(0, apply(*b, encode(*a, true), true));
	std::string fp = fingerprint(encode(*b, false));
	// Index 8 is the first digit after "SHA-256 ". Swapping it for another valid digit keeps the
	// value well formed, so parsing accepts it and apply still returns 0; the difference shows
	// only once the handshake has run.
	fp[8] = fp[8] == '0' ? '1' : '0';
	EXPECT_EQ(0, apply(*a, with_fingerprint(encode(*b, false), fp), false));

	ASSERT_TRUE(loop_.run_until([&] { return !a->errors.empty(); }));
	EXPECT_EQ(std::vector<int>{EPIPE}, a->errors);
	EXPECT_TRUE(a->events.empty());
	EXPECT_FALSE(stream_is_ready(a->strm));
	EXPECT_TRUE(log_.has("dtls_srtp: SHA-256 fingerprint mismatch\n",
			     LEVEL_WARN));
	EXPECT_TRUE(log_.has("dtls_srtp: could not verify remote fingerprint\n",
			     LEVEL_WARN));
}

/* Remote "fingerprint" and "setup" values the handler refuses, with the
 * code that ends the call. */
TEST_F(DtlsSrtpTest, MalformedAttributesAreRefused)
{
	// 31 pairs with their colons, 93 characters: one more pair makes the 32 bytes of a SHA-256
	// digest.
	const std::string pairs31 = [] {
		std::string s;
		for (int i = 0; i < 31; i++)
			s += "AB:";
		return s;
	}();
	// The SHA-1 and SHA-512 values have the right length for their hash (19 + 1 and 62 + 2 pairs),
	// so EPROTO comes from the hash and not from the size. With SHA-256, 2 bytes are too few
	// (EBADMSG) and 31 + 2 = 33 too many (EOVERFLOW).
	const struct {
		const char *attr;
		std::string value;
		int err;
	} cases[] = {
		{"fingerprint", "SHA-1 " + pairs31.substr(0, 57) + "CD", EPROTO},
		{"fingerprint", "sha-512 " + pairs31 + pairs31 + "AB:CD", EPROTO},
		{"fingerprint", "SHA-256", ENOENT},
		{"fingerprint", "SHA-256 zz:zz", ENOENT},
		{"fingerprint", "SHA-256 AB:CD", EBADMSG},
		{"fingerprint", "SHA-256 " + pairs31 + "CD:EF", EOVERFLOW},
		{"fingerprint", "SHA-256 " + pairs31.substr(0, 90) + "ABC:DE",
		 EBADMSG},
		{"fingerprint", "SHA-256 " + pairs31 + "CDX", EBADMSG},
		{"fingerprint", "x SHA-256 " + pairs31 + "CD", EBADMSG},
		{"setup", "holdconn", EPROTO},
		{"setup", "both", EPROTO},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.value);
		auto a = make("alice", "dtls_srtp", true);
		auto b = make("bob", "dtls_srtp", false);
		EXPECT_EQ(0, apply(*b, encode(*a, true), true));
		std::string answer = encode(*b, false);
		if (!strcmp(c.attr, "setup"))
			answer = replace(answer, "a=setup:active",
					 "a=setup:" + c.value);
		else
			answer = with_fingerprint(answer, c.value);

		// The code is checked twice: as the result of apply, and as the single error reported to
		// the call.
		EXPECT_EQ(c.err, apply(*a, answer, false));
		ASSERT_TRUE(loop_.run_until([&] { return !a->errors.empty(); }));
		EXPECT_EQ(std::vector<int>{c.err}, a->errors);
		EXPECT_TRUE(a->events.empty());
	}
}

TEST_F(DtlsSrtpTest, AnswerWithoutDtlsAttributesIsRefused)
{
	for (const char *attr : {"a=setup:active\r\n", "a=fingerprint:"}) {
		SCOPED_TRACE(attr);
		auto a = make("alice", "dtls_srtp", true);
		auto b = make("bob", "dtls_srtp", false);
		EXPECT_EQ(0, apply(*b, encode(*a, true), true));
		std::string answer = encode(*b, false);
		size_t pos;
		// Erases from the match to the end of its line, so a bare prefix such as "a=fingerprint:"
		// takes its value along. Repeating it removes the session's copy as well as the media's.
		while ((pos = answer.find(attr)) != std::string::npos)
			answer.erase(pos, answer.find("\r\n", pos) + 2 - pos);
		EXPECT_EQ(EPROTO, apply(*a, answer, false));
		ASSERT_TRUE(loop_.run_until([&] { return !a->errors.empty(); }));
		EXPECT_EQ(std::vector<int>{EPROTO}, a->errors);
	}
}

TEST_F(DtlsSrtpTest, NoPlainRtpBeforeTheKeys)
{
	auto a = make("alice", "dtls_srtp", true);
	auto b = make("bob", "dtls_srtp", false);
	EXPECT_EQ(0, apply(*b, encode(*a, true), true));

	/* b's receiver is open, its handshake not done: a plain packet
	 * from anyone is dropped. */
	RtpPeer peer;
	struct sa dst = b->local();
	ASSERT_EQ(0, peer.send(&dst, RtpPacket()));
	loop_.run_for(50);
	// The packet did reach b, so the empty payload list means that it was dropped and not that it
	// got lost on the way.
	EXPECT_FALSE(b->wire.empty());
	EXPECT_TRUE(b->payloads.empty());
}

} // namespace
