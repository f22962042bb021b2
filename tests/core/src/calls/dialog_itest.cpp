// Busy lamps against a real dialog-event server: the lamp of a line
// follows a real call between two other phones.
#include "kamailio_lines.h"
#include "../line_fixture.h"
#include "sipp.h"

#include <set>

namespace {

using ms = std::chrono::milliseconds;

/* The first "dialog.state" of target from index `from` on whose calls
 * satisfy pred. */
Json wait_lamp(CoreProcess &p, const std::string &target,
	       bool (*pred)(const Json &calls), size_t from = 0)
{
	return p.wait_for([&](const Json &ev) {
		return ev.str("ev") == "dialog.state" &&
		       ev.str("target") == target && ev.boolean("supported") &&
		       pred(ev.obj("calls"));
	}, ms(20000), from);
}

std::string call_id_of(const std::string &msg)
{
	const size_t at = msg.find("Call-ID:");
	return at == std::string::npos
		? "" : msg.substr(at, msg.find('\r', at) - at);
}

/* The dialog SUBSCRIBEs (not their retransmissions or authenticated
 * repeats: each new CSeq once) that the phone sent so far. */
size_t subscribes(CoreProcess &p)
{
	std::set<std::string> seen;
	(void)p.wait_for([&](const Json &ev) {
		const std::string m = ev.str("msg");
		if (ev.str("ev") == "sip.trace" && ev.str("dir") == "tx" &&
		    m.rfind("SUBSCRIBE ", 0) == 0 &&
		    m.find("Event: dialog") != std::string::npos)
			seen.insert(call_id_of(m));
		return false;
	}, ms(0));
	return seen.size();
}

std::string first_state(const Json &calls)
{
	return calls.count() ? Json(calls.obj("0")).str("state") : "";
}

} // namespace

TEST_F(KamailioLines, LampFollowsRealCallIntegration)
{
	CoreProcess &alice = phone("alice");
	CoreProcess &bob = phone("bob");
	CoreProcess &carol = phone("carol");

	ASSERT_TRUE(carol.command("sip.trace").boolean("ok"));
	Json r = carol.command("dialog.watch",
			       "\"account\":\"l1\",\"targets\":[\"bob\"]");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	ASSERT_TRUE(wait_lamp(carol, "bob", [](const Json &calls) {
		return calls.count() == 0;
	}).valid()) << server.log();

	/* A registration refresh from the same address keeps the
	 * subscriptions. */
	const size_t subscribed = subscribes(carol);
	EXPECT_LE(1u, subscribed); /* bob, and the own address when traced */
	const size_t refreshed = carol.event_count();
	ASSERT_TRUE(carol.command("account.register",
				  "\"account\":\"l1\"").boolean("ok"));
	ASSERT_TRUE(carol.wait_for([](const Json &ev) {
		return ev.str("ev") == "account.state" &&
		       ev.str("state") == "registered";
	}, ms(15000), refreshed).valid());
	EXPECT_EQ(subscribed, subscribes(carol));

	r = alice.command("call.dial", "\"to\":\"sip:bob@127.0.0.1\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	const Json incoming = bob.wait_for([](const Json &ev) {
		return ev.str("ev") == "call.state" &&
		       ev.str("state") == "incoming";
	}, ms(15000));
	ASSERT_TRUE(incoming.valid()) << server.log();

	const Json ringing = wait_lamp(carol, "bob", [](const Json &calls) {
		return first_state(calls) == "early";
	});
	ASSERT_TRUE(ringing.valid()) << server.log();
	EXPECT_NE("initiator", Json(ringing.obj("calls").obj("0")).str("direction"));

	r = bob.command("call.answer",
			"\"call\":\"" + incoming.str("call") + "\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	ASSERT_TRUE(wait_lamp(carol, "bob", [](const Json &calls) {
		return first_state(calls) == "confirmed";
	}).valid()) << server.log();

	const size_t before = carol.event_count();
	r = bob.command("call.hangup",
			"\"call\":\"" + incoming.str("call") + "\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	ASSERT_TRUE(wait_lamp(carol, "bob", [](const Json &calls) {
		return calls.count() == 0;
	}, before).valid()) << server.log();
}

