// SIP from the network that leaves parts out or asks for what can't be
// done, written by hand to a core in this process: callers without a user
// part or a display name (with do-not-disturb on and off), an offer in a
// multipart body whose boundary is empty, an OPTIONS answer without a
// reason phrase, a REFER to a target that can't be called or whose call
// fails, an INVITE with the Call-ID of a call in progress, a
// transfer's NOTIFY whose status code is no status code, and text that
// would come back with a line break of the peer's. Each gets its
// answer, and nothing of it is made of memory that was never written: the
// test command also runs this suite under valgrind's memcheck (label
// "memcheck"), which sees reads of such memory where AddressSanitizer does
// not. Its waits are long enough for that, since only a hang misses them.
#include "hostile_wire.h"

#include <functional>
#include <map>
#include <vector>

namespace {

class HostileSip : public HostileWire {};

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

/* A REFER that asks for what can't be called (another scheme, no address,
 * a number too long for one, a target too long to be told whole) is
 * refused: no transfer starts, and the call stays as it was. */
TEST_F(HostileSip, AReferToATargetThatCannotBeCalledIsRefused)
{
	const std::string long_user(300, '1');
	const struct {
		std::string refer_to;
		int code;
	} targets[] = {
		{"<mailto:bob@example.com>", 416},
		{"<http://example.com/call>", 416},
		{"<>", 400},
		{"<sip:>", 400},
		{"<tel:" + long_user + ">", 400},
		{"<tel:" + std::string(33, '5') + ">", 400},
		{"<tel:555@127.0.0.1>", 400},
		{"<sip:" + long_user + "@127.0.0.1>", 400},
	};
	SipWire wire(false, port);
	Dialog d;
	answered_call(wire, &d);
	for (const auto &t : targets) {
		SCOPED_TRACE(t.refer_to.substr(0, 40));
		std::string answer;
		EXPECT_EQ(t.code, request(wire, in_dialog(wire, d, "REFER",
			"Refer-To: " + t.refer_to + "\r\n"), &answer)) << answer;
		expect_up_alone(d.id);
	}
	for (const char *ev : {"call.transferred", "call.transfer_failed"})
		for (const Json &e : core->events_named(ev))
			EXPECT_NE(d.id, e.str("call")) << e.text();
	hang_up(d.id);
}

/* A REFER whose call can't be placed: to the line itself or to another
 * line of this side (the call comes back with its own Call-ID and is
 * refused there, so that no two calls share an id), to a number that no
 * route carries. Each fails: the referrer hears what the placed call
 * heard in a final NOTIFY, the call hears it as the transfer's failure
 * and goes on. */
TEST_F(HostileSip, AReferWhoseCallFailsEndsWithoutASecondCallOfItsId)
{
	const struct {
		std::string refer_to;
		const char *status;   /* of the final sipfrag */
	} targets[] = {
		{"<" + line() + ">", "482"},
		{"<sip:carol@127.0.0.1:" + std::to_string(port) + ">", "482"},
		{"<tel:5551234>", "500"},
	};
	const Line carol("carol");
	SipWire wire(false, port);
	Dialog d;
	answered_call(wire, &d);
	std::set<std::string> seen;
	for (const auto &t : targets) {
		SCOPED_TRACE(t.refer_to);
		const size_t from = core->event_count();
		std::string answer;
		ASSERT_EQ(202, request(wire, in_dialog(wire, d, "REFER",
			"Refer-To: " + t.refer_to + "\r\n"), &answer)) << answer;

		std::string frag;
		do {
			frag = next_sipfrag(wire, d.cseq, &seen);
			ASSERT_FALSE(frag.empty());
		} while (frag.rfind("SIP/2.0 100 ", 0) == 0);
		const std::string status = std::string("SIP/2.0 ") + t.status +
					   " ";
		ASSERT_EQ(0u, frag.rfind(status, 0)) << frag;
		const std::string reason = frag.substr(status.size(),
						       frag.find('\r') -
						       status.size());

		const Json failed = core->wait_for([&d](const Json &ev) {
			return ev.str("ev") == "call.transfer_failed" &&
			       ev.str("call") == d.id;
		}, WAIT, from);
		ASSERT_TRUE(failed.valid());
		EXPECT_NE(std::string::npos, failed.str("reason").find(reason))
			<< failed.text() << " " << frag;
		expect_up_alone(d.id);

		/* Every call told of since the REFER went one way only. */
		std::map<std::string, std::string> dirs;
		const std::vector<Json> events = core->events();
		for (size_t i = from; i < events.size(); i++) {
			const Json &ev = events[i];
			if (ev.str("ev") != "call.state" ||
			    ev.str("dir").empty())
				continue;
			auto it = dirs.emplace(ev.str("call"),
					       ev.str("dir")).first;
			EXPECT_EQ(it->second, ev.str("dir")) << ev.text();
		}
	}
	hang_up(d.id);
}

/* An INVITE with the Call-ID of a call in progress (its caller's, with
 * another tag: as one INVITE forked to two lines would come) is refused,
 * never made a second call of that id. */
TEST_F(HostileSip, AnInviteWithTheCallIdOfACallInProgressIsRefused)
{
	SipWire wire(false, port);
	Dialog d;
	answered_call(wire, &d);
	std::string again = invite(wire, "<sip:bob@" + wire.local() + ">",
				   "application/sdp", sdp);
	replace_all(again, "Call-ID: " + header(again, "Call-ID") + "\r\n",
		    "Call-ID: " + d.id + "\r\n");
	std::string answer;
	EXPECT_EQ(482, request(wire, again, &answer)) << answer;
	expect_up_alone(d.id);
	hang_up(d.id);
}

/* The NOTIFYs of a transfer that the core asked for: a status line whose
 * code is not three digits worth 100 to 699 is a malformed sipfrag (400,
 * and nothing changes); a final 486 then fails the transfer, once. */
TEST_F(HostileSip, ASipfragStatusCodeOutside100To699IsMalformed)
{
	SipWire wire(false, port);
	Dialog d;
	answered_call(wire, &d);
	const size_t from = core->event_count();
	transfer_taken(wire, d);

	const struct {
		const char *frag;
		int code;
	} notifies[] = {
		{"SIP/2.0 4294967496 OK", 400},
		{"SIP/2.0 99999999999999999999 OK", 400},
		{"SIP/2.0 700 OK", 400},
		{"SIP/2.0 099 Early", 400},
		{"SIP/2.0 0200 OK", 400},
		{"SIP/2.0 20 OK", 400},
		{"SIP/2.0 180 Ringing", 200},
		{"SIP/2.0 486 Busy Here", 200},
	};
	const size_t last = sizeof(notifies) / sizeof(notifies[0]) - 1;
	for (size_t i = 0; i <= last; i++) {
		const auto &n = notifies[i];
		SCOPED_TRACE(n.frag);
		EXPECT_EQ(n.code, notify_sipfrag(wire, d, n.frag, i == last));
	}

	const Json failed = core->wait_for([&d](const Json &ev) {
		return ev.str("ev") == "call.transfer_failed" &&
		       ev.str("call") == d.id;
	}, WAIT, from);
	ASSERT_TRUE(failed.valid());
	EXPECT_EQ("486 Busy Here", failed.str("reason"));
	expect_up_alone(d.id);
	for (const Json &ev : core->events_named("call.state"))
		EXPECT_FALSE(ev.str("call") == d.id &&
			     ev.str("state") == "ended") << ev.text();
	hang_up(d.id);
}

/* An OPTIONS to the line with more header lines (each ending in CR LF)
 * and that Call-ID. */
std::string options_with(const SipWire &wire, const std::string &callid,
			 const std::string &more)
{
	return "OPTIONS sip:alice@127.0.0.1 SIP/2.0\r\n"
	       "Via: SIP/2.0/UDP " + wire.local() + ";branch=z9hG4bK" +
	       std::to_string(std::hash<std::string>{}(callid)) + "\r\n"
	       "From: <sip:bob@" + wire.local() + ">;tag=o1\r\n"
	       "To: <sip:alice@127.0.0.1>\r\n"
	       "Call-ID: " + callid + "\r\n"
	       "CSeq: 1 OPTIONS\r\n" + more +
	       "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
}

/* What a peer writes comes back without a line break of its own: a header
 * continued on a second line is one line in the answer that copies it; a
 * message with a CR that ends no line is dropped (the next one is answered
 * first); an offer with one in a line is refused with 488; an "a=mid"
 * that is no token is not echoed in the answer, a token is. */
TEST_F(HostileSip, APeersTextComesBackWithoutALineBreak)
{
	SipWire wire(false, port);
	ASSERT_TRUE(wire.ok());
	std::string answer;
	EXPECT_EQ(200, request(wire, options_with(wire, "fold1\r\n X-Inj: 1",
						  "X-Note: a\r\n\tb\r\n"),
			       &answer)) << answer;
	EXPECT_EQ("fold1   X-Inj: 1", header(answer, "Call-ID"));
	EXPECT_EQ(std::string::npos, answer.find("\r\n ")) << answer;
	EXPECT_EQ(std::string::npos, answer.find("\r\n\t")) << answer;

	ASSERT_TRUE(wire.send_text(options_with(wire, "cr1\rX-Inj: 1", "")));
	EXPECT_EQ(200, request(wire, options_with(wire, "after1", ""),
			       &answer)) << answer;
	EXPECT_EQ("after1", header(answer, "Call-ID"));

	std::string offer = sdp;
	offer += "a=mid:1\rX-Inj: 1\r\n";
	EXPECT_EQ(488, request(wire, invite(wire, "<sip:bob@" + wire.local() +
					    ">", "application/sdp", offer),
			       &answer)) << answer;

	const struct {
		const char *mid;
		const char *echoed;   /* "": none */
	} mids[] = {
		{"a=mid:x<y>", ""},
		{"a=mid:a1", "a=mid:a1\r\n"},
	};
	for (const auto &m : mids) {
		SCOPED_TRACE(m.mid);
		SipWire caller(false, port);
		const size_t from = core->event_count();
		const std::string inv = invite(caller, "<sip:bob@" +
			caller.local() + ">", "application/sdp",
			std::string(sdp) + m.mid + "\r\n");
		ASSERT_TRUE(caller.send_text(inv));
		const std::string id = header(inv, "Call-ID");
		ASSERT_TRUE(core->wait_for([&id](const Json &ev) {
			return ev.str("ev") == "call.state" &&
			       ev.str("call") == id &&
			       ev.str("state") == "incoming";
		}, WAIT, from).valid());
		ASSERT_TRUE(core->command("call.answer", "\"call\":\"" + id +
					  "\"", WAIT).boolean("ok"));
		std::string ok;
		ASSERT_EQ(200, final_answer(caller, inv, &ok)) << ok;
		const std::string body = caller.body();
		Dialog d;
		d.id = id;
		d.from = header(inv, "From");
		d.to = header(ok, "To");
		const std::string contact = header(ok, "Contact");
		d.target = contact.substr(1, contact.find('>') - 1);
		ASSERT_TRUE(caller.send_text(in_dialog(caller, d, "ACK", "")));
		if (*m.echoed)
			EXPECT_NE(std::string::npos, body.find(m.echoed)) << body;
		else
			EXPECT_EQ(std::string::npos, body.find("a=mid")) << body;
		hang_up(id);
	}
}

/* A caller's Contact and Record-Route become the request line and the
 * Route of the line's own requests in the call (its BYE): an INVITE with
 * a control character other than HTAB in either is dropped whole,
 * unanswered (the next request is answered first), and no call rings for
 * it; the same INVITE without it rings. */
TEST_F(HostileSip, AControlCharacterInAContactOrRouteIsDropped)
{
	/* "H" stands for the caller's address. */
	const struct {
		const char *name;
		std::string contact;
		std::string route;
	} cases[] = {
		{"an ESC in the Contact", "<sip:bob@H;x=\x1b[2J>", ""},
		{"a VT in the Contact", "<sip:bob\x0b@H>", ""},
		{"a DEL in the Contact", "<sip:bob@H>;x=1\x7f", ""},
		{"an ESC in the Record-Route", "<sip:bob@H>",
		 "<sip:H;lr;x=\x1b>"},
		{"a DEL in the Record-Route", "<sip:bob@H>", "<sip:H;lr>\x7f"},
		{"a BEL in the Record-Route", "<sip:bob@H>", "<sip:H;lr>;x=\a"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		for (const bool clean : {false, true}) {
			SipWire wire(false, port);
			ASSERT_TRUE(wire.ok());
			const std::string at = wire.local();
			std::string contact = c.contact, route = c.route;
			if (clean) {
				contact = "<sip:bob@H>";
				if (!route.empty())
					route = "<sip:H;lr>";
			}
			replace_all(contact, "H", at);
			replace_all(route, "H", at);
			std::string inv = invite(wire, "<sip:bob@" + at + ">",
						 "application/sdp", sdp);
			replace_all(inv, "Contact: <sip:" + at + ">\r\n",
				    "Contact: " + contact + "\r\n" +
				    (route.empty() ? "" : "Record-Route: " +
				     route + "\r\n"));
			const size_t from = core->event_count();
			ASSERT_TRUE(wire.send_text(inv));
			if (clean) {
				std::string ringing;
				EXPECT_EQ(180, wire.next_answer(&ringing, WAIT))
					<< ringing;
				hang_up_ringing(wire, from);
				continue;
			}
			const std::string probe = "after-" + header(inv,
								     "Call-ID");
			std::string answer;
			EXPECT_EQ(200, request(wire, options_with(wire, probe,
							      ""), &answer))
				<< answer;
			EXPECT_EQ(probe, header(answer, "Call-ID"));
			const std::string id = header(inv, "Call-ID");
			for (const Json &ev : core->events_named("call.state"))
				EXPECT_NE(id, ev.str("call")) << ev.text();
		}
	}
}

} // namespace
