// The packet clock of the media threads: a sleep ends at its deadline, at
// a kick (once) or at a stop (for good), whichever comes first.
#include <gtest/gtest.h>

#include "compat.h"
#include "svpace.h"

#include <atomic>
#include <thread>

namespace {

constexpr uint64_t HOUR_US = 3600ull * 1000000;

TEST(SvpaceTest, SleepEndsAtAPastOrNearDeadline)
{
	struct svpace p;
	EXPECT_TRUE(svpace_sleep_until(&p, 0));
	const uint64_t due = mono_us() + 2000;
	EXPECT_TRUE(svpace_sleep_until(&p, due));
	EXPECT_GE(mono_us(), due);
}

TEST(SvpaceTest, KickEndsOneSleepOnly)
{
	struct svpace p;
	svpace_kick(&p);
	EXPECT_TRUE(svpace_wait_kick(&p));      /* the kick came first */
	EXPECT_TRUE(svpace_sleep_until(&p, 0)); /* none left over */
	svpace_kick(&p);
	EXPECT_TRUE(svpace_sleep_until(&p, mono_us() + HOUR_US));
}

TEST(SvpaceTest, StopLastsUntilStart)
{
	struct svpace p;
	svpace_stop(&p);
	EXPECT_FALSE(svpace_sleep_until(&p, mono_us() + HOUR_US));
	EXPECT_FALSE(svpace_wait_kick(&p));
	svpace_start(&p);
	EXPECT_TRUE(svpace_sleep_until(&p, 0));
}

/* A thread asleep for an hour, stopped from another: it wakes, and the
 * flag it shares with the stopper is seen without a data race. */
TEST(SvpaceTest, StopWakesASleeperRace)
{
	for (int i = 0; i < 20; i++) {
		struct svpace p;
		std::atomic<int> woke{0};
		std::thread t([&] {
			while (svpace_sleep_until(&p, mono_us() + HOUR_US))
				;
			woke = 1;
		});
		if (i % 2)
			svpace_kick(&p);
		svpace_stop(&p);
		t.join();
		EXPECT_EQ(1, woke.load());
	}
}

} // namespace
