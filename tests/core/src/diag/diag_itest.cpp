// The network diagnostics of a running core against real peers on
// 127.0.0.1: the system resolver, an HTTPS server, sipp as the line's
// proxy, coturn and a STUN server of the older kind.
#include "core_harness.h"
#include "net_peers.h"
#include "sipp.h"
#include "test_dirs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

using ms = std::chrono::milliseconds;

// Drives the network diagnostics of a live core through its JSON commands. An accepted command
// hands back a tag at once and its outcome comes later as a "diag.result" event with the same tag,
// so the tests feed run() into result(); refusals carry an error word instead and go through
// refusal(). SetUp starts a core for each test, and a test that needs other start options, or a
// restart, stops the core and calls start() again on the same data directory.
class DiagIntegration : public ::testing::Test {
protected:
	void SetUp() override { start(); }

	/* extra: more start options ("\"k\":v,"). */
	void start(const std::string &extra = "")
	{
		// extra lands in front of the fixed options, so it has to end in a comma, as in
		// "\"ca_file\":\"x\",". Port 0 lets the system choose the SIP port.
		ASSERT_EQ(0, core.start(
			"{" + extra + "\"net_interface\":\"127.0.0.1\","
			"\"sip_listen\":\"127.0.0.1:0\",\"transports\":\"udp\","
			"\"audio\":{\"driver\":\"aufile\"},"
			"\"data_dir\":\"" + dir.path() + "\"}"));
	}

	/* Runs a test command; its tag ("" when refused). */
	std::string run(const std::string &cmd, const std::string &args)
	{
		Json r = core.command(cmd, args);
		if (!r.boolean("ok"))
			return "";
		return r.obj("data").str("tag");
	}

	// Both the event name and the tag must match, so the result of another test still under way is
	// not taken for this one.
	Json result(const std::string &tag, ms timeout = ms(20000))
	{
		return core.wait_for([&tag](const Json &ev) {
			return ev.str("ev") == "diag.result" &&
			       ev.str("tag") == tag;
		}, timeout);
	}

	/* The error word of a refused command. */
	std::string refusal(const std::string &cmd, const std::string &args)
	{
		// An accepted command gives "", which fails the comparison with the error word a caller
		// expects.
		Json r = core.command(cmd, args);
		return r.boolean("ok") ? "" : r.str("error");
	}

	/* The OPTIONS check of a line "l1" with the given uri and proxy
	 * against a peer answering 404; the request line it sent. */
	std::string options_404(const std::string &uri, const std::string &proxy,
				Sipp &peer)
	{
		// An empty proxy leaves the key out altogether. With "register" false the line is there
		// for the OPTIONS check without registering first.
		Json add = core.command("account.add",
			"\"account\":{\"id\":\"l1\",\"uri\":\"" + uri + "\"," +
			(proxy.empty() ? "" : "\"proxy\":\"" + proxy + "\",") +
			"\"register\":false}");
		// EXPECT, not ASSERT: gtest's ASSERT macros return without a value and do not compile in a
		// method that returns a string.
		EXPECT_TRUE(add.boolean("ok")) << add.text();
		Json ev = result(run("diag.options", "\"account\":\"l1\""));
		// A 404 still counts as ok, because the check asks whether the peer answers, not whether
		// it likes the request.
		EXPECT_TRUE(ev.boolean("ok")) << ev.text();
		EXPECT_EQ(404, ev.num("code"));
		EXPECT_EQ("Nobody Here", ev.str("reason"));
		EXPECT_TRUE(ev.has("rtt_ms"));
		std::vector<SippMsg> got = peer.wait_messages(
			[](const SippMsg &m) { return m.is_request("OPTIONS"); }, 1,
			ms(5000));
		// No request, or more than one, gives "", so the caller's comparison of the request line
		// also checks that one OPTIONS was sent.
		return got.size() == 1 ? got[0].first_line() : "";
	}

	// Declared before the core, so it is destroyed after it and the directory outlasts the core
	// that uses it.
	TempDir dir;
	CoreHarness core;
};

// "t12" gives 12. Anything not of that form, such as the "" of a refused command, gives 0, so two
// refusals in a row cannot pass as consecutive numbers.
uint64_t tag_number(const std::string &tag)
{
	return tag.size() > 1 && tag[0] == 't'
		? std::stoull(tag.substr(1)) : 0;
}

TEST_F(DiagIntegration, TagsKeepCountingAcrossARestart)
{
	const std::string first = run("diag.dns", "\"host\":\"localhost\"");
	// Sent without waiting for the first result: the numbers follow the order of the commands.
	const std::string second = run("diag.dns", "\"host\":\"localhost\"");
	ASSERT_FALSE(first.empty());
	EXPECT_EQ(tag_number(first) + 1, tag_number(second));
	EXPECT_TRUE(result(second).valid());

	core.stop();
	// Same data directory as before the stop, so the count has something to carry on from.
	start();
	const std::string third = run("diag.dns", "\"host\":\"localhost\"");
	EXPECT_EQ(tag_number(second) + 1, tag_number(third));
}

