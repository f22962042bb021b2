// SDP helpers: media presence, multipart bodies and fingerprints.
#include <gtest/gtest.h>

#include "sdp.h"

#include <cerrno>
#include <string>

namespace {

class SdpMediaTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		struct sa laddr;
		ASSERT_EQ(0, sa_set_str(&laddr, "127.0.0.1", 0));
		ASSERT_EQ(0, sdp_session_alloc(&sess_, &laddr));
		ASSERT_EQ(0, sdp_media_add(&m_, sess_, "audio", 4000, "RTP/AVP"));
		ASSERT_EQ(0, sdp_format_add(nullptr, m_, false, "0", "PCMU", 8000,
					    1, nullptr, nullptr, nullptr, false,
					    nullptr));
		/* An answer is decoded against the offer sent before it. */
		struct mbuf *offer = nullptr;
		ASSERT_EQ(0, sdp_encode(&offer, sess_, true));
		mem_deref(offer);
	}
	void TearDown() override { mem_deref(sess_); }

	/* Decodes a remote answer whose audio line has the port and format. */
	void answer(int port, const char *pt, const char *name)
	{
		const std::string sdp = std::string(
			"v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\n"
			"c=IN IP4 127.0.0.1\r\nt=0 0\r\n") +
			"m=audio " + std::to_string(port) + " RTP/AVP " + pt +
			"\r\na=rtpmap:" + pt + " " + name + "/8000\r\n";
		struct mbuf *mb = mbuf_alloc(sdp.size());
		ASSERT_EQ(0, mbuf_write_str(mb, sdp.c_str()));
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
	answer(0, "0", "PCMU");
	EXPECT_FALSE(sdp_media_has_media(m_));
	answer(5000, "9", "G722");
	EXPECT_FALSE(sdp_media_has_media(m_));
	EXPECT_FALSE(sdp_media_has_media(nullptr));
}

struct MultipartCase {
	const char *ctype;
	const char *body;
	int err;
	const char *want;   /* the narrowed body */
};

TEST(SdpMultipartTest, NarrowsToTheLastSdpPart)
{
	const char *two = "--B1\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
			  "--B1\r\nContent-Type: application/sdp\r\n\r\nv=0\r\n"
			  "--B1--\r\n";
	const char *three = "--B1\r\nContent-Type: application/sdp\r\n\r\nfirst\r\n"
			    "--B1\r\nContent-Type: application/sdp\r\n\r\nsecond\r\n"
			    "--B1--\r\n";
	const char *none = "--B1\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
			   "--B1--\r\n";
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
		const std::string prefix = "XX"; /* read position not at 0 */
		struct mbuf *mb = mbuf_alloc(256);
		ASSERT_EQ(0, mbuf_write_str(mb, (prefix + c.body).c_str()));
		mb->pos = prefix.size();
		const size_t end = mb->end;

		struct pl prm;
		pl_set_str(&prm, c.ctype);
		EXPECT_EQ(c.err, sdp_decode_multipart(&prm, mb));
		if (c.want) {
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

TEST(SdpFingerprintTest, DecodesTheDigest)
{
	std::string hex;
	for (int i = 0; i < 32; i++) {
		char b[4];
		snprintf(b, sizeof(b), i ? ":%02X" : "%02X", i * 7 + 1);
		hex += b;
	}
	ASSERT_EQ(95u, hex.size());

	const std::string upper = "sha-256 " + hex;
	std::string lower = upper;
	for (char &c : lower)
		c = (char)tolower(c);

	for (const std::string &attr : {upper, lower}) {
		struct pl hash;
		uint8_t md[32];
		size_t len = sizeof(md);
		ASSERT_EQ(0, sdp_fingerprint_decode(attr.c_str(), &hash, md, &len));
		EXPECT_EQ(0, pl_strcasecmp(&hash, "sha-256"));
		EXPECT_EQ(32u, len);
		for (int i = 0; i < 32; i++)
			EXPECT_EQ(i * 7 + 1, md[i]);
	}

	struct pl hash;
	uint8_t md[31];
	size_t len = sizeof(md);
	EXPECT_EQ(EOVERFLOW, sdp_fingerprint_decode(upper.c_str(), &hash, md,
						    &len));
	EXPECT_EQ(0, sdp_fingerprint_decode(upper.c_str(), &hash, nullptr,
					    nullptr));
	EXPECT_NE(0, sdp_fingerprint_decode("sha-256", &hash, nullptr, nullptr));
	EXPECT_EQ(EINVAL, sdp_fingerprint_decode(nullptr, &hash, nullptr,
						 nullptr));
	EXPECT_EQ(EINVAL, sdp_fingerprint_decode("a b", nullptr, nullptr,
						 nullptr));
}

} // namespace
