// The "crypto" attribute codec: what a line decodes to and the codes of
// the lines it refuses.
#include <gtest/gtest.h>

#include "../../../../ua/modules/srtp/sdes.h"

#include <cerrno>
#include <string>

namespace {

// Passes literal text to the two decoders and compares the fields or error codes that come back.
// sdes_decode_crypto() only splits a line: the three-byte key "QUJD" passes under suites that need
// far more, so key length is not judged there. sdes_key_decode() turns the key text into bytes in
// the caller's buffer. str() copies a pointer-and-length slice into a string for comparing, an
// unset one as empty.
std::string str(const struct pl &pl)
{
	return std::string(pl.p ? pl.p : "", pl.l);
}

TEST(SdesTest, DecodesEveryPart)
{
	struct sdes_crypto c;
	ASSERT_EQ(0, sdes_decode_crypto(&c, "12 AES_CM_128_HMAC_SHA1_32 "
					"inline:QUJD|2^20|1:4 WSH=64 KDR=1"));
	EXPECT_EQ(12u, c.tag);
	EXPECT_EQ("AES_CM_128_HMAC_SHA1_32", str(c.suite));
	EXPECT_EQ("inline", str(c.key_method));
	EXPECT_EQ("QUJD", str(c.key_info));
	EXPECT_EQ("2^20", str(c.lifetime));
	EXPECT_EQ("1:4", str(c.mki));
	EXPECT_EQ("WSH=64 KDR=1", str(c.sess_prms));

	// c still holds the first line's parts, so the checks below also need the decoder to unset the
	// optional ones that this line lacks.
	ASSERT_EQ(0, sdes_decode_crypto(&c, "1 AEAD_AES_128_GCM inline:QUJD"));
	EXPECT_FALSE(pl_isset(&c.lifetime));
	EXPECT_FALSE(pl_isset(&c.mki));
	EXPECT_FALSE(pl_isset(&c.sess_prms));
}

TEST(SdesTest, RefusesMalformedLines)
{
	const struct {
		const char *value;
		int err;
	} cases[] = {
		{"", ENOENT},
		{"1", ENOENT},
		{"1 AES_CM_128_HMAC_SHA1_80", ENOENT},
		{"1  AES_CM_128_HMAC_SHA1_80 inline:QUJD", ENOENT},
		{"1 AES_CM_128_HMAC_SHA1_80 inline:", ENOENT},
		{"1 AES_CM_128_HMAC_SHA1_80 :QUJD", ENOENT},
		{"1 AES_CM_128_HMAC_SHA1_80 inline", ENOENT},
		{"x1 AES_CM_128_HMAC_SHA1_80 inline:QUJD", EBADMSG},
		{" 1 AES_CM_128_HMAC_SHA1_80 inline:QUJD", EBADMSG},
		{"1234567890 AES_CM_128_HMAC_SHA1_80 inline:QUJD", EBADMSG},
		{"1 AES_CM_128_HMAC_SHA1_80 inline:QUJD|2^20|1:4|x", EBADMSG},
	};
	for (const auto &c : cases) {
		struct sdes_crypto cr;
		EXPECT_EQ(c.err, sdes_decode_crypto(&cr, c.value)) << c.value;
	}
	struct sdes_crypto cr;
	EXPECT_EQ(EINVAL, sdes_decode_crypto(&cr, nullptr));
	EXPECT_EQ(EINVAL, sdes_decode_crypto(nullptr, "1 A inline:QUJD"));
}

TEST(SdesTest, KeysAreStrictBase64)
{
	const struct {
		const char *info;
		int err;
		size_t len;
	} cases[] = {
		{"QUJD", 0, 3},
		{"QUI=", 0, 2},
		{"QQ==", 0, 1},
		{"QUJ", EBADMSG, 0},
		{"QU=D", EBADMSG, 0},
		{"Q=JD", EBADMSG, 0},
		{"!!!!", EBADMSG, 0},
		{"QU D", EBADMSG, 0},
		{"Q===", EBADMSG, 0},
		{"QUJDREVGR0hJ", EOVERFLOW, 0},
	};
	for (const auto &c : cases) {
		uint8_t key[8];
		// In and out: the buffer's room on entry, the bytes written on success. "QUJDREVGR0hJ" is
		// three groups of four, nine bytes, one more than fits, hence EOVERFLOW.
		size_t len = 8;
		const struct pl info = {c.info, strlen(c.info)};
		const int err = sdes_key_decode(&info, key, &len);
		EXPECT_EQ(c.err, err) << c.info;
		if (!err) {
			EXPECT_EQ(c.len, len) << c.info;
		}
	}
}

} // namespace
