// Re-INVITEs that crossed (RFC 3261 14.1): one refused with 491 goes
// again after a random wait, 2.1 to 4 s on the side that owns the
// dialog's Call-ID (placed the call), 0 to 2 s on the other, in 10 ms
// steps. The wait is tested at its bounds with a chosen random source,
// and then on the wire.
#include "../../core/src/call_fixture.h"

#include "call.h"
#include "compat_sipsess.h"

#include <atomic>
#include <set>

namespace {

using ms = std::chrono::milliseconds;

TEST(GlareWait, RandomInItsRangeInStepsOfTenMilliseconds)
{
	struct Case {
		bool owner;
		uint32_t rnd;
		uint32_t wait_ms;
	};
	for (const Case &c : {Case{true, 0, 2100}, Case{true, 1, 2110},
			      Case{true, 190, 4000}, Case{true, 191, 2100},
			      Case{false, 0, 0}, Case{false, 1, 10},
			      Case{false, 200, 2000}, Case{false, 201, 0}}) {
		SCOPED_TRACE(testing::Message() << c.owner << " " << c.rnd);
		EXPECT_EQ(c.wait_ms, sipsess_glare_wait_ms(c.owner, c.rnd));
	}
	/* Every step is reached, and nothing outside the range. */
	std::set<uint32_t> owner, other;
	for (uint32_t rnd = 0; rnd < 10000; rnd++) {
		owner.insert(sipsess_glare_wait_ms(true, rnd * 2654435761u));
		other.insert(sipsess_glare_wait_ms(false, rnd * 2654435761u));
	}
	EXPECT_EQ(191u, owner.size());
	EXPECT_EQ(2100u, *owner.begin());
	EXPECT_EQ(4000u, *owner.rbegin());
	EXPECT_EQ(201u, other.size());
	EXPECT_EQ(0u, *other.begin());
	EXPECT_EQ(2000u, *other.rbegin());
	for (uint32_t w : owner)
		EXPECT_EQ(0u, w % 10);
}

std::atomic<uint32_t> chosen_rnd{0};

uint32_t chosen(void)
{
	return chosen_rnd.load();
}

struct GlareCase {
	const char *name;
	bool owner;      /* the core placed the call */
	uint32_t rnd;
	uint32_t wait_ms;
};

class GlareIntegration : public CallFixture,
			 public ::testing::WithParamInterface<GlareCase> {
protected:
	void TearDown() override
	{
		CallFixture::TearDown();
		call_glare_random_set(nullptr);
	}
};

bool sent_491(const SippMsg &m)
{
	return !m.received && m.is_response(491);
}

/* The core holds the call; the peer refuses the first re-INVITE with 491
 * and takes the next. */
TEST_P(GlareIntegration, RefusedReinviteGoesAgainAfterTheWait)
{
	const GlareCase &c = GetParam();
	chosen_rnd = c.rnd;
	call_glare_random_set(chosen);
	start_core();
	add_line();

	Sipp *peer;
	std::string id;
	if (c.owner) {
		peer = callee("glare_uas.xml");
		id = talk_to(*peer);
	}
	else {
		peer = caller("glare_uac.xml");
		Json in = wait_state("", "incoming");
		ASSERT_TRUE(in.valid()) << peer->output();
		id = in.str("call");
		ASSERT_TRUE(command("call.answer", id).boolean("ok"));
		ASSERT_TRUE(wait_state(id, "established").valid());
	}
	ASSERT_TRUE(command("call.hold", id, "\"hold\":true").boolean("ok"));

	const size_t first_invites = c.owner ? 1 : 0;
	ASSERT_EQ(first_invites + 2, peer->wait_messages(got_invite,
		first_invites + 2, ms(15000)).size()) << peer->output();
	const auto refused = peer->wait_messages(sent_491, 1, ms(1000));
	ASSERT_EQ(1u, refused.size());
	const auto invites = received(*peer, "INVITE");
	ASSERT_EQ(first_invites + 2, invites.size());
	/* The wait chosen is the one the log tells; on the wire it is at
	 * least that, and more as the machine is loaded. */
	const double gap_ms = (invites.back().t - refused[0].t) * 1000;
	EXPECT_GE(gap_ms, c.wait_ms - 5.0);
	EXPECT_TRUE(logged("call: re-INVITE refused with 491, sent again in " +
			   std::to_string(c.wait_ms) + " ms"));

	/* The second re-INVITE held the call. */
	EXPECT_TRUE(eventually([&] {
		return call_info(id).boolean("on_hold");
	}));
	ASSERT_TRUE(command("call.hangup", id).boolean("ok"));
	EXPECT_EQ(1u, peer->wait_messages(got_bye, 1, ms(5000)).size());
}

INSTANTIATE_TEST_SUITE_P(Cases, GlareIntegration, ::testing::Values(
	GlareCase{"OwnerShortest", true, 0, 2100},
	GlareCase{"OwnerLongest", true, 190, 4000},
	GlareCase{"OtherAtOnce", false, 0, 0},
	GlareCase{"OtherLongest", false, 200, 2000}),
	[](const ::testing::TestParamInfo<GlareCase> &p) {
		return std::string(p.param.name);
	});

} // namespace
