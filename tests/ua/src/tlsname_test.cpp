// A server certificate's names against the SIP host of a request: the
// subjectAltName entries first, the common name only without a DNS entry,
// no wildcards; and the host a request is routed to.
#include <gtest/gtest.h>

#include "tlsname.h"

#include <arpa/inet.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/* One subjectAltName entry: GEN_DNS, GEN_URI or GEN_IPADD with its bytes
 * (an address in text for GEN_IPADD). */
struct AltName {
	int type;
	// A std::string rather than a C string, so that an entry can hold a NUL byte and still keep
	// its full length.
	std::string value;
};

using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

GENERAL_NAME *general_name(const AltName &a)
{
	GENERAL_NAME *gn = GENERAL_NAME_new();
	// X.509 encodes an iPAddress entry as an OCTET STRING, and dNSName and URI entries as
	// IA5String, so the string type has to follow the entry type.
	ASN1_STRING *s = a.type == GEN_IPADD ? ASN1_OCTET_STRING_new()
					     : ASN1_IA5STRING_new();
	std::string bytes = a.value;
	if (a.type == GEN_IPADD) {
		unsigned char b[16];
		// IPv4 is tried first; the IPv6 parse below runs only when that fails, so b holds the
		// result of the parse that succeeded and v4 gives its length.
		const bool v4 = inet_pton(AF_INET, a.value.c_str(), b) == 1;
		EXPECT_TRUE(v4 || inet_pton(AF_INET6, a.value.c_str(), b) == 1);
		bytes.assign((const char *)b, v4 ? 4 : 16);
	}
	// The explicit size keeps bytes after a NUL; a length of -1 would make OpenSSL stop at the
	// first one.
	ASN1_STRING_set(s, bytes.data(), (int)bytes.size());
	// A set0 call hands s over to gn, so s must not be freed here.
	GENERAL_NAME_set0_value(gn, a.type, s);
	return gn;
}

/* A certificate (unsigned: only its names are read) with a common name
 * (none when empty) and these subjectAltName entries (no extension when
 * there are none). */
CertPtr cert(const std::string &cn, const std::vector<AltName> &alt)
{
	CertPtr c(X509_new(), X509_free);
	if (!cn.empty())
		X509_NAME_add_entry_by_txt(X509_get_subject_name(c.get()), "CN",
					   MBSTRING_ASC,
					   (const unsigned char *)cn.data(),
					   (int)cn.size(), -1, 0);
	if (!alt.empty()) {
		GENERAL_NAMES *names = sk_GENERAL_NAME_new_null();
		for (const AltName &a : alt)
			sk_GENERAL_NAME_push(names, general_name(a));
		// The add1 call encodes the list into the certificate and leaves the list with the caller.
		// The free below therefore releases the stack together with the entries pushed onto it.
		X509_add1_ext_i2d(c.get(), NID_subject_alt_name, names, 0, 0);
		GENERAL_NAMES_free(names);
	}
	return c;
}

bool matches(const CertPtr &c, const char *host)
{
	// A pl is a pointer with a length and owns nothing; it borrows host, which has to outlive the
	// call.
	const struct pl h = {host, strlen(host)};
	return tlsname_match(c.get(), &h);
}

