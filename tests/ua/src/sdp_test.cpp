// SDP helpers: media presence, multipart bodies, the faults of an SDP text
// and fingerprints.
#include <gtest/gtest.h>

#include "sdp.h"

#include <cerrno>
#include <string>

namespace {

// Drives the SDP helpers with three kinds of input: a real libre session, raw message buffers and
// plain text. The media test uses a fixture that encodes an audio offer with one codec and then
// decodes hand-written answers through answer(), so sdp_media_has_media() is judged on the state
// sdp_decode() leaves in the session. The multipart and text tests are tables whose rows pass
// through one loop, with the expected error or fault beside each input. The fingerprint test
// builds a digest from a formula and checks the decoded bytes against the same formula.
class SdpMediaTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		struct sa laddr;
		ASSERT_EQ(0, sa_set_str(&laddr, "127.0.0.1", 0));
		ASSERT_EQ(0, sdp_session_alloc(&sess_, &laddr));
		ASSERT_EQ(0, sdp_media_add(&m_, sess_, "audio", 4000, "RTP/AVP"));
		// PCMU is the only local format, so an answer that lists just payload type 9 (G722) has
		// nothing in common with it.
		ASSERT_EQ(0, sdp_format_add(nullptr, m_, false, "0", "PCMU", 8000,
					    1, nullptr, nullptr, nullptr, false,
					    nullptr));
		/* An answer is decoded against the offer sent before it. */
		struct mbuf *offer = nullptr;
		ASSERT_EQ(0, sdp_encode(&offer, sess_, true));
		// The offer's text is not needed; encoding it is done for its effect on the session.
		mem_deref(offer);
	}
	// The session owns its media, so m_ is borrowed and must not be released as well.
	void TearDown() override { mem_deref(sess_); }

	/* Decodes a remote answer whose audio line has the port and format. */
	void answer(int port, const char *pt, const char *name)
	{
		// answer(5000, "0", "PCMU") gives "m=audio 5000 RTP/AVP 0" followed by "a=rtpmap:0
		// PCMU/8000".
		const std::string sdp = std::string(
			"v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\n"
			"c=IN IP4 127.0.0.1\r\nt=0 0\r\n") +
			"m=audio " + std::to_string(port) + " RTP/AVP " + pt +
			"\r\na=rtpmap:" + pt + " " + name + "/8000\r\n";
		struct mbuf *mb = mbuf_alloc(sdp.size());
		ASSERT_EQ(0, mbuf_write_str(mb, sdp.c_str()));
		// Writing left the position at the end, and sdp_decode() reads from the position onwards,
		// so without this it would see an empty body.
		mb->pos = 0;
		ASSERT_EQ(0, sdp_decode(sess_, mb, false));
		mem_deref(mb);
	}

	struct sdp_session *sess_ = nullptr;
	struct sdp_media *m_ = nullptr;
};

TEST_F(SdpMediaTest, MediaNeedsAPortAndAMatchingFormat)
{
	EXPECT_FALSE(sdp_media_has_media(m_)); /* nothing remote yet */

	answer(5000, "0", "PCMU");
	EXPECT_TRUE(sdp_media_has_media(m_));
	// Port 0 refuses the stream. Each answer replaces what the one before it set, so the order of
	// these steps matters.
	answer(0, "0", "PCMU");
	EXPECT_FALSE(sdp_media_has_media(m_));
	// The port is usable again here, which leaves the format as the sole reason for the false
	// result.
	answer(5000, "9", "G722");
	EXPECT_FALSE(sdp_media_has_media(m_));
	EXPECT_FALSE(sdp_media_has_media(nullptr));
}

struct MultipartCase {
	const char *ctype;
	const char *body;
	int err;
	// With nullptr the buffer's position and end must come back unchanged, whether the call failed
	// or just found no SDP part.
	const char *want;   /* the narrowed body */
};

