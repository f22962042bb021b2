// A core in this process with one line ("l1", sip:alice@127.0.0.1) on a
// UDP port of loopback, and what a test needs to talk SIP to it by hand
// (sip_wire.h): calls to the line, requests in their dialogs, the answers
// and requests that come back. The media addresses are loopback's, as
// the peers are. Waits are long enough for a run under valgrind.
#pragma once

#include "core_harness.h"
#include "sip_wire.h"
#include "sipp.h"
#include "test_dirs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

class HostileWire : public ::testing::Test {
protected:
	using ms = std::chrono::milliseconds;

	/* Long enough for a run under valgrind: only a hang misses it. */
	static constexpr ms WAIT{60000};

	static constexpr const char sdp[] =
		"v=0\r\n"
		"o=- 1 1 IN IP4 127.0.0.1\r\n"
		"s=-\r\n"
		"c=IN IP4 127.0.0.1\r\n"
		"t=0 0\r\n"
		"m=audio 40000 RTP/AVP 0\r\n"
		"a=rtpmap:0 PCMU/8000\r\n";

	/* The value of the first header field of that name in a message's
	 * head ("" when there is none). */
	static std::string header(const std::string &head,
				  const std::string &name)
	{
		const std::string key = "\r\n" + name + ":";
		const size_t at = head.find(key);
		if (at == std::string::npos)
			return "";
		size_t v = at + key.size();
		while (v < head.size() && head[v] == ' ')
			v++;
		return head.substr(v, head.find("\r\n", v) - v);
	}

	static void SetUpTestSuite() { start_core("udp"); }

