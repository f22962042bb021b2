// The digest client: RFC 2617 and RFC 7616 digests, secrets given as a
// password or as a precomputed hash, the choice among challenges, and
// the Authorization lines it prints.
#include <gtest/gtest.h>

#include "log_capture.h"
#include "sipauth.h"
#include "sipp.h"

#include <openssl/evp.h>

#include <string>

/* libre's own, which its request sending calls (its headers do not
 * declare it). */
extern "C" int sip_auth_encode(struct mbuf *mb, struct sip_auth *auth,
			       const char *met, const char *uri);

namespace {

// Checks the digest client at two levels. Bare parameters go through response(), and the result is
// compared with published digests or with hashes rebuilt step by step by hex_digest(). The fixture
// works on whole SIP replies: make() creates the client, challenge() decodes a reply and hands it
// over, and encode() returns the header lines the client prints. They share auth and msg and
// depend on that order, and the client keeps its nonce count and the realms it has answered
// between calls.
std::string response(const struct digest_params &p)
{
	// Two hex digits for each byte of the largest digest OpenSSL makes, and the closing NUL.
	char hex[2 * EVP_MAX_MD_SIZE + 1] = "";
	const int err = sipauth_response(hex, sizeof(hex), &p);
	// A failure becomes text such as "error 95", so one table column can expect either a digest or
	// an error.
	return err ? "error " + std::to_string(err) : hex;
}

/* The examples of RFC 7616 (section 3.9.1) and RFC 2617 (3.5). */
TEST(SipAuthDigestTest, PublishedExamples)
{
	const char *rfc7616_nonce = "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v";
	const char *rfc7616_cnonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";
	// A precomputed secret is the hash of "user:realm:password" behind "ha1:" and the algorithm's
	// name, so it fits one user, realm and algorithm only.
	const std::string md5_ha1 = "ha1:md5:" + hex_digest(
		EVP_md5(), "Mufasa:http-auth@example.org:Circle of Life");
	const std::string sha_ha1 = "ha1:SHA-256:" + hex_digest(
		EVP_sha256(), "Mufasa:http-auth@example.org:Circle of Life");
	// A password and the hash made from it must give the same digest. The last three rows hold
	// hashes that cannot serve: one made for another algorithm than the challenge's, one with 4
	// digits where MD5 has 32, and one naming an algorithm the client does not take.
	const struct {
		const char *what;
		enum digest_alg alg;
		std::string secret;
		const char *realm, *nonce, *cnonce;
		const char *expect;
	} cases[] = {
		{"RFC 7616 MD5", DIGEST_MD5, "Circle of Life",
		 "http-auth@example.org", rfc7616_nonce, rfc7616_cnonce,
		 "8ca523f5e9506fed4657c9700eebdbec"},
		{"RFC 7616 SHA-256", DIGEST_SHA256, "Circle of Life",
		 "http-auth@example.org", rfc7616_nonce, rfc7616_cnonce,
		 "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
		{"RFC 7616 MD5 from ha1", DIGEST_MD5, md5_ha1,
		 "http-auth@example.org", rfc7616_nonce, rfc7616_cnonce,
		 "8ca523f5e9506fed4657c9700eebdbec"},
		{"RFC 7616 SHA-256 from ha1", DIGEST_SHA256, sha_ha1,
		 "http-auth@example.org", rfc7616_nonce, rfc7616_cnonce,
		 "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
		{"RFC 2617", DIGEST_MD5, "Circle Of Life", "testrealm@host.com",
		 "dcd98b7102dd2f0e8b11d0f600bfb0c093", "0a4f113b",
		 "6629fae49393a05397450978507c4ef1"},
		{"MD5 hash for SHA-256", DIGEST_SHA256, md5_ha1,
		 "http-auth@example.org", rfc7616_nonce, rfc7616_cnonce,
		 "error 95"},
		{"hash of the wrong length", DIGEST_MD5, "ha1:md5:abcd",
		 "http-auth@example.org", rfc7616_nonce, rfc7616_cnonce,
		 "error 95"},
		{"hash of another algorithm", DIGEST_MD5, "ha1:sha-1:" +
		 std::string(40, 'a'), "http-auth@example.org", rfc7616_nonce,
		 rfc7616_cnonce, "error 95"},
	};
	for (const auto &c : cases) {
		// The final two values turn qop=auth on and set the nonce count to 1.
		const struct digest_params p = {
			c.alg, false, "Mufasa", c.realm, c.secret.c_str(),
			c.nonce, c.cnonce, "GET", "/dir/index.html", true, 1,
		};
		EXPECT_EQ(c.expect, response(p)) << c.what;
	}
	// The table spells the error as the text "error 95", so a platform with another value should
	// stop the build instead of failing rows.
	static_assert(ENOTSUP == 95, "Linux value of ENOTSUP");
}

TEST(SipAuthDigestTest, WithoutQopAndSession)
{
	const struct digest_params plain = {
		DIGEST_MD5, false, "u", "r", "p", "n", "c", "REGISTER",
		"sip:x", false, 1,
	};
	const std::string ha1 = hex_digest(EVP_md5(), "u:r:p");
	const std::string ha2 = hex_digest(EVP_md5(), "REGISTER:sip:x");
	// Without qop the digest covers ha1, the nonce and ha2; the client nonce "c" and the count
	// stay out of it.
	EXPECT_EQ(hex_digest(EVP_md5(), ha1 + ":n:" + ha2), response(plain));

	struct digest_params sess = plain;
	sess.sess = true;
	sess.qop_auth = true;
	// The session variant hashes ha1 once more with the nonce "n" and the client nonce "c", and
	// the result takes the place of ha1.
	const std::string sess_ha1 = hex_digest(EVP_md5(), ha1 + ":n:c");
	// With qop the count enters the hash as eight hex digits, so 1 is written 00000001.
	EXPECT_EQ(hex_digest(EVP_md5(), sess_ha1 + ":n:00000001:c:auth:" + ha2),
		  response(sess));
}

/* Challenges as the SIP stack hands them over, and the client's
 * answers. */
class SipAuthClientTest : public ::testing::Test {
protected:
	void TearDown() override
	{
		mem_deref(auth);
		mem_deref(msg);
	}

	static int credentials(char **user, char **pass, const char *realm,
			       void *arg)
	{
		const char *secret = static_cast<const char *>(arg);
		// A null secret gives a user name but leaves the password unset, which is how a test plays
		// a line without credentials.
		if (!secret)
			return str_dup(user, "alice");
		int err = str_dup(user, "alice");
		return err ? err : str_dup(pass, secret);
	}

	using authenticate_fn = int(struct sip_auth *, const struct sip_msg *);
	using encode_fn = int(struct mbuf *, struct sip_auth *, const char *,
			      const char *);

	int challenge(const std::string &headers,
		      authenticate_fn *authenticate = sipauth_authenticate)
	{
		// Frees the reply of an earlier challenge, since decoding below overwrites the pointer and
		// a test may challenge several times.
		msg = (struct sip_msg *)mem_deref(msg);
		// The extra headers are put in as they are, so each must end with its own line break. The
		// status is 401 even for Proxy-Authenticate tests: the kind of answer follows from the
		// header.
		const std::string text =
			"SIP/2.0 401 Unauthorized\r\n"
			"Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK1\r\n"
			"From: <sip:alice@example.com>;tag=1\r\n"
			"To: <sip:alice@example.com>;tag=2\r\n"
			"Call-ID: c1\r\nCSeq: 1 REGISTER\r\n" + headers +
			"Content-Length: 0\r\n\r\n";
		struct mbuf *mb = mbuf_alloc(text.size());
		mbuf_write_str(mb, text.c_str());
		mb->pos = 0;
		EXPECT_EQ(0, sip_msg_decode(&msg, mb));
		// The decoded message holds its own reference to the buffer, so this one can go.
		mem_deref(mb);
		return authenticate(auth, msg);
	}

	std::string encode(encode_fn *encoder = sipauth_encode)
	{
		struct mbuf *mb = mbuf_alloc(512);
		EXPECT_EQ(0, encoder(mb, auth, "REGISTER", "sip:example.com"));
		// Read from the start of the buffer, because writing has moved the position to the end.
		std::string s((const char *)mb->buf, mb->end);
		mem_deref(mb);
		return s;
	}

	void make(const char *secret)
	{
		// Only the pointer is passed on, and credentials() reads it during a challenge, so the
		// string has to last as long as challenges are made.
		ASSERT_EQ(0, sipauth_alloc(&auth, credentials, (void *)secret,
					   false));
	}

	struct sip_auth *auth = nullptr;
	struct sip_msg *msg = nullptr;
};

// The order matters: a client that can answer both must choose SHA-256 because it comes first.
const char sha_then_md5[] =
	"WWW-Authenticate: Digest realm=\"r\", nonce=\"n1\", "
	"algorithm=SHA-256, qop=\"auth\"\r\n"
	"WWW-Authenticate: Digest realm=\"r\", nonce=\"n1\", "
	"algorithm=MD5, qop=\"auth\"\r\n";

TEST_F(SipAuthClientTest, FirstAnswerableChallengeIsTaken)
{
	const std::string md5_ha1 = "ha1:md5:" + hex_digest(EVP_md5(),
							    "alice:r:secret");
	const struct {
		const char *secret;
		const char *algorithm;
	} cases[] = {
		{"secret", "algorithm=SHA-256"},
		{md5_ha1.c_str(), "algorithm=MD5"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.secret);
		mem_deref(auth);
		make(c.secret);
		ASSERT_EQ(0, challenge(sha_then_md5));
		const std::string hdr = encode();
		// rfind() with position 0 returns 0 only when the text begins with this prefix.
		EXPECT_EQ(0u, hdr.rfind("Authorization: Digest username=\"alice\", "
					"realm=\"r\", nonce=\"n1\", "
					"uri=\"sip:example.com\", response=\"",
					0)) << hdr;
		EXPECT_NE(std::string::npos, hdr.find(c.algorithm)) << hdr;
		EXPECT_NE(std::string::npos, hdr.find(", qop=auth, nc=00000001, "
						      "cnonce=\"")) << hdr;
		// Encoding again for the same nonce must raise the count, so this second call prints 2.
		EXPECT_NE(std::string::npos, encode().find("nc=00000002"));
	}
}

TEST_F(SipAuthClientTest, SecretThatCannotAnswerIsTold)
{
	LogCapture log;
	// The right length for MD5, so the refusal comes from the algorithm and not from a malformed
	// hash.
	const std::string md5_ha1 = "ha1:md5:" + std::string(32, 'a');
	make(md5_ha1.c_str());
	EXPECT_EQ(ENOTSUP, challenge("WWW-Authenticate: Digest realm=\"r\", "
				     "nonce=\"n\", algorithm=SHA-256\r\n"));
	EXPECT_TRUE(log.has_prefix("auth: realm \"r\": the line's ha1 is a "
				   "MD5 hash, no challenge asks for MD5"));

	mem_deref(auth);
	make("secret");
	EXPECT_EQ(ENOTSUP, challenge("WWW-Authenticate: Digest realm=\"r\", "
				     "nonce=\"n\", algorithm=SHA-512-256\r\n"));
}

TEST_F(SipAuthClientTest, RepeatedChallengeMeansRefusedCredentials)
{
	make("secret");
	ASSERT_EQ(0, challenge("Proxy-Authenticate: Digest realm=\"r\", "
			       "nonce=\"n1\"\r\n"));
	EXPECT_EQ(0u, encode().rfind("Proxy-Authorization: Digest ", 0));
	// A new nonce for a realm already answered, without stale=true, means the server turned the
	// credentials down.
	EXPECT_EQ(EAUTH, challenge("Proxy-Authenticate: Digest realm=\"r\", "
				   "nonce=\"n2\"\r\n"));
	// With stale=true only the nonce had expired, so the same credentials are used again, even
	// after the refusal above.
	EXPECT_EQ(0, challenge("Proxy-Authenticate: Digest realm=\"r\", "
			       "nonce=\"n3\", stale=true\r\n"));
	EXPECT_NE(std::string::npos, encode().find("nonce=\"n3\""));

	// Resetting forgets the answered realm: nothing is printed, and the next challenge counts as a
	// first one, not as a repeat.
	sipauth_reset(auth);
	EXPECT_EQ("", encode());
	EXPECT_EQ(0, challenge("Proxy-Authenticate: Digest realm=\"r\", "
			       "nonce=\"n4\"\r\n"));
}

TEST_F(SipAuthClientTest, NoCredentialsNoAnswer)
{
	make(nullptr);
	EXPECT_EQ(EAUTH, challenge("WWW-Authenticate: Digest realm=\"r\", "
				   "nonce=\"n\"\r\n"));
	// Having nothing to print is not an error: encode() also checks that the encoder returned 0.
	EXPECT_EQ("", encode());
}

/* libre's sessions, subscriptions and request sending call libre's names
 * for the client: the link takes them to this one, which answers a
 * SHA-256 challenge, as libre's own client cannot. */
TEST_F(SipAuthClientTest, LibresOwnCallsReachThisClient)
{
	ASSERT_EQ(0, sip_auth_alloc(&auth, credentials, (void *)"secret",
				    false));
	ASSERT_EQ(0, challenge("WWW-Authenticate: Digest realm=\"r\", "
			       "nonce=\"n1\", algorithm=SHA-256\r\n",
			       sip_auth_authenticate));
	const std::string hdr = encode(sip_auth_encode);
	EXPECT_EQ(0u, hdr.rfind("Authorization: Digest username=\"alice\", ", 0))
		<< hdr;
	// The challenge has no qop, so no count or client nonce follows and the algorithm ends the
	// line.
	EXPECT_NE(std::string::npos, hdr.find(", algorithm=SHA-256\r\n")) << hdr;

	sip_auth_reset(auth);
	EXPECT_EQ("", encode(sip_auth_encode));
}

} // namespace
