// The address that the line is to call, read to its grammar: a peer's
// name-addr or addr-spec with header parameters (a REFER's Refer-To) and
// the URI that the user dials. Everything after the address but header
// parameters, and any host, port, parameter or header that is not to the
// grammar, is refused; the parts of one that is point into it.
#include <gtest/gtest.h>

#include "sipuri.h"

#include <string>

namespace {

// Runs tables of addresses through sipuri_addr_decode() and sipuri_sip_ok() and compares the
// result codes and the parts read. The helpers wrap a std::string as pointer and length without a
// copy. One table pairs accepted addresses with their expected parts, the next lists refused ones,
// and the last checks each URI in both user modes. text() turns a part back into a string; a null
// pointer gives "", so the tables can't tell an absent part from an empty one.
std::string text(const struct pl &pl)
{
	return pl.p ? std::string(pl.p, pl.l) : std::string();
}

// The parts left in addr point into value, so a caller that reads them must keep that string
// alive. A temporary will do where just the result code is checked.
int decode(const std::string &value, struct sipuri_addr *addr,
	   enum sipuri_user user = SIPURI_USER_STRICT)
{
	struct pl pl = {value.data(), value.size()};
	return sipuri_addr_decode(addr, &pl, user);
}

bool sip_ok(const std::string &uri, enum sipuri_user user)
{
	struct pl pl = {uri.data(), uri.size()};
	return sipuri_sip_ok(&pl, user);
}

TEST(SipUriTest, AnAddressIsReadToItsPartsAndItsParametersLeftOut)
{
	const struct {
		std::string value;
		// A quoted name is expected without its outer quotes but with its backslashes still in
		// place: nothing is unescaped.
		const char *dname;
		// Brackets decide who owns a parameter. Inside them ";user=phone" belongs to the URI and
		// stays; without them ";phone-context=example.com" is a header parameter, which leaves
		// "tel:5551234".
		const char *bare;
		// The text after "?" with its escapes kept: "%3B" is not turned into ";".
		const char *headers;
		bool tel;
	} taken[] = {
		{"<sip:carol@127.0.0.1:5070>", "", "sip:carol@127.0.0.1:5070",
		 "", false},
		{"<sip:carol@host.example>;x=1", "", "sip:carol@host.example",
		 "", false},
		{"sip:carol@host.example ; x = \"q r\" ;y", "",
		 "sip:carol@host.example", "", false},
		{"Carol  Smith <sips:c%41rol@[::1]:5061;transport=tls>",
		 "Carol  Smith", "sips:c%41rol@[::1]:5061;transport=tls", "",
		 false},
		{"\"Carol \\\"C\\\"\"<sip:carol@h?Replaces=a%3Bb&X=>", "Carol "
		 "\\\"C\\\"", "sip:carol@h", "Replaces=a%3Bb&X=", false},
		{"<sip:h.example.>;p=[::1]", "", "sip:h.example.", "", false},
		{"<sip:+1-555;ext=1@h;user=phone>", "", "sip:+1-555;ext=1@h;"
		 "user=phone", "", false},
		{"<sip:alice:pw,1@h>", "", "sip:alice:pw,1@h", "", false},
		{"<tel:+1-(555)-123*4#>", "", "tel:+1-(555)-123*4#", "", true},
		{"tel:5551234;phone-context=example.com", "", "tel:5551234", "",
		 true},
	};
	for (const auto &c : taken) {
		SCOPED_TRACE(c.value);
		struct sipuri_addr a;
		// ASSERT ends the test here on failure, so the parts of an address that was not decoded
		// are never read.
		ASSERT_EQ(0, decode(c.value, &a));
		EXPECT_EQ(c.dname, text(a.dname));
		EXPECT_EQ(c.bare, text(a.bare));
		EXPECT_EQ(c.headers, text(a.headers));
		EXPECT_EQ(c.tel, a.tel);
	}
}

TEST(SipUriTest, AnythingElseIsRefused)
{
	// Accepted on its own in the test above, so in the rows that append to it the refusal must
	// come from what follows.
	const std::string c = "<sip:carol@127.0.0.1:5070>";
	const struct {
		const char *name;
		std::string value;
	} refused[] = {
		{"a second start line", c + ";x=1 SIP/2.0 X"},
		{"a blank and text", c + " x"},
		{"a second address", c + ", <sip:evil.example>"},
		{"a second address without brackets",
		 "sip:carol@h, sip:evil.example"},
		{"a double quote", c + ";x=\"a"},
		{"a double quote in the URI", "<sip:carol@h;x=\"a\">"},
		{"an ESC", c + ";x=1\x1b[0m"},
		{"a VT", c + ";x=1\x0b"},
		{"a DEL", c + ";x=1\x7f"},
		{"an HTAB and text", c + ";x=1\tSIP/2.0"},
		{"non-ASCII", c + ";x=\xc3\xa9"},
		{"non-ASCII after the port", "<sip:carol@h:5070\xc3\xa9>"},
		{"a comma after the port", "<sip:carol@h:5070,x>"},
		{"a letter in the port", "<sip:carol@h:50x>"},
		{"a port too large", "<sip:carol@h:65536>"},
		{"no port", "<sip:carol@h:>"},
		{"a blank in the URI", "<sip:carol@h ;x=1>"},
		{"an ESC in the host", "<sip:carol@h\x1b>"},
		{"an underscore in the host", "<sip:carol@my_host>"},
		{"a label ending in a hyphen", "<sip:carol@a-.example>"},
		{"a top label of digits", "<sip:carol@a.1>"},
		{"five parts of an address", "<sip:carol@1.2.3.4.5>"},
		{"a part too large", "<sip:carol@1.2.3.256>"},
		{"not an IPv6 address", "<sip:carol@[::g]>"},
		{"a second @", "<sip:carol@h@evil.example>"},
		{"a blank in the user", "<sip:ca rol@h>"},
		{"an escaped CR in the user", "<sip:carol%0D@h>"},
		{"an escaped NUL in a parameter", "<sip:carol@h;x=%00>"},
		{"a broken escape", "<sip:carol@h;x=%4>"},
		{"a header without a value", "<sip:carol@h?X>"},
		{"a semicolon in a header", "<sip:carol@h?X=a;b>"},
		{"an empty parameter", "<sip:carol@h;>"},
		{"an unclosed bracket", "<sip:carol@h"},
		{"text before the bracket", "sip:x <sip:carol@h>"},
		{"a quoted name without a bracket", "\"C\" sip:carol@h"},
		{"headers without brackets", "sip:carol@h?X=1"},
		{"nothing", ""},
		{"no host", "<sip:>"},
		{"a tel number with a host", "<tel:555@127.0.0.1>"},
		{"a tel number without digits", "<tel:+-.>"},
		{"a parameter without a name", c + ";=1"},
		{"a second semicolon", c + ";;x"},
	};
	for (const auto &r : refused) {
		SCOPED_TRACE(r.name);
		struct sipuri_addr a;
		EXPECT_EQ(EBADMSG, decode(r.value, &a));
	}

	// A well-formed URI of another scheme gets an error of its own, but the grammar still counts:
	// with an ESC in it, the mailto URI gives EBADMSG instead.
	struct sipuri_addr a;
	EXPECT_EQ(EPROTONOSUPPORT, decode("<mailto:bob@example.com>", &a));
	EXPECT_EQ(EPROTONOSUPPORT, decode("<http://example.com/call>", &a));
	EXPECT_EQ(EBADMSG, decode("<mailto:bob\x1b@example.com>", &a));
}

/* The user's own dial: its user part as the user wrote it (a feature
 * code's "#"), the rest to the grammar. */
TEST(SipUriTest, ADialledUriKeepsItsUserAndChecksTheRest)
{
	// Both modes judge the same URI, so a row where they differ shows what the dialled mode
	// relaxes: "*31#" passes there alone, while a double quote in the user fails in both.
	// "tel:555" fails in both too, although the decoder above accepts tel addresses.
	const struct {
		const char *uri;
		bool dialled;
		bool strict;
	} cases[] = {
		{"sip:*31#@127.0.0.1", true, false},
		{"sip:carol@127.0.0.1:5070;transport=tcp", true, true},
		{"sip:carol@127.0.0.1:P,x", false, false},
		{"sip:carol@127.0.0.1:5070\xc3\xa9", false, false},
		{"sip:carol@127.0.0.1;x=\xc3\xa9", false, false},
		{"sip:carol@127.0.0.1 SIP/2.0", false, false},
		{"sip:ca\"rol@127.0.0.1", false, false},
		{"sip:127.0.0.1", true, true},
		{"tel:555", false, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.uri);
		EXPECT_EQ(c.dialled, sip_ok(c.uri, SIPURI_USER_DIALLED));
		EXPECT_EQ(c.strict, sip_ok(c.uri, SIPURI_USER_STRICT));
	}
}

} // namespace
