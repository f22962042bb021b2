// The shared packet clock: tickers of one period tick together on one
// grid, late ticks follow in order, a ticker ends by its handler or by its
// removal, and a removal never returns while its handler runs.
#include <gtest/gtest.h>

#include "compat.h"
#include "svclock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;

/* A handler that records its tick times; it ends after `limit` ticks
 * (0: never) and stalls once, at tick `stall_at`, for `stall_ms`. */
struct Recorder {
	std::mutex lock;
	std::vector<uint64_t> times;
	size_t limit = 0;
	size_t stall_at = SIZE_MAX;
	int stall_ms = 0;
	std::atomic<bool> inside{false};

	static bool tick(uint64_t t, void *arg)
	{
		Recorder *r = (Recorder *)arg;
		r->inside = true;
		size_t n;
		{
			std::lock_guard<std::mutex> lk(r->lock);
			r->times.push_back(t);
			n = r->times.size();
		}
		if (n == r->stall_at)
			std::this_thread::sleep_for(milliseconds(r->stall_ms));
		r->inside = false;
		return !r->limit || n < r->limit;
	}

	/* Starts ticking every period_ms; NULL when refused. */
	struct svclock_ticker *start(uint32_t period_ms)
	{
		struct svclock_ticker *t = nullptr;
		return svclock_add(&t, period_ms, tick, this) ? nullptr : t;
	}

	size_t count()
	{
		std::lock_guard<std::mutex> lk(lock);
		return times.size();
	}

	/* Waits (generously) until n ticks were recorded. */
	bool wait(size_t n)
	{
		for (int i = 0; i < 5000 && count() < n; i++)
			std::this_thread::sleep_for(milliseconds(1));
		return count() >= n;
	}
};

TEST(SvclockTest, BadArgumentsAreRefused)
{
	struct svclock_ticker *t = nullptr;
	EXPECT_EQ(EINVAL, svclock_add(&t, 0, Recorder::tick, nullptr));
	EXPECT_EQ(EINVAL, svclock_add(&t, 1001, Recorder::tick, nullptr));
	EXPECT_EQ(EINVAL, svclock_add(&t, 20, nullptr, nullptr));
	EXPECT_EQ(EINVAL, svclock_add(nullptr, 20, Recorder::tick, nullptr));
	svclock_remove(nullptr);
}

/* Two tickers of one period, added at different moments, tick at the same
 * grid points, and the clock's thread wakes about once per point for both
 * (a wake serves every ticker that is due). */
TEST(SvclockTest, TickersShareTheGridAndTheWakeUps)
{
	Recorder a, b;
	struct svclock_ticker *ta = a.start(5);
	ASSERT_TRUE(ta);
	ASSERT_TRUE(a.wait(2));
	struct svclock_ticker *tb = b.start(5);
	ASSERT_TRUE(tb);
	const uint64_t w0 = svclock_wakeups();
	ASSERT_TRUE(b.wait(20));
	const uint64_t wakes = svclock_wakeups() - w0;
	svclock_remove(tb);
	svclock_remove(ta);

	std::vector<uint64_t> common;
	for (uint64_t t : b.times)
		for (uint64_t u : a.times)
			if (t == u)
				common.push_back(t);
	EXPECT_EQ(b.times.size(), common.size());
	EXPECT_LE(wakes, b.times.size() + 2);
	for (size_t i = 1; i < a.times.size(); i++)
		EXPECT_EQ(5000u, a.times[i] - a.times[i - 1]);
}

/* A handler that stalls: the ticks it missed follow at once, each with its
 * own grid time, so a source keeps its pace. */
TEST(SvclockTest, LateTicksFollowInOrder)
{
	Recorder r;
	r.stall_at = 3;
	r.stall_ms = 30;
	struct svclock_ticker *t = r.start(2);
	ASSERT_TRUE(t);
	ASSERT_TRUE(r.wait(30));
	svclock_remove(t);
	for (size_t i = 1; i < r.times.size(); i++)
		EXPECT_EQ(2000u, r.times[i] - r.times[i - 1]);
}

TEST(SvclockTest, AHandlerEndsItsTicking)
{
	Recorder r;
	r.limit = 3;
	struct svclock_ticker *t = r.start(1);
	ASSERT_TRUE(t);
	ASSERT_TRUE(r.wait(3));
	std::this_thread::sleep_for(milliseconds(20));
	EXPECT_EQ(3u, r.count());
	svclock_remove(t);
}

/* Removal while the handler runs: it returns only once the handler has
 * returned, and the handler never runs again. */
TEST(SvclockTest, RemovalWaitsForARunningHandler)
{
	Recorder r;
	r.stall_at = 1;
	r.stall_ms = 100;
	struct svclock_ticker *t = r.start(1);
	ASSERT_TRUE(t);
	ASSERT_TRUE(r.wait(1));
	svclock_remove(t);
	EXPECT_FALSE(r.inside.load());
	const size_t n = r.count();
	std::this_thread::sleep_for(milliseconds(10));
	EXPECT_EQ(n, r.count());
}

/* Tickers added and removed from several threads while others tick: the
 * thread ends with the last ticker and starts again with the next. */
TEST(SvclockTest, AddAndRemoveFromManyThreadsRace)
{
	Recorder steady;
	std::vector<std::thread> threads;
	for (int k = 0; k < 4; k++) {
		threads.emplace_back([k] {
			for (int i = 0; i < 30; i++) {
				Recorder r;
				struct svclock_ticker *t =
					r.start(1 + (uint32_t)(k + i) % 3);
				if (!t)
					return;
				if (i % 2)
					(void)r.wait(1);
				svclock_remove(t);
			}
		});
	}
	for (std::thread &th : threads)
		th.join();

	struct svclock_ticker *t = steady.start(1);
	ASSERT_TRUE(t);
	EXPECT_TRUE(steady.wait(5));
	svclock_remove(t);
}

} // namespace
