// SIP from the network that leaves parts out, written by hand to a core in
// this process: callers without a user part or a display name (with
// do-not-disturb on and off), an offer in a multipart body whose boundary
// is empty, and an OPTIONS answer without a reason phrase. Each gets its
// answer, and nothing of it is made of memory that was never written: the
// test command also runs this suite under valgrind's memcheck (label
// "memcheck"), which sees reads of such memory where AddressSanitizer does
// not. Its waits are long enough for that, since only a hang misses them.
#include "core_harness.h"
#include "sip_wire.h"
#include "sipp.h"
#include "test_dirs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ms = std::chrono::milliseconds;

const ms WAIT(60000);

class HostileSip : public ::testing::Test {
protected:
	static void SetUpTestSuite()
	{
		dir = new TempDir();
		core = new CoreHarness();
		port = free_udp_port();
		ASSERT_EQ(0, core->start(
			"{\"net_interface\":\"127.0.0.1\","
			"\"sip_listen\":\"127.0.0.1:" + std::to_string(port) +
			"\",\"transports\":\"udp\","
			"\"audio\":{\"driver\":\"aufile\",\"player\":\"" +
			dir->file("speaker.wav") + "\"},"
			"\"data_dir\":\"" + dir->path() + "\"}"));
		const Json r = core->command("account.add",
			"\"account\":{\"id\":\"l1\",\"uri\":"
			"\"sip:alice@127.0.0.1\",\"register\":false}", WAIT);
		ASSERT_TRUE(r.boolean("ok")) << r.text();
	}

	static void TearDownTestSuite()
	{
		delete core;
		delete dir;
	}

	static void set_dnd(bool on)
	{
		const Json r = core->command("settings.set",
			std::string("\"key\":\"dnd.mode\",\"value\":\"") +
			(on ? "on" : "off") + "\"", WAIT);
		ASSERT_TRUE(r.boolean("ok")) << r.text();
	}

	/* An INVITE to the line from `from` (a From header's value without
	 * its tag), with a body of type ctype. */
	static std::string invite(const SipWire &wire, const std::string &from,
				  const std::string &ctype,
				  const std::string &body)
	{
		static int n = 0;
		const std::string id = "hostile" + std::to_string(++n);
		const std::string to = "sip:alice@127.0.0.1:" +
				       std::to_string(port);
		return "INVITE " + to + " SIP/2.0\r\n"
		       "Via: SIP/2.0/UDP " + wire.local() +
		       ";branch=z9hG4bK" + id + "\r\n"
		       "From: " + from + ";tag=" + id + "\r\n"
		       "To: <" + to + ">\r\n"
		       "Call-ID: " + id + "\r\n"
		       "CSeq: 1 INVITE\r\n"
		       "Contact: <sip:" + wire.local() + ">\r\n"
		       "Max-Forwards: 70\r\n"
		       "Content-Type: " + ctype + "\r\n"
		       "Content-Length: " + std::to_string(body.size()) +
		       "\r\n\r\n" + body;
	}

	/* The call that rings for an INVITE sent from index from on is
	 * hung up, and is gone; its final answer reaches the wire. */
	static void hang_up_ringing(SipWire &wire, size_t from)
	{
		const Json in = core->wait_for([](const Json &ev) {
			return ev.str("ev") == "call.state" &&
			       ev.str("state") == "incoming";
		}, WAIT, from);
		ASSERT_TRUE(in.valid());
		const std::string call = in.str("call");
		ASSERT_TRUE(core->command("call.hangup", "\"call\":\"" + call +
					  "\"", WAIT).boolean("ok"));
		std::string answer;
		EXPECT_LE(400, wire.next_answer(&answer, WAIT)) << answer;
		EXPECT_TRUE(core->wait_for([&call](const Json &ev) {
			return ev.str("ev") == "call.state" &&
			       ev.str("call") == call &&
			       ev.str("state") == "ended";
		}, WAIT, from).valid()) << call;
	}

	static TempDir *dir;
	static CoreHarness *core;
	static int port;
};

TempDir *HostileSip::dir;
CoreHarness *HostileSip::core;
int HostileSip::port;

const char sdp[] =
	"v=0\r\n"
	"o=- 1 1 IN IP4 127.0.0.1\r\n"
	"s=-\r\n"
	"c=IN IP4 127.0.0.1\r\n"
	"t=0 0\r\n"
	"m=audio 40000 RTP/AVP 0\r\n"
	"a=rtpmap:0 PCMU/8000\r\n";

/* A caller of any kind is held back by do-not-disturb with 486, and the
 * interface hears of it with the caller's address and the caller's name
 * only when there is one; with do-not-disturb off the same callers ring. */
