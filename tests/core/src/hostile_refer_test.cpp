// What a peer may make the line do from inside a call, written by hand to a
// core in this process: a REFER places a call from the user's line (with
// its credentials), so it is taken only in a call the user accepted, one
// transfer of a call at a time and a few in a row at most; an INVITE with
// Replaces ends the call it names, so it must name the whole dialog. A
// REFER's Refer-To writes no line into the INVITE that the line places
// (and signs): its Replaces is read to its grammar and written again, and
// anything else is refused. The call placed for a REFER gives its call
// back when the user ends it, and a transfer's sipfrag may have an empty
// reason phrase. The test command also runs these cases under valgrind's
// memcheck (label "memcheck").
#include "core_process.h"
#include "hostile_wire.h"
#include "kamailio.h"
#include "sip_listener.h"

#include <thread>

namespace {

class HostileRefer : public HostileWire {
protected:
	/* The call placed for a REFER may go out over TCP. */
	static void SetUpTestSuite() { start_core("udp,tcp"); }

	/* The wire's answer to the core's request req, in the dialog that
	 * it makes: the wire's tag and Contact, more header lines (each
	 * ending in CRLF) and an SDP body when one is given. */
	static std::string answer_tagged(const SipWire &wire,
					 const std::string &req, int code,
					 const std::string &phrase,
					 const std::string &tag,
					 const std::string &more = "",
					 const std::string &body = "")
	{
		return answer_from(wire.local(), req, code, phrase, tag, more,
				   body);
	}

	/* The same from a peer at that address. */
	static std::string answer_from(const std::string &local,
				       const std::string &req, int code,
				       const std::string &phrase,
				       const std::string &tag,
				       const std::string &more = "",
				       const std::string &body = "")
	{
		std::string r = "SIP/2.0 " + std::to_string(code) + " " +
				phrase + "\r\n";
		for (const char *name : {"Via", "From", "Call-ID", "CSeq"})
			r += std::string(name) + ": " + header(req, name) +
			     "\r\n";
		r += "To: " + header(req, "To") + ";tag=" + tag + "\r\n"
		     "Contact: <sip:" + local + ">\r\n" + more;
		if (!body.empty())
			r += "Content-Type: application/sdp\r\n";
		return r + "Content-Length: " + std::to_string(body.size()) +
		       "\r\n\r\n" + body;
	}

	/* The dialog that the wire's answer of that tag to the core's
	 * INVITE opens, as the wire sends requests in it. */
	static Dialog dialog_of(const std::string &inv, const std::string &tag)
	{
		Dialog d;
		d.id = header(inv, "Call-ID");
		d.from = header(inv, "To") + ";tag=" + tag;
		d.to = header(inv, "From");
		const std::string contact = header(inv, "Contact");
		d.target = contact.substr(1, contact.find('>') - 1);
		d.cseq = 0;
		return d;
	}

	/* The dialog of the wire's INVITE inv, as its answer (a provisional
	 * one, or the 200) opened it. */
	static Dialog dialog_answered(const std::string &inv,
				      const std::string &answer)
	{
		Dialog d;
		d.id = header(inv, "Call-ID");
		d.from = header(inv, "From");
		d.to = header(answer, "To");
		const std::string contact = header(answer, "Contact");
		d.target = contact.substr(1, contact.find('>') - 1);
		return d;
	}

	static std::string tag_of(const std::string &value)
	{
		const size_t at = value.find(";tag=");
		return at == std::string::npos ? ""
		       : value.substr(at + 5, value.find(';', at + 5) -
				      at - 5);
	}

	/* The Request-URI of a request. */
	static std::string ruri(const std::string &req)
	{
		const size_t at = req.find(' ') + 1;
		return req.substr(at, req.find(' ', at) - at);
	}

	static std::string ruri_user(const std::string &req)
	{
		const std::string uri = ruri(req);
		const size_t at = uri.find(':') + 1;
		return uri.substr(at, uri.find('@') - at);
	}

	/* The next request of that method from the core; answers, and
	 * other requests (an INVITE sent again before its answer came), are
	 * passed over. "" when none came. */
	static std::string next_of(SipWire &wire, const std::string &method)
	{
		std::string msg;
		while (wire.next_message(&msg, WAIT))
			if (msg.rfind(method + " ", 0) == 0)
				return msg;
		ADD_FAILURE() << "no " << method;
		return "";
	}

	/* The wire's CANCEL of its INVITE inv, or its ACK of the final
	 * answer to it that is not a 2xx. */
	static std::string cancel_of(const std::string &inv)
	{
		std::string c = "CANCEL " + ruri(inv) + " SIP/2.0\r\n";
		for (const char *name : {"Via", "From", "To", "Call-ID"})
			c += std::string(name) + ": " + header(inv, name) +
			     "\r\n";
		return c + "CSeq: 1 CANCEL\r\nMax-Forwards: 70\r\n"
		       "Content-Length: 0\r\n\r\n";
	}

	static std::string ack_of(const std::string &inv,
				  const std::string &answer)
	{
		std::string a = "ACK " + ruri(inv) + " SIP/2.0\r\n";
		for (const char *name : {"Via", "From", "Call-ID"})
			a += std::string(name) + ": " + header(inv, name) +
			     "\r\n";
		return a + "To: " + header(answer, "To") + "\r\n"
		       "CSeq: 1 ACK\r\nMax-Forwards: 70\r\n"
		       "Content-Length: 0\r\n\r\n";
	}

	/* An OPTIONS to the line from the wire: the status of its answer. */
	static int options(SipWire &wire)
	{
		static int n = 0;
		const std::string id = "refer-options" + std::to_string(++n);
		std::string answer;
		return request(wire, "OPTIONS " + line() + " SIP/2.0\r\n"
			"Via: SIP/2.0/UDP " + wire.local() + ";branch=z9hG4bK" +
			id + "\r\n"
			"From: <sip:probe@" + wire.local() + ">;tag=" + id +
			"\r\n"
			"To: <" + line() + ">\r\n"
			"Call-ID: " + id + "\r\n"
			"CSeq: 1 OPTIONS\r\n"
			"Max-Forwards: 70\r\n"
			"Content-Length: 0\r\n\r\n", &answer);
	}

	/* REFERs the core, in d's dialog, to the user at the wire target:
	 * the status of the answer, itself in *answer. */
	static int refer(SipWire &wire, Dialog &d, const SipWire &target,
			 const std::string &user, std::string *answer)
	{
		return refer_to(wire, d, "<sip:" + user + "@" +
				target.local() + ">", answer);
	}