TEST(SdpMultipartTest, NarrowsToTheLastSdpPart)
{
	const char *two = "--B1\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
			  "--B1\r\nContent-Type: application/sdp\r\n\r\nv=0\r\n"
			  "--B1--\r\n";
	// Both parts are SDP, so this text tells the last match from the first: the result has to be
	// "second".
	const char *three = "--B1\r\nContent-Type: application/sdp\r\n\r\nfirst\r\n"
			    "--B1\r\nContent-Type: application/sdp\r\n\r\nsecond\r\n"
			    "--B1--\r\n";
	const char *none = "--B1\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
			   "--B1--\r\n";
	// The line break before the closing delimiter stays in the narrowed body, hence "v=0\r\n". A
	// body without an SDP part is no error, while a content type without a boundary gives ENOENT.
	const MultipartCase cases[] = {
		{";boundary=B1", two, 0, "v=0\r\n"},
		{";boundary=B1", three, 0, "second\r\n"},
		{";boundary=B1", none, 0, nullptr},
		{";boundary=\"B1\"", two, 0, "v=0\r\n"},
		{";boundary=B1;charset=utf-8", two, 0, "v=0\r\n"},
		{";charset=utf-8", two, ENOENT, nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.ctype);
		// An offset counted from the start of the buffer instead of from its position would be
		// wrong by these two bytes.
		const std::string prefix = "XX"; /* read position not at 0 */
		struct mbuf *mb = mbuf_alloc(256);
		ASSERT_EQ(0, mbuf_write_str(mb, (prefix + c.body).c_str()));
		mb->pos = prefix.size();
		const size_t end = mb->end;

		struct pl prm;
		pl_set_str(&prm, c.ctype);
		EXPECT_EQ(c.err, sdp_decode_multipart(&prm, mb));
		if (c.want) {
			// The result is not copied out: the helper moves the position and end, and the bytes
			// between them are the SDP part.
			EXPECT_EQ(c.want, std::string((const char *)mbuf_buf(mb),
						      mbuf_get_left(mb)));
		}
		else {
			EXPECT_EQ(prefix.size(), mb->pos);
			EXPECT_EQ(end, mb->end);
		}
		mem_deref(mb);
	}
	struct pl prm = PL(";boundary=B1");
	EXPECT_EQ(EINVAL, sdp_decode_multipart(&prm, nullptr));
}

struct TextCase {
	const char *conn;    /* the session's connection line, or "" */
	const char *media;   /* the media line and what follows it */
	bool rtcp_mux;       /* this side multiplexes when asked */
	enum sdp_text_fault fault;
	// The piece of text reported with the fault: the bad port, the bad address or the whole bad
	// line. It is compared only in rows that expect a fault.
	const char *what;
};

