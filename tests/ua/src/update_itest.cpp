// UPDATE (RFC 3311), which the Allow header of every INVITE and answer
// names: a refresh without body gets 200 in an early or confirmed dialog,
// an offer is answered once nothing waits for its answer (491 while an
// offer of ours does, 500 with a Retry-After while the peer's does), an
// offer with no voice codec in common gets 488, and an UPDATE for no
// dialog 481.
#include "../../core/src/call_fixture.h"

namespace {

using ms = std::chrono::milliseconds;

class UpdateIntegration : public CallFixture {};

/* The core calls; the callee sends its UPDATEs while it rings, once it
 * answered, and while the core's re-INVITE (a hold) waits for its
 * answer, which refuses it. */
TEST_F(UpdateIntegration, FromTheCalleeInEveryStateOfTheCall)
{
	start_core();
	add_line();
	Sipp *bob = callee("update_uas.xml", 0, 0, {"-m", "1"});
	const std::string id = dial(peer(bob->port()));
	ASSERT_TRUE(wait_state(id, "established").valid()) << bob->output();

	/* Held by the UPDATE, then resumed by the next. */
	Json held = wait_event("call.remote_hold", id);
	ASSERT_TRUE(held.valid()) << bob->output();
	EXPECT_EQ("true", held.str("hold"));
	Json resumed = core.wait_for([&](const Json &ev) {
		return ev.str("ev") == "call.remote_hold" &&
		       ev.str("call") == id && ev.str("hold") == "false";
	}, ms(10000));
	ASSERT_TRUE(resumed.valid()) << bob->output();
	EXPECT_TRUE(logged("offer refused: No voice codec in common"));

	/* The hold's re-INVITE, refused; then the UPDATE of no dialog. */
	ASSERT_TRUE(command("call.hold", id, "\"hold\":true").boolean("ok"));
	ASSERT_EQ(1u, bob->wait_messages([](const SippMsg &m) {
		return m.received && m.is_response(481);
	}, 1, ms(10000)).size()) << bob->output();
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	EXPECT_EQ(0, bob->wait(ms(10000))) << bob->output();
}

/* The core's line rings; the caller refreshes the early dialog and
 * offers in it before the INVITE's offer was answered. */
TEST_F(UpdateIntegration, FromTheCallerWhileTheCallRings)
{
	start_core();
	add_line();
	Sipp *bob = caller("update_uac_early.xml");
	Json in = wait_state("", "incoming");
	ASSERT_TRUE(in.valid()) << bob->output();
	const std::string id = in.str("call");
	ASSERT_EQ(1u, bob->wait_messages([](const SippMsg &m) {
		return m.received && m.is_response(500);
	}, 1, ms(10000)).size()) << bob->output();
	EXPECT_EQ("incoming", call_info(id).str("state"));

	ASSERT_TRUE(command("call.answer", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "ended").valid()) << bob->output();
	EXPECT_EQ(0, bob->wait(ms(10000))) << bob->output();
}

} // namespace
