// Two answered calls at once: one held, one active. Every way the first
// of them can end (the core or the peer hangs up, the held or the active
// call, after a swap or not) leaves the other call as it was, and the end
// tone sounds, whoever hung up, only when no other call is connected and
// not held. The
// suite's name carries no "Integration": it is labelled "unit" so that
// the AddressSanitizer tree runs it too.
#include "call_fixture.h"

#include <ostream>
#include <thread>

namespace {

using ms = std::chrono::milliseconds;

enum class Dir { out, in };
enum class Ender { core, peer };
enum class Which { held, active };

struct TwoCallFlow {
	const char *name;
	Dir a, b;       /* a is set up first, b second (b holds a) */
	bool swap;      /* a resumed afterwards: b is held, a active */
	Ender ender;    /* who ends the first call */
	Which first;    /* which call ends first */
};

void PrintTo(const TwoCallFlow &f, std::ostream *os)
{
	*os << f.name;
}

/* A peer that hangs up ends the held call after its hold, the active one
 * a while after its answer. */
constexpr int PEER_BYE_HELD_MS = 500;
constexpr int PEER_BYE_ACTIVE_MS = 2500;

class CallWaitingFlows
	: public CallFixture,
	  public ::testing::WithParamInterface<TwoCallFlow> {
protected:
	/* Sets up one call; the peer hangs up by itself when bye_ms is
	 * not 0 (after its first hold when on_hold). */
	std::string place(Dir how, int bye_ms, bool on_hold)
	{
		const std::vector<std::string> keys = {
			"-key", "bye_ms", std::to_string(bye_ms),
			"-key", "on_hold", on_hold ? "1" : "0"};
		if (how == Dir::out) {
			Sipp *p = callee("call_uas_hangup.xml", 0, 0, keys);
			const std::string id = dial(peer(p->port()));
			EXPECT_TRUE(wait_state(id, "established").valid())
				<< p->output();
			return id;
		}
		const size_t from = core.event_count();
		Sipp *p = caller("call_uac_hangup.xml", keys);
		Json in = wait_state("", "incoming", from);
		EXPECT_TRUE(in.valid()) << p->output();
		const std::string id = in.str("call");
		EXPECT_TRUE(command("call.answer", id).boolean("ok"));
		EXPECT_TRUE(wait_state(id, "established").valid())
			<< p->output();
		return id;
	}

	/* The call's row of "call.list" (invalid when it is not listed). */
	Json listed(const std::string &id)
	{
		Json r = core.command("call.list");
		EXPECT_TRUE(r.boolean("ok")) << r.text();
		Json calls = r.obj("data").obj("calls");
		for (size_t i = 0; i < calls.count(); i++) {
			Json c = calls.obj(std::to_string(i).c_str());
			if (c.str("call") == id)
				return c;
		}
		return Json();
	}

	bool wait_hold(const std::string &id, bool hold)
	{
		const auto deadline = std::chrono::steady_clock::now() +
				      ms(10000);
		while (std::chrono::steady_clock::now() < deadline) {
			if (listed(id).boolean("on_hold") == hold)
				return true;
			std::this_thread::sleep_for(ms(50));
		}
		return false;
	}
};

TEST_P(CallWaitingFlows, FirstCallEndsAndTheOtherStays)
{
	const TwoCallFlow f = GetParam();
	const bool by_peer = f.ender == Ender::peer;
	start_core();
	add_line();

	/* Without a swap the first call (a) is the held one. */
	const bool a_ends = (f.first == Which::held) != f.swap;
	const int a_bye = by_peer && a_ends ? PEER_BYE_HELD_MS : 0;
	const int b_bye = by_peer && !a_ends ? PEER_BYE_ACTIVE_MS : 0;
	const std::string a = place(f.a, a_bye, true);
	ASSERT_FALSE(a.empty());
	const std::string b = place(f.b, b_bye, false);
	ASSERT_FALSE(b.empty());
	ASSERT_TRUE(wait_hold(a, true));

	std::string held = a, active = b;
	if (f.swap) {
		ASSERT_TRUE(command("call.hold", a, "\"hold\":false")
				    .boolean("ok"));
		ASSERT_TRUE(wait_hold(b, true));
		ASSERT_TRUE(wait_hold(a, false));
		std::swap(held, active);
	}

	const std::string gone = f.first == Which::held ? held : active;
	const std::string stays = f.first == Which::held ? active : held;
	if (!by_peer) {
		ASSERT_TRUE(command("call.hangup", gone).boolean("ok"));
	}
	Json ended = wait_state(gone, "ended");
	ASSERT_TRUE(ended.valid());
	/* No tone while the other call is connected and not held; the
	 * user's own hang-up has it as the peer's does. */
	EXPECT_EQ(f.first == Which::active, ended.boolean("end_tone"))
		<< ended.text();

	/* The other call goes on unharmed, as it was. */
	std::this_thread::sleep_for(ms(500));
	Json row = listed(stays);
	ASSERT_TRUE(row.valid());
	EXPECT_EQ("established", row.str("state"));
	EXPECT_EQ(f.first == Which::active, row.boolean("on_hold"));
	EXPECT_FALSE(listed(gone).valid());

	ASSERT_TRUE(command("call.hangup", stays).boolean("ok"));
	Json last = wait_state(stays, "ended");
	ASSERT_TRUE(last.valid());
	EXPECT_TRUE(last.boolean("end_tone")) << last.text();
	Json empty = core.command("call.list");
	ASSERT_TRUE(empty.boolean("ok"));
	EXPECT_EQ(0u, empty.obj("data").obj("calls").count());
}

INSTANTIATE_TEST_SUITE_P(Flows, CallWaitingFlows, ::testing::Values(
	TwoCallFlow{"OutOutCoreEndsHeld", Dir::out, Dir::out, false,
		    Ender::core, Which::held},
	TwoCallFlow{"OutOutCoreEndsActive", Dir::out, Dir::out, false,
		    Ender::core, Which::active},
	TwoCallFlow{"OutOutPeerEndsHeld", Dir::out, Dir::out, false,
		    Ender::peer, Which::held},
	TwoCallFlow{"OutOutPeerEndsActive", Dir::out, Dir::out, false,
		    Ender::peer, Which::active},
	TwoCallFlow{"InInCoreEndsHeld", Dir::in, Dir::in, false,
		    Ender::core, Which::held},
	TwoCallFlow{"InInPeerEndsHeld", Dir::in, Dir::in, false,
		    Ender::peer, Which::held},
	TwoCallFlow{"InInPeerEndsActive", Dir::in, Dir::in, false,
		    Ender::peer, Which::active},
	TwoCallFlow{"OutInSwappedCoreEndsHeld", Dir::out, Dir::in, true,
		    Ender::core, Which::held},
	TwoCallFlow{"InOutSwappedCoreEndsActive", Dir::in, Dir::out, true,
		    Ender::core, Which::active}),
	[](const ::testing::TestParamInfo<TwoCallFlow> &i) {
		return std::string(i.param.name);
	});

} // namespace
