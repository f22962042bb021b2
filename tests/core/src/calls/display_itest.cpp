// Caller display against sipp: the dialled number of an incoming call,
// the line's main number on an outgoing one, and the display updates
// that the service sends during a call.
#include "../call_fixture.h"

namespace {

using ms = std::chrono::milliseconds;

// Plays a caller and a callee with sipp and follows the numbers and names that the core reports
// for each call. The incoming call is answered and then receives display updates, which must show
// up as events, in the call list and in the log; the outgoing call is checked by its state event
// and its INVITE.
bool got_488(const SippMsg &m)
{
	return m.received && m.is_response(488);
}

class DisplayIntegration : public CallFixture {};

TEST_F(DisplayIntegration, DialledNumberAndUpdates)
{
	start_core();
	add_line(",\"caller_id\":\"5550000001\"");
	auto bob = caller("call_uac_display.xml", {"-key", "did", "5552223333"});
	Json in = wait_state("", "incoming");
	ASSERT_TRUE(in.valid()) << bob->output();
	// The number dialled by the caller wins over the line's own caller_id, which is 5550000001
	// here.
	EXPECT_EQ("5552223333", in.str("did"));
	const std::string id = in.str("call");
	ASSERT_TRUE(command("call.answer", id).boolean("ok"));

	Json first = wait_event("call.display", id);
	ASSERT_TRUE(first.valid()) << bob->output();
	EXPECT_EQ("Front Desk", first.str("name")) << "swapped";
	EXPECT_EQ("5559870000", first.str("number"));
	// Matching on the name passes over the first update, which is of the same event type.
	Json second = core.wait_for([&](const Json &ev) {
		return ev.str("ev") == "call.display" && ev.str("name") == "Carol";
	}, ms(10000));
	ASSERT_TRUE(second.valid()) << bob->output();
	EXPECT_EQ("5551230000", second.str("number"));
	ASSERT_EQ(1u, bob->wait_messages(got_488, 1, ms(10000)).size())
		<< "an INFO of another type is refused";

	Json calls = core.command("call.list").obj("data").obj("calls");
	ASSERT_EQ(1u, calls.count());
	EXPECT_EQ("Carol", calls.obj("0").str("display_name"));
	EXPECT_EQ("5551230000", calls.obj("0").str("display_number"));
	EXPECT_EQ("5552223333", calls.obj("0").str("did"));
	EXPECT_TRUE(logged("display: " + id + ": \"Carol\" <5551230000>"));
	// Counted after the 488 has been seen, so the refused INFO is known to have been handled
	// without an event of its own.
	EXPECT_EQ(2u, count_events("call.display", id));

	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	ASSERT_TRUE(wait_state(id, "ended").valid());
}

TEST_F(DisplayIntegration, OutgoingCallShowsTheMainNumber)
{
	start_core();
	add_line(",\"caller_id\":\"5550000001\"");
	auto carol = callee();
	const std::string id = dial(peer(carol->port(), "carol"));
	Json out = wait_state(id, "outgoing");
	ASSERT_TRUE(out.valid());
	// With no dialled number of its own to show, an outgoing call reports the line's caller_id.
	EXPECT_EQ("5550000001", out.str("did"));
	EXPECT_FALSE(out.has("display_name"));
	const auto invites = carol->wait_messages(got_invite, 1, ms(5000));
	ASSERT_EQ(1u, invites.size());
	EXPECT_EQ("update_display", invites[0].header("X-FS-Support"));
}

} // namespace
