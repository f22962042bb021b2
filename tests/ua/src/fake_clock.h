// A media clock that only moves when the test says so, and counts how often
// it is read (a thread waiting for a deadline reads it once per pass).
#pragma once

#include "compat.h"

#include <atomic>

class FakeClock {
public:
	explicit FakeClock(uint64_t start_ms = 1000000)
	{
		now_ = start_ms;
		reads_ = 0;
		media_clock_set(read);
	}
	~FakeClock() { media_clock_set(nullptr); }
	FakeClock(const FakeClock &) = delete;
	FakeClock &operator=(const FakeClock &) = delete;

	uint64_t now() const { return now_; }
	void set(uint64_t ms) { now_ = ms; }
	void advance(uint64_t ms) { now_ += ms; }
	uint64_t reads() const { return reads_; }

private:
	static uint64_t read()
	{
		++reads_;
		return now_;
	}

	static inline std::atomic<uint64_t> now_;
	static inline std::atomic<uint64_t> reads_;
};