TEST_F(DiagIntegration, DnsResolvesLocalhostAndRefusesBadHosts)
{
	const std::string tag = run("diag.dns", "\"host\":\"localhost\"");
	Json ev = result(tag);
	ASSERT_TRUE(ev.valid());
	EXPECT_EQ("dns", ev.str("test"));
	EXPECT_TRUE(ev.boolean("ok")) << ev.text();
	EXPECT_EQ("localhost", ev.str("host"));
	// localhost may have further addresses, such as an IPv6 one, so the test looks for this one
	// anywhere in the event.
	EXPECT_NE(std::string::npos, ev.text().find("\"127.0.0.1\""));
	EXPECT_TRUE(ev.has("ms"));

	/* 255 characters pass the check (and then are not found). */
	const std::string label(63, 'a');
	// Three labels of 63 with a dot each make 192 characters, and the last 63 bring it to 255.
	// Each label stays within the DNS limit of 63, so only the total length is at its bound.
	const std::string h255 = label + "." + label + "." + label + "." +
				 std::string(63, 'b');
	ASSERT_EQ(255u, h255.size());
	Json nf = result(run("diag.dns", "\"host\":\"" + h255 + "\""));
	ASSERT_TRUE(nf.valid());
	EXPECT_FALSE(nf.boolean("ok"));
	EXPECT_EQ("not_found", nf.str("error"));
	EXPECT_FALSE(nf.has("message"));

	// h255 plus one character is 256, the first length refused.
	for (const std::string &bad : {h255 + "c", std::string("a@b"),
				       std::string("a/b"), std::string("")})
		EXPECT_EQ("invalid", refusal("diag.dns",
					     "\"host\":\"" + bad + "\""))
			<< bad;
	EXPECT_EQ("invalid", refusal("diag.dns", ""));
}

TEST_F(DiagIntegration, HttpsReportsTheServersStatus)
{
	const int port = free_udp_port();
	HttpsStatusPeer server(port, 503);
	ASSERT_TRUE(server.ready());
	// The trusted certificate is a start option, so the core from SetUp has to make way for one
	// that knows the server's.
	core.stop();
	start("\"ca_file\":\"" + server.cert() + "\",");
	const std::string url = "https://127.0.0.1:" + std::to_string(port) +
				"/health";
	Json ev = result(run("diag.https", "\"url\":\"" + url + "\""));
	ASSERT_TRUE(ev.valid());
	EXPECT_EQ("https", ev.str("test"));
	// ok says that the server answered; the 503 itself is reported in "status".
	EXPECT_TRUE(ev.boolean("ok")) << ev.text();
	EXPECT_EQ(503, ev.num("status"));
	EXPECT_TRUE(ev.has("ms"));
	// Cuts the request after its first line end. Without one, find() gives npos, npos + 1 wraps to
	// 0 and the comparison is with "".
	EXPECT_EQ("GET /health HTTP/1.1\r\n",
		  server.request().substr(0, server.request().find('\n') + 1));
	EXPECT_NE(std::string::npos, server.request().find("Accept: */*"));

	// The scheme is matched in lower case only, and a space or "<" in the URL is refused before
	// anything is sent.
	for (const char *bad : {"HTTPS://127.0.0.1/", "ftp://x/", "https://a b",
				"https://x/<", "", "Http://x/"})
		EXPECT_EQ("invalid", refusal("diag.https",
					     std::string("\"url\":\"") + bad +
					     "\"")) << bad;
}

/* The test is verified like every service request: a server the core
 * does not trust is never asked. */
TEST_F(DiagIntegration, HttpsToAnUntrustedServerIsUnreachable)
{
	const int port = free_udp_port();
	HttpsStatusPeer server(port, 200);
	ASSERT_TRUE(server.ready());
	// The core from SetUp was given no ca_file, so nothing vouches for this server's certificate.
	Json ev = result(run("diag.https", "\"url\":\"https://127.0.0.1:" +
			     std::to_string(port) + "/health\""));
	ASSERT_TRUE(ev.valid());
	EXPECT_FALSE(ev.boolean("ok"));
	EXPECT_EQ("unreachable", ev.str("error"));
	/* In the system's words for its error number, as every failure. */
	EXPECT_EQ(std::strerror(EKEYREJECTED), ev.str("message")) << ev.text();
	EXPECT_EQ("", server.request());
}

TEST_F(DiagIntegration, HttpsToAClosedPortIsUnreachable)
{
	const int port = free_udp_port();
	Json ev = result(run("diag.https", "\"url\":\"http://127.0.0.1:" +
			     std::to_string(port) + "/\""));
	ASSERT_TRUE(ev.valid());
	EXPECT_FALSE(ev.boolean("ok"));
	EXPECT_EQ("unreachable", ev.str("error"));
	EXPECT_EQ(std::strerror(ECONNREFUSED), ev.str("message")) << ev.text();
}

TEST_F(DiagIntegration, OptionsAnsweredWith404IsReachable)
{
	// The URI's host and the proxy's address differ on purpose: the request line must name
	// example.test while the packet goes to 127.0.0.1.
	Sipp proxy("options_404.xml", free_udp_port());
	EXPECT_EQ("OPTIONS sip:example.test SIP/2.0",
		  options_404("sip:alice@example.test", "sip:127.0.0.1:" +
			      std::to_string(proxy.port()), proxy));
	EXPECT_EQ("no_account", refusal("diag.options", "\"account\":\"l9\""));
}