// Each row builds its own certificate from cn and alt and asks whether host matches it. The rows
// come in pairs or groups that differ in one detail, such as a common name beside an IP entry
// (still used) and beside a DNS entry (ignored).
TEST(TlsNameTest, HostAgainstTheCertificatesNames)
{
	// 15 characters of the host, the NUL and 9 more make 25. Without the length the constructor
	// would stop at the NUL and the entry would equal the host, so the row would no longer test
	// anything.
	const std::string nul_name("sip.example.com\0.evil.net", 25);
	const struct {
		const char *what;
		std::string cn;
		std::vector<AltName> alt;
		const char *host;
		bool match;
	} cases[] = {
		{"DNS entry", "", {{GEN_DNS, "sip.example.com"}},
		 "sip.example.com", true},
		{"DNS entry among others", "",
		 {{GEN_DNS, "a.example.com"}, {GEN_DNS, "sip.example.com"}},
		 "sip.example.com", true},
		{"another name", "", {{GEN_DNS, "other.example.net"}},
		 "sip.example.com", false},
		{"case ignored", "", {{GEN_DNS, "SIP.example.COM"}},
		 "sip.Example.com", true},
		{"host with a trailing dot", "", {{GEN_DNS, "sip.example.com"}},
		 "sip.example.com.", true},
		{"entry with a trailing dot", "", {{GEN_DNS, "sip.example.com."}},
		 "sip.example.com", true},
		{"wildcard refused", "", {{GEN_DNS, "*.example.com"}},
		 "sip.example.com", false},
		{"wildcard as the host", "", {{GEN_DNS, "*.example.com"}},
		 "*.example.com", false},
		{"partial wildcard refused", "", {{GEN_DNS, "s*.example.com"}},
		 "sip.example.com", false},
		{"a longer name", "", {{GEN_DNS, "sip.example.com.evil.net"}},
		 "sip.example.com", false},
		{"a NUL inside the entry", "", {{GEN_DNS, nul_name}},
		 "sip.example.com", false},
		{"SIP URI entry", "", {{GEN_URI, "sip:example.com"}},
		 "example.com", true},
		{"SIP URI entry, scheme in capitals", "",
		 {{GEN_URI, "SIP:example.com"}}, "example.com", true},
		{"URI entry of another scheme", "",
		 {{GEN_URI, "https://example.com"}}, "example.com", false},
		{"URI entry with a user", "",
		 {{GEN_URI, "sip:alice@example.com"}}, "example.com", false},
		{"common name without a SAN", "sip.example.com", {},
		 "sip.example.com", true},
		{"common name with only an IP entry", "sip.example.com",
		 {{GEN_IPADD, "192.0.2.7"}}, "sip.example.com", true},
		{"common name ignored beside a DNS entry", "sip.example.com",
		 {{GEN_DNS, "other.example.net"}}, "sip.example.com", false},
		{"wildcard common name", "*.example.com", {},
		 "sip.example.com", false},
		{"IP entry", "", {{GEN_IPADD, "127.0.0.1"}}, "127.0.0.1", true},
		{"another IP", "", {{GEN_IPADD, "127.0.0.1"}}, "127.0.0.2",
		 false},
		{"IP host against a DNS entry", "", {{GEN_DNS, "127.0.0.1"}},
		 "127.0.0.1", false},
		{"IP host against the common name", "127.0.0.1", {},
		 "127.0.0.1", false},
		{"IPv6 entry, bracketed host", "", {{GEN_IPADD, "::1"}},
		 "[::1]", true},
		{"IPv6 entry, bare host", "", {{GEN_IPADD, "2001:db8::1"}},
		 "2001:db8::1", true},
		{"IPv4 entry for an IPv6 host", "", {{GEN_IPADD, "127.0.0.1"}},
		 "::ffff:127.0.0.1", false},
		{"empty host", "sip.example.com", {}, "", false},
		{"no names at all", "", {}, "sip.example.com", false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.match, matches(cert(c.cn, c.alt), c.host)) << c.what;

	// With no certificate at all the answer must be a plain mismatch.
	const struct pl host = PL("sip.example.com");
	EXPECT_FALSE(tlsname_match(nullptr, &host));
}

// Entries are expected in the order they were added, joined by ", ", with the common name last and
// only when there is no DNS entry. In the control character row, CR and LF each become one "?", so
// a name can't start a new line in the output.
TEST(TlsNameTest, PrintsTheNamesItReads)
{
	const struct {
		const char *what;
		std::string cn;
		std::vector<AltName> alt;
		const char *text;
	} cases[] = {
		{"every kind of entry, the CN left out", "cn.example.com",
		 {{GEN_DNS, "a.example.com"}, {GEN_IPADD, "192.0.2.1"},
		  {GEN_URI, "sip:b.example.com"}, {GEN_IPADD, "2001:db8::1"}},
		 "DNS:a.example.com, IP:192.0.2.1, URI:sip:b.example.com, "
		 "IP:2001:db8::1"},
		{"the CN without a DNS entry", "cn.example.com",
		 {{GEN_IPADD, "192.0.2.1"}}, "IP:192.0.2.1, CN:cn.example.com"},
		{"the CN alone", "cn.example.com", {}, "CN:cn.example.com"},
		{"control characters masked", "",
		 {{GEN_DNS, "a.example.com\r\nforged line"}},
		 "DNS:a.example.com??forged line"},
		{"nothing", "", {}, "none"},
	};
	for (const auto &c : cases) {
		char text[256] = "";
		const CertPtr crt = cert(c.cn, c.alt);
		// %H takes two arguments, a print handler and the value passed to it, so tlsname_print and
		// the certificate must stay next to each other in this order.
		re_snprintf(text, sizeof(text), "%H", tlsname_print, crt.get());
		EXPECT_STREQ(c.text, text) << c.what;
	}
}

/* tlsname_request_host of a decoded message: its error, and the host in
 * *host. */
int request_host(const std::string &text, std::string *host)
{
	struct mbuf *mb = mbuf_alloc(text.size());
	struct sip_msg *msg = nullptr;
	int err = mbuf_write_str(mb, text.c_str());
	// Writing moved the position to the end of the text; the decoder reads from the position, so
	// it has to go back to the start.
	mb->pos = 0;
	if (!err)
		err = sip_msg_decode(&msg, mb);
	struct pl h = PL_INIT;
	if (!err)
		err = tlsname_request_host(msg, &h);
	// h only points at text it doesn't own, so the host is copied out before the message and its
	// buffer are released. After an error h may still be empty with a null pointer, which assign
	// must not be given, hence the "".
	host->assign(h.p ? h.p : "", h.l);
	// msg is still null when the decoding failed; mem_deref accepts that.
	mem_deref(msg);
	mem_deref(mb);
	return err;
}

TEST(TlsNameTest, RequestHostIsWhereTheRequestIsRouted)
{
	const char *request = "REGISTER sip:registrar.example.com;"
			      "transport=tls SIP/2.0\r\n";
	// Each row varies only the start line and the Route lines. The expected host is bare:
	// "[2001:db8::5]:5061" must come back as "2001:db8::5", without brackets or port.
	const struct {
		const char *what;
		const char *start;
		const char *route;  /* the Route lines, "" for none */
		int err;
		const char *host;
	} cases[] = {
		{"no route: the Request-URI", request, "", 0,
		 "registrar.example.com"},
		{"loose route: the proxy", request,
		 "Route: <sip:proxy.example.com;lr>\r\n", 0,
		 "proxy.example.com"},
		{"two routes on one line: the first", request,
		 "Route: <sip:a.example.com;lr>, <sip:b.example.com;lr>\r\n",
		 0, "a.example.com"},
		{"two route lines: the first", request,
		 "Route: <sip:a.example.com;lr>\r\n"
		 "Route: <sip:b.example.com;lr>\r\n", 0, "a.example.com"},
		{"strict route: the Request-URI, which names it", request,
		 "Route: <sip:next.example.com>\r\n", 0,
		 "registrar.example.com"},
		{"IPv6 proxy", request,
		 "Route: <sip:[2001:db8::5]:5061;lr>\r\n", 0, "2001:db8::5"},
		{"a response", "SIP/2.0 200 OK\r\n", "", EINVAL, ""},
	};
	for (const auto &c : cases) {
		// The start line and each Route line bring their own CRLF, so an empty route adds no blank
		// line, which would end the headers early.
		const std::string text =
			std::string(c.start) +
			"Via: SIP/2.0/TLS 192.0.2.1:5061;branch=z9hG4bK1\r\n" +
			c.route +
			"To: <sip:alice@example.com>\r\n"
			"From: <sip:alice@example.com>;tag=1\r\n"
			"Call-ID: c1\r\nCSeq: 1 REGISTER\r\n"
			"Content-Length: 0\r\n\r\n";
		std::string host;
		EXPECT_EQ(c.err, request_host(text, &host)) << c.what;
		// Checked for the failing row too: a response must leave the host empty as well as return
		// EINVAL.
		EXPECT_EQ(c.host, host) << c.what;
	}
}

} // namespace