TEST_F(HostileSip, CallersWithoutUserPartOrNameAreHeldBackOrRing)
{
	const struct {
		const char *from;
		const char *peer;   /* of "call.dnd" */
		const char *name;   /* "": none */
	} callers[] = {
		{"<sip:127.0.0.1>", "sip:127.0.0.1", ""},
		{"<sip:example.com>", "sip:example.com", ""},
		{"<sip:127.0.0.1:5099>", "sip:127.0.0.1:5099", ""},
		{"\"\" <sip:127.0.0.1>", "sip:127.0.0.1", ""},
		{"<sip:5551234567@127.0.0.1>", "sip:5551234567@127.0.0.1", ""},
		{"\"Bob\" <sip:5551234567@127.0.0.1>",
		 "sip:5551234567@127.0.0.1", "Bob"},
	};
	for (const bool dnd : {true, false}) {
		set_dnd(dnd);
		for (const auto &c : callers) {
			SCOPED_TRACE(std::string(c.from) +
				     (dnd ? " with" : " without") +
				     " do-not-disturb");
			SipWire wire(false, port);
			ASSERT_TRUE(wire.ok());
			const size_t from = core->event_count();
			ASSERT_TRUE(wire.send_text(invite(wire, c.from,
							  "application/sdp",
							  sdp)));
			std::string answer;
			const int code = wire.next_answer(&answer, WAIT);
			if (!dnd) {
				EXPECT_EQ(180, code) << answer;
				hang_up_ringing(wire, from);
				continue;
			}
			EXPECT_EQ(486, code) << answer;
			const Json held = core->wait_for([](const Json &ev) {
				return ev.str("ev") == "call.dnd";
			}, WAIT, from);
			ASSERT_TRUE(held.valid());
			EXPECT_EQ(c.peer, held.str("peer"));
			EXPECT_EQ(*c.name != '\0', held.has("peer_name"))
				<< held.text();
			EXPECT_EQ(c.name, held.str("peer_name"));
		}
	}
	set_dnd(false);
}

/* A multipart body needs its boundary to find the offer in it: an empty
 * one finds none, which is refused as a body without an offer. */
TEST_F(HostileSip, AMultipartOfferWithAnEmptyBoundaryIsRefused)
{
	for (const char *boundary : {"\"\"", "\"", "\"\";x=1"}) {
		SCOPED_TRACE(boundary);
		SipWire wire(false, port);
		ASSERT_TRUE(wire.ok());
		const std::string body = std::string("--\r\n"
			"Content-Type: application/sdp\r\n\r\n") + sdp +
			"\r\n----\r\n";
		ASSERT_TRUE(wire.send_text(invite(wire, "<sip:127.0.0.1>",
			std::string("multipart/mixed;boundary=") + boundary,
			body)));
		std::string answer;
		EXPECT_EQ(415, wire.next_answer(&answer, WAIT)) << answer;
	}
}

/* The OPTIONS check of a line whose server answers with a status alone:
 * the reason is empty. */
TEST_F(HostileSip, AnOptionsAnswerWithoutAReasonPhraseHasAnEmptyReason)
{
	for (const char *status : {"SIP/2.0 200 ", "SIP/2.0 404 "}) {
		SCOPED_TRACE(status);
		SipWire server(false, port);
		ASSERT_TRUE(server.ok());
		Json r = core->command("account.add",
			"\"account\":{\"id\":\"l2\",\"uri\":\"sip:alice@" +
			server.local() + "\",\"register\":false}", WAIT);
		ASSERT_TRUE(r.boolean("ok")) << r.text();
		r = core->command("diag.options", "\"account\":\"l2\"", WAIT);
		ASSERT_TRUE(r.boolean("ok")) << r.text();
		const std::string tag = r.obj("data").str("tag");

		std::string request;
		ASSERT_TRUE(server.next_message(&request, WAIT));
		ASSERT_EQ(0u, request.rfind("OPTIONS ", 0)) << request;
		std::string reply = std::string(status) + "\r\n";
		for (const char *name : {"Via:", "From:", "To:", "Call-ID:",
					 "CSeq:"}) {
			const size_t at = request.find(std::string("\r\n") +
						       name);
			ASSERT_NE(std::string::npos, at) << name;
			reply += request.substr(at + 2,
				request.find("\r\n", at + 2) - at);
		}
		reply += "Content-Length: 0\r\n\r\n";
		ASSERT_TRUE(server.send_text(reply));

		const Json ev = core->wait_for([&tag](const Json &e) {
			return e.str("ev") == "diag.result" &&
			       e.str("tag") == tag;
		}, WAIT);
		ASSERT_TRUE(ev.valid());
		EXPECT_TRUE(ev.boolean("ok")) << ev.text();
		EXPECT_EQ(std::atoi(status + 8), ev.num("code"));
		EXPECT_TRUE(ev.has("reason")) << ev.text();
		EXPECT_EQ("", ev.str("reason"));
		ASSERT_TRUE(core->command("account.remove",
			"\"account\":\"l2\"", WAIT).boolean("ok"));
	}
}

} // namespace
