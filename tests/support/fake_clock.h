// A clock of the test's own for the service clients: a wall clock that
// stands still unless moved, a monotonic clock that can jump, and a log
// of every timer the clients start, whose waits can be cut short.
// Installed for the object's lifetime; create it before the core starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class FakeClock {
public:
	FakeClock();
	~FakeClock();
	FakeClock(const FakeClock &) = delete;
	FakeClock &operator=(const FakeClock &) = delete;

	void set_now(int64_t s) { now_s_ = s; }
	int64_t now() const { return now_s_; }
	/* Moves the monotonic clock forward. */
	void advance_ms(uint64_t ms) { mono_extra_ = mono_extra_ + ms; }
	/* Timers of that name wait 1 ms instead of their delay when it is
	 * at most max_ms. */
	void shorten(const std::string &timer, uint64_t max_ms = UINT64_MAX);
	/* The delays asked for timers of that name, in ms, in order. */
	std::vector<uint64_t> delays(const std::string &timer) const;

private:
	static int64_t now_s();
	static uint64_t mono();
	static uint64_t delay(const char *timer, uint64_t ms);

	std::atomic<int64_t> now_s_;
	std::atomic<uint64_t> mono_extra_{0};
	mutable std::mutex lock_;
	std::vector<std::pair<std::string, uint64_t>> seen_;
	std::vector<std::pair<std::string, uint64_t>> short_;
};