namespace {

/* A "dialog.state" of the line's own address. */
bool is_own_lamp(const Json &ev)
{
	return ev.str("ev") == "dialog.state" && !ev.has("target");
}

bool own_lamp_lists(const Json &ev, const std::string &call_id,
		    const std::string &state)
{
	if (!is_own_lamp(ev))
		return false;
	const Json calls = ev.obj("calls");
	for (size_t i = 0; i < calls.count(); i++) {
		const Json c = calls.obj(std::to_string(i).c_str());
		if ((call_id.empty() || c.str("call_id") == call_id) &&
		    (state.empty() || c.str("state") == state))
			return true;
	}
	return false;
}

/* The server reports every call of a line to each phone that watches
 * the line's own address, the phone that makes the call included: that
 * phone never takes its own call, nor its diagnostics' test call, for
 * one up on another phone, while the line's other phone does. */
TEST_F(KamailioLines, OwnCallsAreNotCallsElsewhereIntegration)
{
	CoreProcess &here = phone("alice");
	CoreProcess &desk = phone("alice");
	CoreProcess &bob = phone("bob");
	/* Both phones hear of their line before its first call: what the
	 * server tells a subscription begins with the subscription. */
	for (CoreProcess *p : {&here, &desk})
		ASSERT_TRUE(p->wait_for(is_own_lamp, ms(20000)).valid())
			<< server.log();

	const struct {
		const char *what, *cmd, *args;
	} calls[] = {
		{"a call", "call.dial", "\"to\":\"sip:bob@127.0.0.1\""},
		{"the test call", "diag.call_test",
		 "\"account\":\"l1\",\"to\":\"bob\",\"seconds\":3"},
	};
	for (const auto &c : calls) {
		SCOPED_TRACE(c.what);
		const size_t from_here = here.event_count();
		const size_t from_desk = desk.event_count();
		const size_t from_bob = bob.event_count();
		Json r = here.command(c.cmd, c.args);
		ASSERT_TRUE(r.boolean("ok")) << r.text();
		const Json incoming = bob.wait_for([](const Json &ev) {
			return ev.str("ev") == "call.state" &&
			       ev.str("state") == "incoming";
		}, ms(15000), from_bob);
		ASSERT_TRUE(incoming.valid()) << server.log();
		r = bob.command("call.answer",
				"\"call\":\"" + incoming.str("call") + "\"");
		ASSERT_TRUE(r.boolean("ok")) << r.text();

		/* The line's other phone is told of this very call, known by
		 * its Call-ID rather than by coming first in a list that may
		 * still hold the call before it... */
		const std::string call_id = incoming.str("call");
		ASSERT_TRUE(desk.wait_for([&](const Json &ev) {
			return own_lamp_lists(ev, call_id, "");
		}, ms(20000), from_desk).valid()) << server.log();

		/* ...until it ends, and so is the phone that made it, which
		 * leaves it out each time it is told. */
		const size_t ending = desk.event_count();
		(void)here.command("call.hangup", "\"call\":\"" + call_id + "\"");
		(void)bob.command("call.hangup", "\"call\":\"" + call_id + "\"");
		ASSERT_TRUE(desk.wait_for([&](const Json &ev) {
			return is_own_lamp(ev) && !own_lamp_lists(ev, call_id, "");
		}, ms(20000), ending).valid()) << server.log();
		size_t told = 0;
		EXPECT_TRUE(here.wait_for([&](const Json &ev) {
			return is_own_lamp(ev) && ++told == 2;
		}, ms(20000), from_here).valid()) << told;
		(void)here.wait_for([&](const Json &ev) {
			EXPECT_FALSE(own_lamp_lists(ev, call_id, "")) << ev.text();
			return false;
		}, ms(0), from_here);
	}
}

/* A phone sends its INVITE again when the server is slow to answer it:
 * the server makes one call of both copies, and once that call ends the
 * line's lamp lists it no more. */
TEST_F(KamailioLines, ACallSentTwiceEndsOnceIntegration)
{
	CoreProcess &desk = phone("alice");
	CoreProcess &bob = phone("bob");
	ASSERT_TRUE(desk.wait_for(is_own_lamp, ms(20000)).valid())
		<< server.log();

	const size_t from_desk = desk.event_count();
	/* At load the server's 100 to the first copy can come before the
	 * copy is sent: the caller passes it over instead of giving up. */
	Sipp alice("call_uac_proxy_again.xml", free_udp_port(), {
		"-key", "caller", "alice", "-s", "bob", "-au", "alice",
		"-ap", "secret", "-m", "1",
		"-default_behaviors", "all,-abortunexp"},
		"127.0.0.1:" + std::to_string(server.port()));
	const Json incoming = bob.wait_for([](const Json &ev) {
		return ev.str("ev") == "call.state" &&
		       ev.str("state") == "incoming";
	}, ms(15000));
	ASSERT_TRUE(incoming.valid()) << alice.output() << server.log();
	const std::string call_id = incoming.str("call");
	ASSERT_TRUE(bob.command("call.answer", "\"call\":\"" + call_id +
				"\"").boolean("ok"));
	ASSERT_EQ(0, alice.wait(ms(60000))) << alice.output();

	bool listed = false;
	EXPECT_TRUE(desk.wait_for([&](const Json &ev) {
		if (own_lamp_lists(ev, call_id, ""))
			listed = true;
		else if (is_own_lamp(ev) && listed)
			return true;
		return false;
	}, ms(30000), from_desk).valid()) << listed << server.log();
}

class DialogIntegration : public LineFixture {};

/* The own-address lamp of a line: a NOTIFY without body makes it
 * supported, then a ringing dialog, then a full document without
 * dialogs empties it. */
TEST_F(DialogIntegration, OwnLampFollowsTheServersDocuments)
{
	start_core();
	Sipp server("dialog_notify.xml", free_udp_port());
	ASSERT_TRUE(add("{\"id\":\"l1\",\"uri\":\"sip:201@127.0.0.1:" +
			std::to_string(server.port()) + "\"}").boolean("ok"));

	const Json first = core.wait_for(is_own_lamp, ms(15000));
	ASSERT_TRUE(first.valid()) << server.output();
	EXPECT_TRUE(first.boolean("supported"));
	EXPECT_EQ(0u, first.obj("calls").count());
	EXPECT_EQ("l1", first.str("account"));

	const Json ringing = core.wait_for([](const Json &ev) {
		return is_own_lamp(ev) && ev.obj("calls").count() == 1;
	}, ms(15000));
	ASSERT_TRUE(ringing.valid()) << server.output();
	const Json dialog = ringing.obj("calls").obj("0");
	EXPECT_EQ("early", dialog.str("state"));
	EXPECT_EQ("Carol", dialog.str("remote_name"));
	size_t own = 0;
	const Json third = core.wait_for([&own](const Json &ev) {
		return is_own_lamp(ev) && ++own == 3;
	}, ms(15000));
	ASSERT_TRUE(third.valid()) << server.output();
	EXPECT_TRUE(third.boolean("supported"));
	EXPECT_EQ(0u, third.obj("calls").count());
}

} // namespace