	/* The core on the SIP transports named (its port is the UDP one). */
	static void start_core(const std::string &transports)
	{
		dir = new TempDir();
		core = new CoreHarness();
		port = free_udp_port();
		ASSERT_EQ(0, core->start(
			"{\"net_interface\":\"127.0.0.1\","
			"\"sip_listen\":\"127.0.0.1:" + std::to_string(port) +
			"\",\"transports\":\"" + transports + "\","
			"\"audio\":{\"driver\":\"aufile\",\"player\":\"" +
			dir->file("speaker.wav") + "\","
			/* The wire sends no RTP: its calls last as long as
			 * a slow run needs. */
			"\"rtp_timeout\":0},"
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

	/* An INVITE to the line of that user from `from` (a From header's
	 * value without its tag), with a body of type ctype. */
	static std::string invite(const SipWire &wire, const std::string &from,
				  const std::string &ctype,
				  const std::string &body,
				  const std::string &user = "alice")
	{
		static int n = 0;
		const std::string id = "hostile" + std::to_string(++n);
		const std::string to = "sip:" + user + "@127.0.0.1:" +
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

	/* Another line of the core, for as long as it lives. */
	struct Line {
		explicit Line(const std::string &user)
		{
			const Json r = core->command("account.add",
				"\"account\":{\"id\":\"" + user + "\",\"uri\":"
				"\"sip:" + user + "@127.0.0.1\",\"register\":"
				"false}", WAIT);
			EXPECT_TRUE(r.boolean("ok")) << r.text();
			id = user;
		}
		~Line()
		{
			(void)core->command("account.remove", "\"account\":\"" +
					    id + "\"", WAIT);
		}
		std::string id;
	};

	/* The line's own address. */
	static std::string line()
	{
		return "sip:alice@127.0.0.1:" + std::to_string(port);
	}

	/* A call from the wire to the line, answered: the core's id of it
	 * and what the wire's requests in its dialog carry. */
	struct Dialog {
		std::string id;       /* the call's, and the Call-ID */
		std::string from;     /* the wire's side, tagged */
		std::string to;       /* the line's side, tagged */
		std::string target;   /* the line's Contact URI */
		int cseq = 1;
	};

	/* A request of the wire in d's dialog, with more header lines
	 * (each ending in CRLF) and a body of type ctype. */
	static std::string in_dialog(const SipWire &wire, Dialog &d,
				     const std::string &method,
				     const std::string &more,
				     const std::string &ctype = "",
				     const std::string &body = "")
	{
		static int n = 0;
		const int cseq = method == "ACK" ? 1 : ++d.cseq;
		return method + " " + d.target + " SIP/2.0\r\n"
		       "Via: SIP/2.0/UDP " + wire.local() + ";branch=z9hG4bKd" +
		       std::to_string(++n) + "\r\n"
		       "From: " + d.from + "\r\n"
		       "To: " + d.to + "\r\n"
		       "Call-ID: " + d.id + "\r\n"
		       "CSeq: " + std::to_string(cseq) + " " + method + "\r\n"
		       "Contact: <sip:bob@" + wire.local() + ">\r\n"
		       "Max-Forwards: 70\r\n" + more +
		       (ctype.empty() ? "" : "Content-Type: " + ctype + "\r\n") +
		       "Content-Length: " + std::to_string(body.size()) +
		       "\r\n\r\n" + body;
	}

	/* Calls the line of that user from the wire; the call answered and
	 * acknowledged in *d. */
	static void answered_call(SipWire &wire, Dialog *d,
				  const std::string &user = "alice")
	{
		ASSERT_TRUE(wire.ok());
		const size_t from = core->event_count();
		const std::string req = invite(wire, "<sip:bob@" + wire.local() +
					       ">", "application/sdp", sdp,
					       user);
		ASSERT_TRUE(wire.send_text(req));
		d->id = header(req, "Call-ID");
		d->from = header(req, "From");
		const Json in = core->wait_for([&d](const Json &ev) {
			return ev.str("ev") == "call.state" &&
			       ev.str("call") == d->id &&
			       ev.str("state") == "incoming";
		}, WAIT, from);
		ASSERT_TRUE(in.valid());
		ASSERT_TRUE(core->command("call.answer", "\"call\":\"" + d->id +
					  "\"", WAIT).boolean("ok"));
		std::string ok;
		ASSERT_EQ(200, final_answer(wire, req, &ok)) << ok;
		d->to = header(ok, "To");
		const std::string contact = header(ok, "Contact");
		d->target = contact.substr(1, contact.find('>') - 1);
		ASSERT_TRUE(wire.send_text(in_dialog(wire, *d, "ACK", "")));
		ASSERT_TRUE(core->wait_for([&d](const Json &ev) {
			return ev.str("ev") == "call.state" &&
			       ev.str("call") == d->id &&
			       ev.str("state") == "established";
		}, WAIT, from).valid());
	}

	/* The wire's answer to a request that it got from the core. */
	static std::string reply_to(const std::string &request, int code,
				    const std::string &phrase)
	{
		std::string r = "SIP/2.0 " + std::to_string(code) + " " +
				phrase + "\r\n";
		for (const char *name : {"Via", "From", "To", "Call-ID", "CSeq"})
			r += std::string(name) + ": " + header(request, name) +
			     "\r\n";
		return r + "Content-Length: 0\r\n\r\n";
	}

	/* The status of the final answer to the wire's request req (0 when
	 * none came), the answer in *answer. What else comes meanwhile (the
	 * core's 200 sent again until the ACK reaches it) is passed over. */
	static int final_answer(SipWire &wire, const std::string &req,
				std::string *answer)
	{
		const std::string cseq = header(req, "CSeq");
		int code;
		while ((code = wire.next_answer(answer, WAIT)) &&
		       (code < 200 || header(*answer, "CSeq") != cseq))
			;
		return code;
	}

	/* Sends req; the status of its final answer, as final_answer. */
	static int request(SipWire &wire, const std::string &req,
			   std::string *answer)
	{
		return wire.send_text(req) ? final_answer(wire, req, answer) : 0;
	}

	/* The next request from the core, which must be of that method;
	 * "" when another came, or none. Answers to the wire's own requests
	 * (sent again) are passed over. */
	static std::string next_request(SipWire &wire,
					const std::string &method)
	{
		std::string msg;
		while (wire.next_message(&msg, WAIT) &&
		       msg.rfind("SIP/2.0 ", 0) == 0)
			;
		if (msg.rfind(method + " ", 0) != 0) {
			ADD_FAILURE() << "no " << method << " but: " << msg;
			return "";
		}
		return msg;
	}

	/* The sipfrag of the next NOTIFY that tells of the REFER of CSeq
	 * refer, every NOTIFY answered 200; "" when none came. Those of an
	 * earlier REFER, and those the core sent again because an answer
	 * was slow to reach it (their CSeq in *seen), are passed over. */
	static std::string next_sipfrag(SipWire &wire, int refer,
					std::set<std::string> *seen)
	{
		const std::string event = "refer;id=" + std::to_string(refer);
		for (;;) {
			const std::string notify = next_request(wire, "NOTIFY");
			if (notify.empty() ||
			    !wire.send_text(reply_to(notify, 200, "OK")))
				return "";
			if (seen->insert(header(notify, "CSeq")).second &&
			    header(notify, "Event") == event)
				return wire.body();
		}
	}

	/* The core transfers d's call blind to 1234: its REFER reaches the
	 * wire, which takes it (202). */
	static void transfer_taken(SipWire &wire, const Dialog &d)
	{
		ASSERT_TRUE(core->command("call.transfer", "\"call\":\"" +
					  d.id + "\",\"to\":\"1234\"", WAIT)
			    .boolean("ok"));
		const std::string refer = next_request(wire, "REFER");
		ASSERT_FALSE(refer.empty());
		ASSERT_TRUE(wire.send_text(reply_to(refer, 202, "Accepted")));
	}

	/* The wire tells, in d's dialog, how the transfer that the core
	 * asked for goes: the status of the NOTIFY that carries the status
	 * line frag, the last one (its subscription terminated) or not. */
	static int notify_sipfrag(SipWire &wire, Dialog &d,
				  const std::string &frag, bool last)
	{
		std::string answer;
		const int code = request(wire, in_dialog(wire, d, "NOTIFY",
			"Event: refer\r\nSubscription-State: " +
			std::string(last ? "terminated;reason=noresource"
					 : "active;expires=60") + "\r\n",
			"message/sipfrag", frag + "\r\n"), &answer);
		EXPECT_LT(0, code) << frag;
		return code;
	}

	/* The call is listed once, established. */
	static void expect_up_alone(const std::string &id)
	{
		Json calls = core->command("call.list", "", WAIT).obj("data")
			.obj("calls");
		size_t count = 0;
		for (size_t i = 0; i < calls.count(); i++) {
			Json c = calls.obj(std::to_string(i).c_str());
			if (c.str("call") != id)
				continue;
			EXPECT_EQ("established", c.str("state"));
			++count;
		}
		EXPECT_EQ(1u, count) << calls.text();
	}

	/* Hangs up the call; it is gone. */
	static void hang_up(const std::string &id)
	{
		const size_t from = core->event_count();
		ASSERT_TRUE(core->command("call.hangup", "\"call\":\"" + id +
					  "\"", WAIT).boolean("ok"));
		EXPECT_TRUE(core->wait_for([&id](const Json &ev) {
			return ev.str("ev") == "call.state" &&
			       ev.str("call") == id &&
			       ev.str("state") == "ended";
		}, WAIT, from).valid()) << id;
	}

	inline static TempDir *dir;
	inline static CoreHarness *core;
	inline static int port;
};