TEST_F(DiagIntegration, OptionsGoToTheRegistrarsPort)
{
	/* No proxy: the registrar listens on a port of its own. */
	Sipp registrar("options_404.xml", free_udp_port());
	// The port is part of the URI here, so it must show up in the request line as well as decide
	// where the packet goes.
	const std::string at = "127.0.0.1:" + std::to_string(registrar.port());
	EXPECT_EQ("OPTIONS sip:" + at + " SIP/2.0",
		  options_404("sip:alice@" + at, "", registrar));
}

TEST_F(DiagIntegration, LinesBeforeAnyRegistrationHaveNoLast)
{
	Json add = core.command("account.add",
		"\"account\":{\"id\":\"l1\",\"uri\":\"sip:alice@127.0.0.1:9\","
		"\"register\":false}");
	ASSERT_TRUE(add.boolean("ok"));
	Json r = core.command("diag.lines");
	ASSERT_TRUE(r.boolean("ok"));
	// The closing brace right after "registered" is part of the match, so a "last" key behind it
	// would fail the test.
	EXPECT_NE(std::string::npos,
		  r.text().find("{\"account\":\"l1\",\"registered\":false}"))
		<< r.text();
}

TEST_F(DiagIntegration, LinesKeepTheLastRegistrationReply)
{
	Sipp registrar("registrar.xml", free_udp_port(),
		       {"-key", "expires", "60"});
	// No "register" key this time: the line registers by itself.
	Json add = core.command("account.add",
		"\"account\":{\"id\":\"l1\",\"uri\":\"sip:alice@127.0.0.1:" +
		std::to_string(registrar.port()) + "\",\"password\":\"secret\"}");
	ASSERT_TRUE(add.boolean("ok")) << add.text();
	// The reply is known only once the line is registered; asking earlier could find no "last"
	// yet.
	ASSERT_TRUE(core.wait_for([](const Json &ev) {
		return ev.str("ev") == "account.state" &&
		       ev.str("state") == "registered";
	}, ms(15000)).valid()) << registrar.output();

	Json r = core.command("diag.lines");
	EXPECT_NE(std::string::npos, r.text().find(
		"{\"account\":\"l1\",\"registered\":true,\"last\":\"200 OK\"}"))
		<< r.text();
}

TEST_F(DiagIntegration, StunAgainstCoturnOnAnRtpPort)
{
	const int port = free_udp_port();
	Coturn server(port);
	ASSERT_TRUE(server.ready());
	for (bool rtp : {false, true}) {
		Json ev = result(run("diag.stun",
			"\"server\":\"127.0.0.1:" + std::to_string(port) +
			"\",\"rtp\":" + (rtp ? "true" : "false")));
		ASSERT_TRUE(ev.valid());
		EXPECT_TRUE(ev.boolean("ok")) << ev.text();
		const std::string pub = ev.str("public");
		EXPECT_EQ(0u, pub.rfind("127.0.0.1:", 0)) << pub;
		// Nothing translates addresses on loopback, so the address the server saw is the local
		// one, port included.
		EXPECT_EQ(pub, ev.str("local"));
		EXPECT_FALSE(ev.boolean("nat"));
		EXPECT_TRUE(ev.boolean("port_kept"));
		EXPECT_EQ(rtp, ev.boolean("rtp"));
		const int lport = std::stoi(pub.substr(10));
		if (rtp) {
			// RTP conventionally takes the even port of a pair. The bounds are those the core must
			// draw from when no other range is configured.
			EXPECT_EQ(0, lport % 2);
			EXPECT_GE(lport, 1024);
			EXPECT_LE(lport, 49152);
		}
	}
}

TEST_F(DiagIntegration, StunAcceptsMappedAddressAlone)
{
	const int port = free_udp_port();
	MappedOnlyStun server(port);
	Json ev = result(run("diag.stun", "\"server\":\"localhost:" +
			     std::to_string(port) + "\""));
	ASSERT_TRUE(ev.valid());
	EXPECT_TRUE(ev.boolean("ok")) << ev.text();
	EXPECT_EQ(0u, ev.str("public").rfind("127.0.0.1:", 0));

	for (const char *bad : {"", ":3478", "host:port"})
		EXPECT_EQ("invalid", refusal("diag.stun",
			std::string("\"server\":\"") + bad + "\"")) << bad;
}

TEST_F(DiagIntegration, StunWithoutAnswerTimesOut)
{
	const int port = free_udp_port();
	// Silence on UDP is no error, so the core has to give up by itself first; the wait is longer
	// than the usual 20 s for that.
	Json ev = result(run("diag.stun", "\"server\":\"127.0.0.1:" +
			     std::to_string(port) + "\""), ms(30000));
	ASSERT_TRUE(ev.valid());
	EXPECT_FALSE(ev.boolean("ok"));
	EXPECT_EQ("timeout", ev.str("error"));
}

} // namespace