	/* REFERs the core, in d's dialog, with that Refer-To value as it
	 * is: the status of the answer, itself in *answer. */
	static int refer_to(SipWire &wire, Dialog &d, const std::string &value,
			    std::string *answer)
	{
		return request(wire, in_dialog(wire, d, "REFER", "Refer-To: " +
						value + "\r\n"), answer);
	}

	/* The last sipfrag of the REFER of CSeq refer: those of 1xx are
	 * passed over. */
	static std::string final_sipfrag(SipWire &wire, int refer,
					 std::set<std::string> *seen)
	{
		std::string frag;
		do
			frag = next_sipfrag(wire, refer, seen);
		while (frag.rfind("SIP/2.0 1", 0) == 0);
		return frag;
	}

	/* The target's next INVITE, refused with 486 and acknowledged by
	 * the core; "" when none came. */
	static std::string refuse_invite(SipWire &target)
	{
		const std::string inv = next_of(target, "INVITE");
		if (inv.empty())
			return "";
		EXPECT_TRUE(target.send_text(answer_tagged(target, inv, 486,
							   "Busy Here", "busy")));
		EXPECT_FALSE(next_of(target, "ACK").empty());
		return inv;
	}

	/* A REFER in d's dialog to the user at target: its status (the
	 * answer in *answer). When the core takes it (202), the call it
	 * places is refused there, the referrer hears it and the call goes
	 * on. */
	static int refer_refused_there(SipWire &wire, Dialog &d,
				       SipWire &target, const std::string &user,
				       std::set<std::string> *seen,
				       std::string *answer)
	{
		const size_t from = core->event_count();
		const int code = refer(wire, d, target, user, answer);
		if (code != 202)
			return code;
		const std::string inv = refuse_invite(target);
		EXPECT_EQ(user, ruri_user(inv)) << inv;
		EXPECT_EQ(0u, final_sipfrag(wire, d.cseq, seen)
			  .rfind("SIP/2.0 486 Busy Here", 0));
		expect_transfer_failed(d.id, from);
		return code;
	}

	static void transfer_refused_there(SipWire &wire, Dialog &d,
					   SipWire &target,
					   const std::string &user,
					   std::set<std::string> *seen)
	{
		std::string answer;
		EXPECT_EQ(202, refer_refused_there(wire, d, target, user, seen,
						   &answer)) << answer;
	}

	/* The call heard that its transfer failed (from event index from
	 * on), and goes on alone. */
	static void expect_transfer_failed(const std::string &id, size_t from)
	{
		EXPECT_TRUE(core->wait_for([&id](const Json &ev) {
			return ev.str("ev") == "call.transfer_failed" &&
			       ev.str("call") == id;
		}, WAIT, from).valid()) << id;
		expect_up_alone(id);
	}

	/* How many "call.transferred" the call had. */
	static size_t transfers_of(const std::string &id)
	{
		size_t n = 0;
		for (const Json &ev : core->events_named("call.transferred"))
			n += ev.str("call") == id;
		return n;
	}

	/* The state in which "call.list" lists the call ("" when it is not
	 * listed). */
	static std::string listed_state(const std::string &id)
	{
		Json calls = core->command("call.list", "", WAIT).obj("data")
			.obj("calls");
		for (size_t i = 0; i < calls.count(); i++) {
			Json c = calls.obj(std::to_string(i).c_str());
			if (c.str("call") == id)
				return c.str("state");
		}
		return "";
	}

	static size_t calls_listed()
	{
		return core->command("call.list", "", WAIT).obj("data")
			.obj("calls").count();
	}

	static Json wait_state(const std::string &id, const std::string &state,
			       size_t from)
	{
		return core->wait_for([&](const Json &ev) {
			return ev.str("ev") == "call.state" &&
			       ev.str("call") == id && ev.str("state") == state;
		}, WAIT, from);
	}

	/* A line "l2" of carl's whose outbound proxy (loose routing) is
	 * at proxy, with credentials for its challenges. */
	static void add_proxied_line(const std::string &proxy)
	{
		ASSERT_TRUE(core->command("account.add",
			"\"account\":{\"id\":\"l2\",\"uri\":"
			"\"sip:carl@127.0.0.1\",\"register\":false,"
			"\"proxy\":\"sip:" + proxy + ";lr\","
			"\"auth_user\":\"carl\",\"password\":\"secret\"}",
			WAIT).boolean("ok"));
	}

	/* The proxy at target challenges the INVITE placed: the INVITE
	 * that answers the challenge, with carl's credentials. */
	static std::string challenged(SipWire &target, const std::string &placed)
	{
		EXPECT_TRUE(target.send_text(answer_tagged(target, placed, 407,
			"Proxy Authentication Required", "px",
			"Proxy-Authenticate: Digest realm=\"px\", "
			"nonce=\"n1\"\r\n")));
		EXPECT_FALSE(next_of(target, "ACK").empty());
		const std::string again = next_of(target, "INVITE");
		EXPECT_NE(std::string::npos,
			  header(again, "Proxy-Authorization")
			  .find("username=\"carl\"")) << again;
		return again;
	}

	/* The target refuses the INVITE placed for the REFER in d's dialog
	 * (486): the referrer hears it, the call took that one transfer,
	 * and is hung up. */
	static void refused_then_hung_up(SipWire &target,
					 const std::string &placed,
					 SipWire &wire, const Dialog &d)
	{
		ASSERT_TRUE(target.send_text(answer_tagged(target, placed, 486,
							   "Busy Here", "busy")));
		ASSERT_FALSE(next_of(target, "ACK").empty());
		std::set<std::string> seen;
		EXPECT_EQ(0u, final_sipfrag(wire, d.cseq, &seen)
			  .rfind("SIP/2.0 486 Busy Here", 0));
		EXPECT_EQ(1u, transfers_of(d.id));
		hang_up(d.id);
	}

	/* What the peers below try to write into the line's INVITE. */
	static constexpr const char *injected[] = {
		"evil.example", "corp.example", "X-Inj", "MESSAGE "};