/* What libre would wrap, read as 0 or as no address is found first. */
TEST(SdpTextTest, FindsWhatLibreWouldTakeWrongly)
{
	const char *ip4 = "c=IN IP4 127.0.0.1\r\n";
	// In 16 bits 70000 would become 4464 and 65536 would become 0, so both are faults, while a
	// leading zero as in 04000 is accepted. Port 65534 passes because RTCP fits on 65535. Port
	// 65535 passes only if RTCP has another place: an a=rtcp port, or a=rtcp-mux when this side
	// multiplexes too. A stream with port 0 needs no address.
	const TextCase cases[] = {
		{ip4, "m=audio 4000 RTP/AVP 0\r\n", false, SDP_TEXT_OK, ""},
		{ip4, "m=audio 0 RTP/AVP 0\r\n", false, SDP_TEXT_OK, ""},
		{ip4, "m=audio 04000 RTP/AVP 0\r\n", false, SDP_TEXT_OK, ""},
		{ip4, "m=audio 65534 RTP/AVP 0\r\n", false, SDP_TEXT_OK, ""},
		{ip4, "m=audio 65536 RTP/AVP 0\r\n", false, SDP_BAD_PORT,
		 "65536"},
		{ip4, "m=audio 70000 RTP/AVP 0\r\n", false, SDP_BAD_PORT,
		 "70000"},
		{ip4, "m=audio 99999999999 RTP/AVP 0\r\n", false,
		 SDP_BAD_PORT, "99999999999"},
		{ip4, "m=audio -1 RTP/AVP 0\r\n", false, SDP_BAD_PORT, "-1"},
		{ip4, "m=audio abc RTP/AVP 0\r\n", false, SDP_BAD_PORT, "abc"},
		{ip4, "m=audio 4000/2 RTP/AVP 0\r\n", false, SDP_BAD_PORT,
		 "4000/2"},
		{ip4, "m=audio\r\n", false, SDP_BAD_PORT, ""},
		/* A video line is as wrong as an audio one. */
		{ip4, "m=audio 4000 RTP/AVP 0\r\nm=video 70000 RTP/AVP 96\r\n",
		 false, SDP_BAD_PORT, "70000"},
		/* 65535: RTCP needs a place other than 65536. */
		{ip4, "m=audio 65535 RTP/AVP 0\r\n", false, SDP_NO_RTCP_PORT,
		 "65535"},
		{ip4, "m=audio 65535 RTP/AVP 0\r\na=rtcp-mux\r\n", false,
		 SDP_NO_RTCP_PORT, "65535"},
		{ip4, "m=audio 65535 RTP/AVP 0\r\na=rtcp-mux\r\n", true,
		 SDP_TEXT_OK, ""},
		{ip4, "m=audio 65535 RTP/AVP 0\r\na=rtcp:5000\r\n", false,
		 SDP_TEXT_OK, ""},
		{ip4, "m=audio 4000 RTP/AVP 0\r\na=rtcp:70000\r\n", false,
		 SDP_BAD_RTCP_PORT, "70000"},
		{ip4, "m=audio 4000 RTP/AVP 0\r\na=rtcp:5000 IN IP4 127.0.0.2\r\n",
		 false, SDP_TEXT_OK, ""},
		{ip4, "m=audio 4000 RTP/AVP 0\r\na=rtcp:5000 IN IP4 999.1.1.1\r\n",
		 false, SDP_BAD_ADDRESS, "999.1.1.1"},
		/* Addresses, at session and at media level. */
		{"c=IN IP4 999.1.2.3\r\n", "m=audio 4000 RTP/AVP 0\r\n", false,
		 SDP_BAD_ADDRESS, "999.1.2.3"},
		{"c=IN IP6 zz::zz::1\r\n", "m=audio 4000 RTP/AVP 0\r\n", false,
		 SDP_BAD_ADDRESS, "zz::zz::1"},
		{"c=IN IP4 \r\n", "m=audio 4000 RTP/AVP 0\r\n", false,
		 SDP_BAD_ADDRESS, ""},
		{"c=IN IP4 1.2.3\r\n", "m=audio 4000 RTP/AVP 0\r\n", false,
		 SDP_BAD_ADDRESS, "1.2.3"},
		{"c=IN IP4 host.example\r\n", "m=audio 4000 RTP/AVP 0\r\n",
		 false, SDP_BAD_ADDRESS, "host.example"},
		{"c=IN IP4 224.2.1.1/127\r\n", "m=audio 4000 RTP/AVP 0\r\n",
		 false, SDP_BAD_ADDRESS, "224.2.1.1/127"},
		{"c=IN IP6 127.0.0.1\r\n", "m=audio 4000 RTP/AVP 0\r\n", false,
		 SDP_BAD_ADDRESS, "127.0.0.1"},
		{"c=IN IP4 ::1\r\n", "m=audio 4000 RTP/AVP 0\r\n", false,
		 SDP_BAD_ADDRESS, "::1"},
		{"c=XX IP4 127.0.0.1\r\n", "m=audio 4000 RTP/AVP 0\r\n", false,
		 SDP_BAD_ADDRESS, "127.0.0.1"},
		{"c=IN IP6 ::1\r\n", "m=audio 4000 RTP/AVP 0\r\n", false,
		 SDP_TEXT_OK, ""},
		{"c=IN IP4 0.0.0.0\r\n", "m=audio 4000 RTP/AVP 0\r\n", false,
		 SDP_TEXT_OK, ""},
		{"c=IN IP4 127.0.0.1 \r\n", "m=audio 4000 RTP/AVP 0\r\n", false,
		 SDP_TEXT_OK, ""},
		{ip4, "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 999.1.1.1\r\n", false,
		 SDP_BAD_ADDRESS, "999.1.1.1"},
		{"", "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 127.0.0.3\r\n", false,
		 SDP_TEXT_OK, ""},
		{"", "m=audio 4000 RTP/AVP 0\r\n", false, SDP_NO_ADDRESS, ""},
		{"", "m=audio 0 RTP/AVP 0\r\n", false, SDP_TEXT_OK, ""},
		{"", "m=audio 4000 RTP/AVP 0\nc=IN IP4 127.0.0.3\n", false,
		 SDP_TEXT_OK, ""},
		/* No media line: libre would take every stream as refused. */
		{ip4, "", false, SDP_NO_MEDIA, ""},
		{"", "", false, SDP_NO_MEDIA, ""},
		{ip4, "a=sendrecv\r\n", false, SDP_NO_MEDIA, ""},
		{ip4, "a=x-m=audio 4000 RTP/AVP 0\r\n", false, SDP_NO_MEDIA,
		 ""},
		{ip4, " m=audio 4000 RTP/AVP 0\r\n", false, SDP_NO_MEDIA, ""},
		/* A control character that an answer would echo. */
		{ip4, "m=audio 4000 RTP/AVP 0\r\na=mid:1\rX-Inj: 1\r\n", false,
		 SDP_BAD_TEXT, "a=mid:1\rX-Inj: 1"},
		{"c=IN IP4 127.0.0.1\x01\r\n", "m=audio 4000 RTP/AVP 0\r\n",
		 false, SDP_BAD_TEXT, "c=IN IP4 127.0.0.1\x01"},
		{ip4, "m=audio 4000 RTP/AVP 0\r\na=x:\tb\r\n", false,
		 SDP_TEXT_OK, ""},
	};
	for (const auto &c : cases) {
		// The connection line stands before the first media line, so it holds for the whole
		// session; when it is empty, an address can come only from the media part.
		const std::string text = std::string("v=0\r\no=- 1 1 IN IP4 "
			"127.0.0.1\r\ns=-\r\n") + c.conn + "t=0 0\r\n" + c.media;
		SCOPED_TRACE(text);
		// The starting value shows that a fault really sets the text: rows that expect "" would
		// fail if it were left alone.
		struct pl pl, what = PL("untouched");
		pl_set_str(&pl, text.c_str());
		EXPECT_EQ(c.fault, sdp_text_check(&pl, c.rtcp_mux, &what));
		if (c.fault) {
			EXPECT_EQ(0, pl_strcmp(&what, c.what));
		}
	}
}

