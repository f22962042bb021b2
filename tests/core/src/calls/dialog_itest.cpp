// Busy lamps against a real dialog-event server: the lamp of a line
// follows a real call between two other phones.
#include "kamailio_lines.h"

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

	Json r = carol.command("dialog.watch",
			       "\"account\":\"l1\",\"targets\":[\"bob\"]");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	ASSERT_TRUE(wait_lamp(carol, "bob", [](const Json &calls) {
		return calls.count() == 0;
	}).valid()) << server.log();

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