	/* The value of the one Replaces header of the INVITE msg that the
	 * core placed for a REFER, whose head is otherwise its own: every
	 * line ends in CR LF, no NUL, nothing that a peer tried to write. */
	static std::string placed_replaces(const std::string &msg)
	{
		const std::string head = msg.substr(0, msg.find("\r\n\r\n") + 2);
		for (size_t i = 0; i < head.size(); i++) {
			const char c = head[i];
			EXPECT_FALSE(c == '\0' ||
				     (c == '\r' && head[i + 1] != '\n') ||
				     (c == '\n' && (!i || head[i - 1] != '\r')))
				<< "at " << i << ": " << head;
		}
		for (const char *text : injected)
			EXPECT_EQ(std::string::npos, msg.find(text)) << msg;
		size_t n = 0;
		for (size_t at = head.find("\r\nReplaces:");
		     at != std::string::npos;
		     at = head.find("\r\nReplaces:", at + 1))
			++n;
		EXPECT_EQ(1u, n) << head;
		return header(head, "Replaces");
	}

	/* The Refer-To values that a peer may send to write lines into the
	 * INVITE that the line places, or that otherwise hold what the
	 * line can't vouch for: each refused with 400, nothing dialled.
	 * The target named is at target. */
	static void expect_refused_refer_tos(SipWire &wire, Dialog &d,
					     const std::string &target)
	{
		const std::string to = "<sip:carl@" + target + "?Replaces=";
		const std::string dialog = "abc%40host%3Bto-tag%3D1"
					   "%3Bfrom-tag%3D2";
		const struct {
			const char *name;
			std::string refer_to;
		} refused[] = {
			{"header lines after CR LF", to + dialog +
			 "%0D%0ARoute:%20%3Csip:evil.example%3Blr%3E"
			 "%0D%0AP-Asserted-Identity:%20"
			 "%3Csip:ceo%40corp.example%3E%0D%0AX-Inj:%201>"},
			{"a header line after a bare LF", to + dialog +
			 "%0AX-Inj:%201>"},
			{"a bare CR", to + dialog + "%0DX-Inj:%201>"},
			{"a NUL", to + dialog + "%00>"},
			{"a second request", to + dialog +
			 "%0D%0AContent-Length:%200%0D%0A%0D%0A"
			 "MESSAGE%20sip:boss%40corp.example%20SIP/2.0"
			 "%0D%0AX-Inj:%201>"},
			{"lines in the Call-ID", to + "abc%0D%0AX-Inj:%201"
			 "%3Bto-tag%3D1%3Bfrom-tag%3D2>"},
			{"a second Replaces", to + dialog + "&Replaces=" +
			 dialog + ">"},
			{"a second Replaces spelt otherwise", to + dialog +
			 "&replaces=" + dialog + ">"},
			{"no from-tag", to + "abc%3Bto-tag%3D1>"},
			{"no Call-ID", to + "%3Bto-tag%3D1%3Bfrom-tag%3D2>"},
			{"a blank in the Call-ID", to +
			 "a%20b%3Bto-tag%3D1%3Bfrom-tag%3D2>"},
			{"two to-tags", to + dialog + "%3Bto-tag%3D3>"},
			{"a quoted tag", to +
			 "abc%3Bto-tag%3D%221%22%3Bfrom-tag%3D2>"},
			{"a broken escape", to + dialog + "%4>"},
			{"lines in another header", "<sip:carl@" + target +
			 "?X-Foo=a%0D%0AX-Inj:%201&Replaces=" + dialog + ">"},
			{"a folded line", to + "abc%3Bto-tag%3D1\r\n"
			 " %3Bfrom-tag%3D2>"},
		};
		for (const auto &c : refused) {
			SCOPED_TRACE(c.name);
			std::string answer;
			EXPECT_EQ(400, refer_to(wire, d, c.refer_to, &answer))
				<< answer;
			EXPECT_EQ(0u, transfers_of(d.id));
			expect_up_alone(d.id);
		}
		expect_refused_after_the_uri(wire, d, "<sip:carl@" + target);
	}

	/* Refer-To values whose text after the URI, or around its port,
	 * would go into the request line (and the credentials that sign
	 * it): refused with 400; those with a control character other than
	 * HTAB are dropped whole, unanswered, as any message with one in
	 * its head. uri is a URI's start without its closing bracket. */
	static void expect_refused_after_the_uri(SipWire &wire, Dialog &d,
						 const std::string &uri)
	{
		const struct {
			const char *name;
			std::string refer_to;
			bool dropped;
		} refused[] = {
			{"a second SIP/2.0", uri + ">;x=1 SIP/2.0 X", false},
			{"blanks and text", uri + "> X-Inj: 1", false},
			{"a comma and a second address", uri +
			 ">, <sip:evil.example>", false},
			{"a double quote", uri + ">;x=\"1, response=\"0", false},
			{"a double quote in the URI", uri + ";x=\"1\">", false},
			{"an ESC", uri + ">;x=1\x1b[2J", true},
			{"a VT", uri + ">;x=1\x0bX-Inj: 1", true},
			{"a DEL", uri + ">;x=1\x7f", true},
			{"an HTAB and text", uri + ">;x=1\tSIP/2.0", false},
			{"non-ASCII", uri + ">;x=\xc3\xa9", false},
			{"a comma after the port", uri + ",x>", false},
			{"UTF-8 after the port", uri + "\xc3\xa9>", false},
		};
		for (const auto &c : refused) {
			SCOPED_TRACE(c.name);
			std::string answer;
			if (c.dropped) {
				ASSERT_TRUE(wire.send_text(in_dialog(wire, d,
					"REFER", "Refer-To: " + c.refer_to +
					"\r\n")));
				EXPECT_EQ(200, options(wire));
			}
			else {
				EXPECT_EQ(400, refer_to(wire, d, c.refer_to,
							&answer)) << answer;
			}
			EXPECT_EQ(0u, transfers_of(d.id));
			expect_up_alone(d.id);
		}
	}

	/* The INVITE placed for a REFER to carl at target: its request line
	 * is the URI alone, and its credentials (when it carries them) name
	 * each digest parameter once, the URI that one. */
	static void expect_clean_request(const std::string &inv,
					 const std::string &target)
	{
		const std::string uri = "sip:carl@" + target;
		EXPECT_EQ(0u, inv.rfind("INVITE " + uri + " SIP/2.0\r\n", 0))
			<< inv;
		const std::string auth = header(inv, "Proxy-Authorization");
		if (auth.empty())
			return;
		EXPECT_NE(std::string::npos, auth.find("uri=\"" + uri + "\""))
			<< auth;
		for (const char *name : {"username=", "realm=", "nonce=",
					 "uri=", "response="}) {
			const size_t at = auth.find(name);
			EXPECT_NE(std::string::npos, at) << name << auth;
			EXPECT_EQ(std::string::npos, auth.find(name, at + 1))
				<< name << auth;
		}
	}