TEST(SdpTextTest, FindsANulInALine)
{
	const std::string text = std::string("v=0\r\no=- 1 1 IN IP4 127.0.0.1"
		"\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 4000 "
		"RTP/AVP 0\r\na=mid:1") + '\0' + "X\r\n";
	// The length is given outright because pl_set_str() would stop at the NUL and hide the rest of
	// the line.
	struct pl pl = {text.data(), text.size()}, what;
	EXPECT_EQ(SDP_BAD_TEXT, sdp_text_check(&pl, false, &what));
	EXPECT_EQ(std::string("a=mid:1") + '\0' + "X",
		  std::string(what.p, what.l));
}

TEST(SdpFingerprintTest, DecodesTheDigest)
{
	std::string hex;
	// The bytes run 1, 8, 15 up to 31 * 7 + 1 = 218, written 01:08:0F and so on to DA. They all
	// fit in one byte, and the hex letters make the lowercase variant below a different text.
	for (int i = 0; i < 32; i++) {
		char b[4];
		snprintf(b, sizeof(b), i ? ":%02X" : "%02X", i * 7 + 1);
		hex += b;
	}
	// 32 pairs of digits and 31 colons: 64 + 31 = 95.
	ASSERT_EQ(95u, hex.size());

	const std::string upper = "sha-256 " + hex;
	std::string lower = upper;
	for (char &c : lower)
		c = (char)tolower(c);

	for (const std::string &attr : {upper, lower}) {
		struct pl hash;
		uint8_t md[32];
		// Holds the room in md before the call and the number of bytes decoded after it.
		size_t len = sizeof(md);
		ASSERT_EQ(0, sdp_fingerprint_decode(attr.c_str(), &hash, md, &len));
		EXPECT_EQ(0, pl_strcasecmp(&hash, "sha-256"));
		EXPECT_EQ(32u, len);
		for (int i = 0; i < 32; i++)
			EXPECT_EQ(i * 7 + 1, md[i]);
	}

	struct pl hash;
	// One byte too small for a SHA-256 digest, so the call must report EOVERFLOW rather than cut
	// the digest short.
	uint8_t md[31];
	size_t len = sizeof(md);
	EXPECT_EQ(EOVERFLOW, sdp_fingerprint_decode(upper.c_str(), &hash, md,
						    &len));
	// Without a digest buffer and length the call still succeeds, for callers that want just the
	// hash name.
	EXPECT_EQ(0, sdp_fingerprint_decode(upper.c_str(), &hash, nullptr,
					    nullptr));
	EXPECT_NE(0, sdp_fingerprint_decode("sha-256", &hash, nullptr, nullptr));
	EXPECT_EQ(EINVAL, sdp_fingerprint_decode(nullptr, &hash, nullptr,
						 nullptr));
	EXPECT_EQ(EINVAL, sdp_fingerprint_decode("a b", nullptr, nullptr,
						 nullptr));
}

} // namespace
