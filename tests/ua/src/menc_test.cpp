// The media-encryption registry and the SRTP helpers the modules share.
#include <gtest/gtest.h>

#include "log_capture.h"
#include "menc.h"
#include "menc_srtp.h"
#include "module.h"
#include "svua.h"

#include <string>
#include <vector>

namespace {

// Checks how media-encryption records are registered and found, how SRTP suites map to key
// lengths, and how packets are classed by their first bytes. Lookup runs on a list local to the
// test, while the built-in modules add their records to the shared svua_mencl() list in init and
// take them out in close. A test that starts the modules therefore has to close them, or their
// records stay for whatever runs next in the process.
TEST(MencRegistryTest, RegistryFindsModulesWithoutCase)
{
	LogCapture log;
	struct list l = LIST_INIT;
	struct menc a = {.id = "srtp", .sdp_proto = "RTP/AVP"};
	struct menc b = {.id = "dtls_srtp", .sdp_proto = "UDP/TLS/RTP/SAVPF",
			 .wait_secure = true};
	menc_register(&l, &a);
	menc_register(&l, &b);
	EXPECT_TRUE(log.has("mediaenc: srtp\n", LEVEL_INFO));

	EXPECT_EQ(&b, menc_find(&l, "DTLS_SRTP"));
	EXPECT_EQ(&a, menc_find(&l, "srtp"));
	// The whole id has to match: the registered "srtp" is only a prefix of this one.
	EXPECT_EQ(nullptr, menc_find(&l, "srtp-mand"));
	EXPECT_EQ(nullptr, menc_find(&l, ""));
	EXPECT_EQ(nullptr, menc_find(&l, nullptr));

	// The list refers to these very records, which live on the stack, so both must be out of it
	// before the test returns.
	menc_unregister(&a);
	EXPECT_EQ(nullptr, menc_find(&l, "srtp"));
	menc_unregister(&b);
	EXPECT_EQ(0u, list_count(&l));
}

TEST(MencRegistryTest, EventNames)
{
	EXPECT_STREQ("Secure", menc_event_name(MENC_EVENT_SECURE));
	EXPECT_STREQ("Verify Request",
		     menc_event_name(MENC_EVENT_VERIFY_REQUEST));
	EXPECT_STREQ("Peer Verified", menc_event_name(MENC_EVENT_PEER_VERIFIED));
	// A value without a name still gives a string; MencSide::event_h builds a std::string from the
	// result, which a null pointer would break.
	EXPECT_STREQ("?", menc_event_name((enum menc_event)3));
}

TEST(MencRegistryTest, ModulesRegisterTheirRecords)
{
	LogCapture log;
	ASSERT_EQ(0, exports_srtp.init());
	ASSERT_EQ(0, exports_dtls_srtp.init());

	const struct {
		const char *id;
		const char *proto;
		bool wait;
	} rows[] = {
		{"srtp", "RTP/AVP", false},
		{"srtp-mand", "RTP/SAVP", false},
		{"srtp-mandf", "RTP/SAVPF", false},
		{"dtls_srtp", "UDP/TLS/RTP/SAVPF", true},
	};
	// The list keeps registration order: three records from the srtp module, then the one from
	// dtls_srtp.
	std::vector<std::string> ids;
	struct le *le;
	LIST_FOREACH(svua_mencl(), le)
		ids.emplace_back(((const struct menc *)le->data)->id);
	EXPECT_EQ((std::vector<std::string>{"srtp", "srtp-mand", "srtp-mandf",
					    "dtls_srtp"}), ids);
	for (const auto &r : rows) {
		const struct menc *m = menc_find(svua_mencl(), r.id);
		ASSERT_NE(nullptr, m) << r.id;
		EXPECT_STREQ(r.proto, m->sdp_proto);
		EXPECT_EQ(r.wait, m->wait_secure);
		EXPECT_NE(nullptr, m->sessh);
		EXPECT_NE(nullptr, m->mediah);
	}
	EXPECT_TRUE(log.has("dtls_srtp: use prime256v1 for elliptic curve "
			    "cryptography\n", LEVEL_INFO));

	(void)exports_dtls_srtp.close();
	(void)exports_srtp.close();
	EXPECT_EQ(0u, list_count(svua_mencl()));
}

TEST(MencRegistryTest, SuitesAndTheirKeyLengths)
{
	// The length covers master key plus salt: 16 + 14 = 30 for the AES_CM suites, 16 + 12 = 28 and
	// 32 + 12 = 44 for GCM. The lower-case row shows that names match without case.
	const struct {
		const char *name;
		enum srtp_suite suite;
		size_t keylen;
	} rows[] = {
		{"AES_CM_128_HMAC_SHA1_32", SRTP_AES_CM_128_HMAC_SHA1_32, 30},
		{"aes_cm_128_hmac_sha1_80", SRTP_AES_CM_128_HMAC_SHA1_80, 30},
		{"AEAD_AES_128_GCM", SRTP_AES_128_GCM, 28},
		{"AEAD_AES_256_GCM", SRTP_AES_256_GCM, 44},
	};
	for (const auto &r : rows) {
		const struct pl name = {r.name, strlen(r.name)};
		const struct menc_suite *s = menc_suite_find(&name);
		ASSERT_NE(nullptr, s) << r.name;
		EXPECT_EQ(r.suite, s->suite);
		EXPECT_EQ(r.keylen, s->keylen);
		// Lookup by name and by suite must lead to the same table entry, not to an equal copy.
		EXPECT_EQ(s, menc_suite_of(r.suite));
	}
	// The third name is a known suite less its last digit, so a prefix must not match.
	for (const char *bad : {"AES_256_CM_HMAC_SHA1_80", "F8_128_HMAC_SHA1_80",
				"AES_CM_128_HMAC_SHA1_8", ""}) {
		const struct pl name = {bad, strlen(bad)};
		EXPECT_EQ(nullptr, menc_suite_find(&name)) << bad;
	}
}

TEST(MencRegistryTest, PacketClasses)
{
	// A first byte of 0x80 to 0xbf means version 2. RTCP is told by the second byte without its
	// top bit: 0xc8 gives 72 and 0xdf gives 95, both RTCP, while 0xe0 gives 96, which is RTP. A
	// single byte shows the version but no type, so it counts as RTP/RTCP and not as RTCP.
	const struct {
		std::vector<uint8_t> bytes;
		bool rtp_rtcp;
		bool rtcp;
	} cases[] = {
		{{0x80, 0x00}, true, false},       /* RTP, PT 0 */
		{{0x80, 0xe0}, true, false},       /* RTP, marker and PT 96 */
		{{0x80, 0xc8}, true, true},        /* sender report */
		{{0x81, 0xc9}, true, true},        /* receiver report */
		{{0xbf, 0xdf}, true, true},
		{{0x16, 0xfe}, false, false},      /* DTLS handshake */
		{{0x00, 0x01}, false, false},      /* STUN */
		{{0xc0, 0xc8}, false, false},      /* version 3 */
		{{0x80}, true, false},
		{{}, false, false},
	};
	for (const auto &c : cases) {
		struct mbuf *mb = mbuf_alloc(8);
		if (!c.bytes.empty())
			(void)mbuf_write_mem(mb, c.bytes.data(), c.bytes.size());
		// Writing moved the position to the end, and the classifiers look at what is left from the
		// position.
		mb->pos = 0;
		EXPECT_EQ(c.rtp_rtcp, menc_pkt_is_rtp_rtcp(mb)) << c.bytes.size();
		EXPECT_EQ(c.rtcp, menc_pkt_is_rtcp(mb)) << c.bytes.size();
		mem_deref(mb);
	}
}

} // namespace