	/* A Replaces with blanks, a generic parameter and early-only, as a
	 * Refer-To to carl at target carries it escaped, and as the INVITE
	 * carries it written again from its parts; the Refer-To's own
	 * parameters (one a quoted string with quotes and commas in it)
	 * name nothing for the INVITE. */
	static std::string well_formed_refer_to(const std::string &target)
	{
		return "<sip:carl@" + target + "?Replaces=abc%40host%20%3B%20"
		       "To-Tag%20%3D%201%3Bfrom-tag%3D2%3Bx%3D%22q%20r%22"
		       "%3Bearly-only> ;x=\"1\\\", response=\\\"0\" ; y";
	}
	static constexpr const char rewritten[] =
		"abc@host;to-tag=1;from-tag=2;early-only";
};

/* A caller that the user has not answered asks, in the early dialog of its
 * ringing call, that the line call someone: refused with 403, twenty
 * times, and then cancelled; nothing is dialled, neither directly nor
 * through the line's outbound proxy (which would take the line's
 * credentials). Once the user answered a call, its REFER waits for the
 * ACK and is taken then: the first INVITE that the target (or the proxy)
 * sees is that one's, and only it answers the proxy's challenge. */
TEST_F(HostileRefer, AReferInACallRingingHereIsForbidden)
{
	for (const bool proxied : {false, true}) {
		SCOPED_TRACE(proxied ? "through the line's proxy" : "direct");
		SipWire target(false, port);
		ASSERT_TRUE(target.ok());
		const std::string user = proxied ? "carl" : "alice";
		if (proxied)
			add_proxied_line(target.local());

		SipWire bob(false, port);
		ASSERT_TRUE(bob.ok());
		const size_t from = core->event_count();
		const std::string inv = invite(bob, "<sip:bob@" + bob.local() +
					       ">", "application/sdp", sdp, user);
		ASSERT_TRUE(bob.send_text(inv));
		std::string ringing;
		ASSERT_EQ(180, bob.next_answer(&ringing, WAIT)) << ringing;
		Dialog d = dialog_answered(inv, ringing);
		ASSERT_TRUE(wait_state(d.id, "incoming", from).valid());
		for (int i = 0; i < 20; i++) {
			std::string answer;
			ASSERT_EQ(403, refer(bob, d, target, "early", &answer))
				<< answer;
		}
		EXPECT_EQ("incoming", listed_state(d.id));

		ASSERT_TRUE(bob.send_text(cancel_of(inv)));
		std::string cancelled;
		ASSERT_EQ(487, final_answer(bob, inv, &cancelled)) << cancelled;
		ASSERT_TRUE(bob.send_text(ack_of(inv, cancelled)));
		ASSERT_TRUE(wait_state(d.id, "ended", from).valid());
		EXPECT_EQ(0u, transfers_of(d.id));

		/* The user answers another call: its REFER waits for the
		 * ACK (491), and is taken then. */
		SipWire bob2(false, port);
		const size_t from2 = core->event_count();
		const std::string inv2 = invite(bob2, "<sip:bob@" +
			bob2.local() + ">", "application/sdp", sdp, user);
		ASSERT_TRUE(bob2.send_text(inv2));
		const std::string id2 = header(inv2, "Call-ID");
		ASSERT_TRUE(wait_state(id2, "incoming", from2).valid());
		ASSERT_TRUE(core->command("call.answer", "\"call\":\"" + id2 +
					  "\"", WAIT).boolean("ok"));
		std::string ok;
		ASSERT_EQ(200, final_answer(bob2, inv2, &ok)) << ok;
		Dialog d2 = dialog_answered(inv2, ok);
		std::string answer;
		EXPECT_EQ(491, refer(bob2, d2, target, "unacknowledged",
				     &answer)) << answer;
		ASSERT_TRUE(bob2.send_text(in_dialog(bob2, d2, "ACK", "")));
		ASSERT_TRUE(wait_state(id2, "established", from2).valid());
		ASSERT_EQ(202, refer(bob2, d2, target, "later", &answer))
			<< answer;
		std::string placed = next_of(target, "INVITE");
		EXPECT_EQ("later", ruri_user(placed)) << placed;
		EXPECT_EQ("", header(placed, "Proxy-Authorization"));
		if (proxied) {
			placed = challenged(target, placed);
			EXPECT_EQ("later", ruri_user(placed)) << placed;
		}
		refused_then_hung_up(target, placed, bob2, d2);
		if (proxied) {
			ASSERT_TRUE(core->command("account.remove",
				"\"account\":\"l2\"", WAIT).boolean("ok"));
		}
	}
}

/* The callee of a call that the user placed asks, in the early dialog of
 * its ringing (180) and of its early media (183), that the line call
 * someone: refused (481: the SIP stack knows no dialog for it yet; 403
 * were it to). Once the callee answered, the same REFER is taken, and its
 * call is the first that the target sees. */
TEST_F(HostileRefer, AReferInACallNotYetAnsweredThereIsForbidden)
{
	SipWire dave(false, port), target(false, port);
	ASSERT_TRUE(dave.ok() && target.ok());
	const size_t from = core->event_count();
	const Json dial = core->command("call.dial", "\"to\":\"sip:dave@" +
					dave.local() + "\"", WAIT);
	ASSERT_TRUE(dial.boolean("ok")) << dial.text();
	const std::string id = dial.obj("data").str("call");
	const std::string inv = next_of(dave, "INVITE");
	ASSERT_FALSE(inv.empty());
	Dialog d = dialog_of(inv, "dv");
	ASSERT_EQ(id, d.id);

	const struct {
		int code;
		const char *phrase;
		const char *state;
	} early[] = {
		{180, "Ringing", "ringing"},
		{183, "Session Progress", "early"},
	};
	for (const auto &e : early) {
		SCOPED_TRACE(e.state);
		ASSERT_TRUE(dave.send_text(answer_tagged(dave, inv, e.code,
			e.phrase, "dv", "", e.code == 183 ? sdp : "")));
		ASSERT_TRUE(wait_state(id, e.state, from).valid());
		std::string answer;
		const int code = refer(dave, d, target, "early", &answer);
		EXPECT_TRUE(code == 481 || code == 403) << answer;
		EXPECT_EQ(e.state, listed_state(id));
	}

	ASSERT_TRUE(dave.send_text(answer_tagged(dave, inv, 200, "OK", "dv",
						 "", sdp)));
	ASSERT_FALSE(next_of(dave, "ACK").empty());
	ASSERT_TRUE(wait_state(id, "established", from).valid());
	std::set<std::string> seen;
	transfer_refused_there(dave, d, target, "later", &seen);
	EXPECT_EQ(1u, transfers_of(id));
	hang_up(id);
}

/* A peer that sends 300 REFERs in one call: the first places a call, whose
 * target rings and never answers; each other is refused with 491 while it
 * rings, and no second call is placed. Meanwhile new callers ring and
 * OPTIONS are answered. When the user ends the placed call, the referrer
 * hears 487 and the call goes on. */
TEST_F(HostileRefer, OneTransferOfACallAtATime)
{
	SipWire bob(false, port), target(false, port);
	Dialog d;
	answered_call(bob, &d);
	std::string answer;
	ASSERT_EQ(202, refer(bob, d, target, "first", &answer)) << answer;
	const int first = d.cseq;
	const std::string inv = next_of(target, "INVITE");
	ASSERT_EQ("first", ruri_user(inv)) << inv;
	ASSERT_TRUE(target.send_text(answer_tagged(target, inv, 180,
						   "Ringing", "ring")));
	std::set<std::string> seen;
	ASSERT_EQ(0u, next_sipfrag(bob, first, &seen)
		  .rfind("SIP/2.0 100 Trying", 0));
	const std::string placed = header(inv, "Call-ID");
	ASSERT_TRUE(wait_state(placed, "ringing", 0).valid());

	for (int i = 2; i <= 300; i++) {
		EXPECT_EQ(491, refer(bob, d, target, "again", &answer))
			<< i << " " << answer;
		if (i % 60)
			continue;
		SipWire caller(false, port), probe(false, port);
		const size_t from = core->event_count();
		ASSERT_TRUE(caller.send_text(invite(caller, "<sip:new@" +
			caller.local() + ">", "application/sdp", sdp)));
		std::string ringing;
		EXPECT_EQ(180, caller.next_answer(&ringing, WAIT)) << ringing;
		hang_up_ringing(caller, from);
		EXPECT_EQ(200, options(probe)) << i;
	}
	EXPECT_EQ(1u, transfers_of(d.id));
	EXPECT_EQ(2u, calls_listed());
	EXPECT_EQ("transfer", listed_state(d.id));

	const size_t from = core->event_count();
	ASSERT_TRUE(core->command("call.hangup", "\"call\":\"" + placed + "\"",
				  WAIT).boolean("ok"));
	const std::string cancel = next_of(target, "CANCEL");
	ASSERT_TRUE(target.send_text(reply_to(cancel, 200, "OK")));
	ASSERT_TRUE(target.send_text(answer_tagged(target, inv, 487,
		"Request Terminated", "ring")));
	EXPECT_EQ(0u, final_sipfrag(bob, first, &seen)
		  .rfind("SIP/2.0 487 Request Terminated", 0));
	expect_transfer_failed(d.id, from);
	hang_up(d.id);
}

/* Every REFER a call takes places a call from the line: three in a row,
 * here each refused at once by its target (one more for each 10 s that a
 * slow run took), and then one is refused with 503 and a Retry-After
 * until a new one may come, when it is taken. */
TEST_F(HostileRefer, TransfersOfACallAreBoundInTime)
{
	SipWire bob(false, port), target(false, port);
	Dialog d;
	answered_call(bob, &d);
	std::set<std::string> seen;
	const auto start = std::chrono::steady_clock::now();
	std::string answer;
	int code = 0;
	size_t taken = 0;
	while (taken < 10 && (code = refer_refused_there(bob, d, target,
		"t" + std::to_string(taken), &seen, &answer)) == 202)
		++taken;
	ASSERT_EQ(503, code) << answer;
	const auto took = std::chrono::steady_clock::now() - start;
	EXPECT_LE(3u, taken);
	EXPECT_GE(3u + (size_t)(took / std::chrono::seconds(10)), taken);
	const int wait_s = std::atoi(header(answer, "Retry-After").c_str());
	EXPECT_LE(1, wait_s) << answer;
	EXPECT_GE(10, wait_s) << answer;
	EXPECT_EQ(taken, transfers_of(d.id));
	expect_up_alone(d.id);

	/* The time that the core asked for, on the clocks of both. */
	std::this_thread::sleep_for(std::chrono::seconds(wait_s));
	transfer_refused_there(bob, d, target, "later", &seen);
	EXPECT_EQ(taken + 1, transfers_of(d.id));
	hang_up(d.id);
}

/* The call placed for a REFER is answered by its target, which then
 * REFERs it on while the referrer still holds its first call: refused with
 * 491, as is the referrer's own REFER, so that REFERs can't chain calls
 * that the user never ends. Once the referrer hung up, the target's REFER
 * is taken. */
TEST_F(HostileRefer, ACallPlacedForAReferTakesNoReferWhileItsTransferGoesOn)
{
	SipWire bob(false, port), carol(false, port), dave(false, port);
	Dialog d;
	answered_call(bob, &d);
	std::string answer;
	ASSERT_EQ(202, refer(bob, d, carol, "carol", &answer)) << answer;
	const int first = d.cseq;
	const std::string inv = next_of(carol, "INVITE");
	ASSERT_TRUE(carol.send_text(answer_tagged(carol, inv, 200, "OK", "c1",
						  "", sdp)));
	ASSERT_FALSE(next_of(carol, "ACK").empty());
	std::set<std::string> seen;
	ASSERT_EQ(0u, final_sipfrag(bob, first, &seen).rfind("SIP/2.0 200 OK",
							     0));
	Dialog cd = dialog_of(inv, "c1");
	ASSERT_TRUE(wait_state(cd.id, "established", 0).valid());

	EXPECT_EQ(491, refer(carol, cd, dave, "chain", &answer)) << answer;
	EXPECT_EQ(491, refer(bob, d, dave, "again", &answer)) << answer;

	const size_t from = core->event_count();
	ASSERT_EQ(200, request(bob, in_dialog(bob, d, "BYE", ""), &answer))
		<< answer;
	ASSERT_TRUE(wait_state(d.id, "ended", from).valid());
	std::set<std::string> carol_seen;
	transfer_refused_there(carol, cd, dave, "chain", &carol_seen);
	EXPECT_EQ(1u, transfers_of(cd.id));
	hang_up(cd.id);
}

/* The user ends the call placed for the peer's REFER, while its target
 * rings or after it answered, or after the referrer hung up: the call that
 * took the REFER (when still there) is listed "established" again, as
 * when the target refuses, and the referrer heard how the placed call
 * ended. */
TEST_F(HostileRefer, TheReferringCallComesBackWhenTheUserEndsThePlacedCall)
{
	enum class Then { RINGS, ANSWERS, REFERRER_LEFT };
	const struct {
		const char *name;
		Then then;
		const char *frag;   /* the referrer's last */
	} cases[] = {
		{"ringing", Then::RINGS, "SIP/2.0 487 Request Terminated"},
		{"answered", Then::ANSWERS, "SIP/2.0 200 OK"},
		{"referrer left", Then::REFERRER_LEFT, ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		SipWire bob(false, port), target(false, port);
		Dialog d;
		answered_call(bob, &d);
		std::string answer;
		ASSERT_EQ(202, refer(bob, d, target, "carol", &answer))
			<< answer;
		const int refer_cseq = d.cseq;
		const std::string inv = next_of(target, "INVITE");
		const std::string placed = header(inv, "Call-ID");
		const bool answers = c.then == Then::ANSWERS;
		ASSERT_TRUE(target.send_text(answer_tagged(target, inv,
			answers ? 200 : 180, answers ? "OK" : "Ringing", "t",
			"", answers ? sdp : "")));
		if (answers) {
			ASSERT_FALSE(next_of(target, "ACK").empty());
		}
		ASSERT_TRUE(wait_state(placed, answers ? "established"
					: "ringing", 0).valid());
		std::set<std::string> seen;
		if (c.then == Then::REFERRER_LEFT) {
			const size_t from = core->event_count();
			ASSERT_EQ(200, request(bob, in_dialog(bob, d, "BYE", ""),
					       &answer)) << answer;
			ASSERT_TRUE(wait_state(d.id, "ended", from).valid());
		}

		const size_t from = core->event_count();
		ASSERT_TRUE(core->command("call.hangup", "\"call\":\"" +
					  placed + "\"", WAIT).boolean("ok"));
		if (answers) {
			const std::string bye = next_of(target, "BYE");
			ASSERT_TRUE(target.send_text(reply_to(bye, 200, "OK")));
		}
		else {
			const std::string cancel = next_of(target, "CANCEL");
			ASSERT_TRUE(target.send_text(reply_to(cancel, 200,
							      "OK")));
			ASSERT_TRUE(target.send_text(answer_tagged(target, inv,
				487, "Request Terminated", "t")));
		}
		ASSERT_TRUE(wait_state(placed, "ended", from).valid());
		if (c.then == Then::REFERRER_LEFT)
			continue;
		EXPECT_EQ(0u, final_sipfrag(bob, refer_cseq, &seen)
			  .rfind(c.frag, 0));
		expect_transfer_failed(d.id, from);
		hang_up(d.id);
	}
}

/* An INVITE with Replaces ends the call it names: only a dialog named
 * whole (its Call-ID, this side's tag as to-tag and the peer's as
 * from-tag) is replaced. A Call-ID with a wrong, missing or swapped tag is
 * refused with 481, early-only on a call that is up with 486, and a call
 * that rings here (an early dialog this side did not start) with 481; the
 * calls named stay as they were. An early dialog that this side started
 * is replaced, and so, at last, is the call named whole. */
TEST_F(HostileRefer, AnInviteWithReplacesMustNameTheWholeDialog)
{
	SipWire bob(false, port), rita(false, port), dave(false, port);
	/* An early dialog that this side started, before the user answers
	 * a call (dialled after, it would hold that call). */
	size_t from = core->event_count();
	const Json dial = core->command("call.dial", "\"to\":\"sip:dave@" +
					dave.local() + "\"", WAIT);
	ASSERT_TRUE(dial.boolean("ok")) << dial.text();
	const std::string dinv = next_of(dave, "INVITE");
	ASSERT_TRUE(dave.send_text(answer_tagged(dave, dinv, 180, "Ringing",
						 "dv")));
	const std::string did = header(dinv, "Call-ID");
	ASSERT_TRUE(wait_state(did, "ringing", from).valid());

	Dialog d;
	answered_call(bob, &d);
	const std::string ours = tag_of(d.to), bobs = tag_of(d.from);

	from = core->event_count();
	const std::string rinv = invite(rita, "<sip:rita@" + rita.local() +
					">", "application/sdp", sdp);
	ASSERT_TRUE(rita.send_text(rinv));
	std::string ringing;
	ASSERT_EQ(180, rita.next_answer(&ringing, WAIT)) << ringing;
	const std::string rid = header(rinv, "Call-ID");
	ASSERT_TRUE(wait_state(rid, "incoming", from).valid());

	const struct {
		std::string replaces;
		int code;
	} refused[] = {
		{d.id + ";to-tag=x" + ours + ";from-tag=" + bobs, 481},
		{d.id + ";to-tag=" + ours + ";from-tag=x" + bobs, 481},
		{d.id, 481},
		{d.id + ";to-tag=" + ours, 481},
		{d.id + ";from-tag=" + bobs, 481},
		{d.id + ";to-tag=" + bobs + ";from-tag=" + ours, 481},
		{"x" + d.id + ";to-tag=" + ours + ";from-tag=" + bobs, 481},
		{d.id + ";to-tag=" + ours + ";from-tag=" + bobs +
		 ";early-only", 486},
		{rid + ";to-tag=" + tag_of(header(ringing, "To")) +
		 ";from-tag=" + tag_of(header(rinv, "From")), 481},
	};
	for (const auto &r : refused) {
		SCOPED_TRACE(r.replaces);
		SipWire carol(false, port);
		std::string inv = invite(carol, "<sip:carol@" + carol.local() +
					 ">", "application/sdp", sdp);
		replace_all(inv, "Max-Forwards: 70\r\n", "Max-Forwards: 70\r\n"
			    "Replaces: " + r.replaces + "\r\n");
		std::string answer;
		EXPECT_EQ(r.code, request(carol, inv, &answer)) << answer;
		ASSERT_TRUE(carol.send_text(ack_of(inv, answer)));
		expect_up_alone(d.id);
		EXPECT_EQ("incoming", listed_state(rid));
		EXPECT_EQ("ringing", listed_state(did));
	}

	/* Named whole, with their parameters in another order: the early
	 * dialog that this side started, then the call that is up. */
	const std::string named[] = {
		did + ";from-tag=dv;early-only;to-tag=" +
			tag_of(header(dinv, "From")),
		d.id + ";from-tag=" + bobs + ";to-tag=" + ours,
	};
	for (const std::string &replaces : named) {
		SCOPED_TRACE(replaces);
		SipWire carol(false, port);
		std::string inv = invite(carol, "<sip:carol@" + carol.local() +
					 ">", "application/sdp", sdp);
		replace_all(inv, "Max-Forwards: 70\r\n", "Max-Forwards: 70\r\n"
			    "Replaces: " + replaces + "\r\n");
		const std::string old_id = replaces.substr(0,
							   replaces.find(';'));
		from = core->event_count();
		ASSERT_TRUE(carol.send_text(inv));
		std::string answer;
		EXPECT_EQ(180, carol.next_answer(&answer, WAIT)) << answer;
		const Json ended = wait_state(old_id, "ended", from);
		ASSERT_TRUE(ended.valid());
		EXPECT_NE(std::string::npos, ended.str("reason").find(
			" replaced")) << ended.text();
		hang_up_ringing(carol, from);
	}
	EXPECT_FALSE(next_of(dave, "CANCEL").empty());
	EXPECT_FALSE(next_of(bob, "BYE").empty());
	ASSERT_TRUE(core->command("call.hangup", "\"call\":\"" + rid + "\"",
				  WAIT).boolean("ok"));
	std::string answer;
	EXPECT_EQ(486, final_answer(rita, rinv, &answer)) << answer;
}

/* The NOTIFYs of a transfer that the core asked for: a status line with
 * an empty reason phrase is a status line (RFC 3261 allows it); its 200
 * completes the transfer. */
TEST_F(HostileRefer, ASipfragWithAnEmptyReasonPhraseIsTaken)
{
	SipWire wire(false, port);
	Dialog d;
	answered_call(wire, &d);
	const size_t from = core->event_count();
	transfer_taken(wire, d);
	EXPECT_EQ(200, notify_sipfrag(wire, d, "SIP/2.0 180 ", false));
	EXPECT_EQ(200, notify_sipfrag(wire, d, "SIP/2.0 200 ", true));
	const Json ended = wait_state(d.id, "ended", from);
	ASSERT_TRUE(ended.valid());
	EXPECT_EQ("Call transfered", ended.str("reason"));
	for (const Json &ev : core->events_named("call.transfer_failed"))
		EXPECT_NE(d.id, ev.str("call")) << ev.text();
}

/* A peer of a call that the user accepted REFERs the line to a target
 * whose URI carries header lines, a second request, or a Replaces that
 * is not one: each REFER is refused with 400, directly and through the
 * line's outbound proxy, and nothing is dialled. A well-formed Replaces
 * still places the attended transfer's call: its INVITE carries the
 * Replaces written again from its parts and nothing else of the peer's,
 * and so does the INVITE that answers the proxy's challenge with the
 * line's credentials. */
TEST_F(HostileRefer, AReferToThatWritesLinesIsRefused)
{
	for (const bool proxied : {false, true}) {
		SCOPED_TRACE(proxied ? "through the line's proxy" : "direct");
		SipWire target(false, port), bob(false, port);
		ASSERT_TRUE(target.ok() && bob.ok());
		const std::string user = proxied ? "carl" : "alice";
		if (proxied)
			add_proxied_line(target.local());
		Dialog d;
		answered_call(bob, &d, user);
		expect_refused_refer_tos(bob, d, target.local());

		std::string answer;
		ASSERT_EQ(202, refer_to(bob, d,
					well_formed_refer_to(target.local()),
					&answer)) << answer;
		std::string placed = next_of(target, "INVITE");
		EXPECT_EQ(rewritten, placed_replaces(placed));
		expect_clean_request(placed, target.local());
		if (proxied) {
			placed = challenged(target, placed);
			EXPECT_EQ(rewritten, placed_replaces(placed));
			expect_clean_request(placed, target.local());
		}
		refused_then_hung_up(target, placed, bob, d);
		if (proxied) {
			ASSERT_TRUE(core->command("account.remove",
				"\"account\":\"l2\"", WAIT).boolean("ok"));
		}
	}
}

/* A REFER names one target and an INVITE replaces one dialog: a REFER
 * with two Refer-To headers and an INVITE with two Replaces headers
 * (naming the same call, or another and this one) are refused with 400;
 * nothing is dialled and the call named stays up. */
TEST_F(HostileRefer, TwoTargetsOrTwoReplacedDialogsAreRefused)
{
	SipWire bob(false, port), target(false, port);
	Dialog d;
	answered_call(bob, &d);
	const std::string carol = "<sip:carol@" + target.local() + ">";
	for (const std::string &second : {carol, std::string(
		     "<sip:dave@" + target.local() + ">")}) {
		SCOPED_TRACE(second);
		std::string answer;
		EXPECT_EQ(400, request(bob, in_dialog(bob, d, "REFER",
			"Refer-To: " + carol + "\r\nRefer-To: " + second +
			"\r\n"), &answer)) << answer;
		EXPECT_EQ(0u, transfers_of(d.id));
		expect_up_alone(d.id);
	}

	const std::string named = d.id + ";to-tag=" + tag_of(d.to) +
				  ";from-tag=" + tag_of(d.from);
	for (const std::string &first :
	     {named, std::string("other;to-tag=1;from-tag=2")}) {
		SCOPED_TRACE(first);
		SipWire caller(false, port);
		std::string inv = invite(caller, "<sip:carol@" +
					 caller.local() + ">",
					 "application/sdp", sdp);
		replace_all(inv, "Max-Forwards: 70\r\n", "Max-Forwards: 70\r\n"
			    "Replaces: " + first + "\r\nReplaces: " + named +
			    "\r\n");
		std::string answer;
		EXPECT_EQ(400, request(caller, inv, &answer)) << answer;
		ASSERT_TRUE(caller.send_text(ack_of(inv, answer)));
		expect_up_alone(d.id);
	}
	/* The calls are as they were: a REFER still transfers. */
	std::set<std::string> seen;
	transfer_refused_there(bob, d, target, "carol", &seen);
	hang_up(d.id);
}

/* The peer refers the line to a target that is refused and hangs up at
 * the same moment: its BYE right behind the REFER, or before it. The
 * REFER is refused (400, or 481 once the dialog is gone), the BYE taken,
 * the call ends without a transfer, and the line goes on. */
TEST_F(HostileRefer, ARefusedReferAndAHangUpAtOnce)
{
	for (const bool bye_first : {false, true}) {
		SCOPED_TRACE(bye_first ? "BYE first" : "REFER first");
		SipWire bob(false, port), target(false, port);
		Dialog d;
		answered_call(bob, &d);
		const size_t from = core->event_count();
		const std::string refer = in_dialog(bob, d, "REFER",
			"Refer-To: <sip:carol@" + target.local() +
			">;x=1 SIP/2.0 X\r\n");
		const std::string bye = in_dialog(bob, d, "BYE", "");
		ASSERT_TRUE(bob.send_text(bye_first ? bye : refer));
		ASSERT_TRUE(bob.send_text(bye_first ? refer : bye));
		std::string answer;
		const int code = final_answer(bob, refer, &answer);
		EXPECT_TRUE(code == 400 || code == 481) << answer;
		ASSERT_TRUE(wait_state(d.id, "ended", from).valid());
		EXPECT_EQ(200, options(bob));
		EXPECT_EQ(0u, transfers_of(d.id));
		EXPECT_EQ("", listed_state(d.id));
	}
}

/* The line's outbound proxy is a real SIP server that challenges every
 * INVITE (Kamailio), and the target a phone registered there. A REFER
 * whose Refer-To writes text after the URI is refused with 400 and
 * nothing reaches the server; one whose header parameters carry quotes
 * and commas places the call: the server takes the line's credentials
 * for the clean URI and the target rings. */
TEST_F(HostileRefer, ThroughAChallengingServerOnlyTheCleanUriIsSigned)
{
	Kamailio server({{"carl", "secret"}, {"carol", "secret"}});
	ASSERT_EQ(0, server.start()) << server.log();
	CoreProcess carol;
	ASSERT_EQ(0, carol.start());
	ASSERT_TRUE(carol.command("account.add", "\"account\":{\"id\":\"l1\","
		"\"uri\":\"" + Kamailio::aor("carol") + "\",\"proxy\":\"" +
		server.proxy() + "\",\"auth_user\":\"carol\","
		"\"password\":\"secret\"}").boolean("ok"));
	ASSERT_TRUE(carol.wait_for([](const Json &ev) {
		return ev.str("ev") == "account.state" &&
		       ev.str("state") == "registered";
	}).valid()) << server.log();
	add_proxied_line("127.0.0.1:" + std::to_string(server.port()));

	SipWire bob(false, port);
	Dialog d;
	answered_call(bob, &d, "carl");
	const std::string uri = "<" + Kamailio::aor("carol");
	std::string answer;
	for (const std::string &value : {uri + ">;x=1 SIP/2.0 X",
		     uri + ">;x=\"1, response=\"0"}) {
		SCOPED_TRACE(value);
		EXPECT_EQ(400, refer_to(bob, d, value, &answer)) << answer;
	}
	EXPECT_EQ(0u, transfers_of(d.id));

	ASSERT_EQ(202, refer_to(bob, d, uri + ">;x=\"1\\\", response=\\\"0\"",
				&answer)) << answer;
	const Json rings = carol.wait_for([](const Json &ev) {
		return ev.str("ev") == "call.state" &&
		       ev.str("state") == "incoming";
	});
	EXPECT_TRUE(rings.valid()) << server.log();
	EXPECT_EQ(1u, transfers_of(d.id));
	std::string placed;
	for (const Json &ev : core->events_named("call.transferred"))
		if (ev.str("call") == d.id)
			placed = ev.str("new_call");
	const size_t from = core->event_count();
	ASSERT_TRUE(core->command("call.hangup", "\"call\":\"" + placed +
				  "\"", WAIT).boolean("ok"));
	EXPECT_TRUE(wait_state(placed, "ended", from).valid());
	hang_up(d.id);
	ASSERT_TRUE(core->command("account.remove", "\"account\":\"l2\"",
				  WAIT).boolean("ok"));
}

/* Over TCP a Refer-To's Replaces may carry a whole second request after
 * the end of the INVITE: refused. The proxy that the line reaches over
 * TCP reads one request per message: the INVITE of a well-formed
 * Replaces, then the ACK of its refusal. */
TEST_F(HostileRefer, ASecondRequestInAReferToReachesNoProxyOverTcp)
{
	SipListener proxy;
	ASSERT_TRUE(proxy.ok());
	ASSERT_TRUE(core->command("account.add", "\"account\":{\"id\":\"l3\","
		"\"uri\":\"sip:dan@127.0.0.1\",\"register\":false,"
		"\"proxy\":\"sip:" + proxy.local() + ";transport=tcp;lr\"}",
		WAIT).boolean("ok"));
	SipWire bob(false, port);
	Dialog d;
	answered_call(bob, &d, "dan");
	/* Any target: the proxy takes every request. */
	const std::string target = "127.0.0.1:9";
	std::string answer;
	EXPECT_EQ(400, refer_to(bob, d, "<sip:carl@" + target + "?Replaces="
		"abc%3Bto-tag%3D1%3Bfrom-tag%3D2%0D%0AContent-Length:%200"
		"%0D%0A%0D%0AMESSAGE%20sip:boss%40corp.example%20SIP/2.0"
		"%0D%0AX-Inj:%201>", &answer)) << answer;
	EXPECT_EQ(0u, transfers_of(d.id));

	ASSERT_EQ(202, refer_to(bob, d, well_formed_refer_to(target), &answer))
		<< answer;
	std::string inv, ack;
	ASSERT_TRUE(proxy.next_message(&inv, WAIT));
	EXPECT_EQ(0u, inv.rfind("INVITE sip:carl@" + target, 0)) << inv;
	EXPECT_EQ(rewritten, placed_replaces(inv));
	ASSERT_TRUE(proxy.send_text(answer_from(proxy.local(), inv, 486,
						"Busy Here", "busy")));
	ASSERT_TRUE(proxy.next_message(&ack, WAIT));
	EXPECT_EQ(0u, ack.rfind("ACK sip:carl@" + target, 0)) << ack;
	std::set<std::string> seen;
	EXPECT_EQ(0u, final_sipfrag(bob, d.cseq, &seen)
		  .rfind("SIP/2.0 486 Busy Here", 0));
	EXPECT_EQ(1u, transfers_of(d.id));
	hang_up(d.id);
	ASSERT_TRUE(core->command("account.remove", "\"account\":\"l3\"",
				  WAIT).boolean("ok"));
}

} // namespace
