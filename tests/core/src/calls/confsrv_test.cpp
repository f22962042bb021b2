// The server conference's factory address, from the setting and the
// line's host.
#include "calls/confsrv.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds conference factory addresses from a setting and a host, each case run with a 256-byte
// buffer. A bare name becomes "sip:name@host", while a setting that already has a sip: or sips:
// scheme comes back unchanged and its host is not used.
struct FactoryCase {
	const char *factory;
	const char *host;
	const char *uri;       /* nullptr: refused */
};

TEST(ConfSrvFactory, Uri)
{
	/* 255 characters fit, 256 don't. */
	const std::string longest = "sip:" + std::string(251, 'a');
	// 4 + 251 characters plus the terminating NUL fill buf exactly; one more must be refused.
	const std::string too_long = longest + "b";
	const FactoryCase cases[] = {
		{"svconf-adhoc", "sv.example", "sip:svconf-adhoc@sv.example"},
		{"svconf-adhoc", "10.0.0.1", "sip:svconf-adhoc@10.0.0.1"},
		{"sip:conf@other.example", "sv.example", "sip:conf@other.example"},
		{"sips:conf@other.example", "sv.example",
		 "sips:conf@other.example"},
		{longest.c_str(), "h", longest.c_str()},
		{too_long.c_str(), "h", nullptr},
	};
	for (const auto &c : cases) {
		char buf[256];
		struct pl host = {c.host, strlen(c.host)};
		const int err = confsrv_factory_uri(buf, sizeof(buf), c.factory,
						    &host);
		if (c.uri) {
			ASSERT_EQ(0, err) << c.factory;
			EXPECT_STREQ(c.uri, buf);
		}
		else {
			EXPECT_NE(0, err) << c.factory;
		}
	}
}

} // namespace
