// The test's own clocks. For the service clients: a wall clock that
// stands still unless moved, a monotonic clock that can jump, and a log
// of every timer the clients start, whose waits can be cut short. With
// Holds::media, the media engine's clock too: it stands still until the
// test moves it. Installed for the object's lifetime; create it before
// the core starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class FakeClock {
public:
	/* The clocks held: the service clients', or the media clock too. */
	enum Holds { services, media };

	explicit FakeClock(Holds holds = services, uint64_t media_start_ms = 1000000);
	~FakeClock();
	FakeClock(const FakeClock &) = delete;
	FakeClock &operator=(const FakeClock &) = delete;

	void set_now(int64_t s) { now_s_ = s; }
	int64_t now() const { return now_s_; }
	/* Moves the monotonic clock forward. */
	void advance_ms(uint64_t ms) { mono_extra_ = mono_extra_ + ms; }
	/* Stops the monotonic clock where it is: from now on it moves only
	 * with advance_ms, whatever time the machine takes meanwhile. */
	void stop_mono();
	/* Timers of that name wait 1 ms instead of their delay when it is
	 * at most max_ms. */
	void shorten(const std::string &timer, uint64_t max_ms = UINT64_MAX);
	/* Timers of that name wait a day instead of their delay. */
	void hold(const std::string &timer);
	/* Timers of that name wait ms instead of their delay when it is
	 * at most max_ms. */
	void replace_delay(const std::string &timer, uint64_t ms,
			   uint64_t max_ms = UINT64_MAX);
	/* The delays asked for timers of that name, in ms, in order. */
	std::vector<uint64_t> delays(const std::string &timer) const;

	/* The media clock, in ms (held with Holds::media). */
	uint64_t media_now() const { return media_ms_; }
	void set_media(uint64_t ms) { media_ms_ = ms; }
	void advance_media(uint64_t ms) { media_ms_ = media_ms_ + ms; }

private:
	static int64_t now_s();
	static uint64_t mono();
	static uint64_t delay(const char *timer, uint64_t ms);
	static uint64_t media_read();

	std::atomic<int64_t> now_s_;
	std::atomic<uint64_t> mono_extra_{0};
	std::atomic<uint64_t> mono_stopped_{0};  /* 0: it runs */
	mutable std::mutex lock_;
	std::vector<std::pair<std::string, uint64_t>> seen_;
	std::vector<std::pair<std::string, uint64_t>> short_;
	std::vector<std::string> held_;
	struct Replaced {
		std::string timer;
		uint64_t ms, max_ms;
	};
	std::vector<Replaced> replaced_;
	const Holds holds_;
	/* Static: an engine thread may read the clock while the test ends. */
	static inline std::atomic<uint64_t> media_ms_;
};
