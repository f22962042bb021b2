// The test's clocks: the service clients' and the media engine's.
#include "fake_clock.h"

#include "compat.h"
#include "services/clock.h"

#include <ctime>

namespace {

// The clock hooks are plain functions without an argument for their object, so they find it here.
// Only one FakeClock can be in use at a time.
FakeClock *current;

} // namespace

FakeClock::FakeClock(Holds holds, uint64_t media_start_ms)
	: now_s_((int64_t)time(nullptr)), holds_(holds)
{
	media_ms_ = media_start_ms;
	// Set before the hooks are installed, because they read through it as soon as they are called.
	// The destructor goes the other way round.
	current = this;
	const struct svc_clock_hooks hooks = {now_s, mono, delay};
	svc_clock_set(&hooks);
	if (holds_ == media)
		media_clock_set(media_read);
}

FakeClock::~FakeClock()
{
	if (holds_ == media)
		media_clock_set(nullptr);
	svc_clock_set(nullptr);
	current = nullptr;
}

void FakeClock::shorten(const std::string &timer, uint64_t max_ms)
{
	std::lock_guard<std::mutex> g(lock_);
	short_.emplace_back(timer, max_ms);
}

void FakeClock::hold(const std::string &timer)
{
	std::lock_guard<std::mutex> g(lock_);
	held_.push_back(timer);
}

void FakeClock::replace_delay(const std::string &timer, uint64_t ms,
			      uint64_t max_ms)
{
	std::lock_guard<std::mutex> g(lock_);
	replaced_.push_back({timer, ms, max_ms});
}

std::vector<uint64_t> FakeClock::delays(const std::string &timer) const
{
	std::lock_guard<std::mutex> g(lock_);
	std::vector<uint64_t> out;
	for (const auto &s : seen_)
		if (s.first == timer)
			out.push_back(s.second);
	return out;
}

int64_t FakeClock::now_s()
{
	return current->now_s_;
}

void FakeClock::stop_mono()
{
	mono_stopped_ = mono_ms();
}

uint64_t FakeClock::mono()
{
	const uint64_t stopped = current->mono_stopped_;
	// The extra time counts in both states: stopped at 5000, advance_ms(200) gives 5200.
	return (stopped ? stopped : mono_ms()) + current->mono_extra_;
}

uint64_t FakeClock::delay(const char *timer, uint64_t ms)
{
	std::lock_guard<std::mutex> g(current->lock_);
	// The log takes the delay as asked, before any change below, so delays() shows what the client
	// wanted.
	current->seen_.emplace_back(timer, ms);
	// The rules are tried in a fixed order: shorten, hold, replace. After shorten() with a max_ms
	// of 500, a delay of 400 becomes 1, while 600 falls through to the other two.
	for (const auto &s : current->short_)
		if (s.first == timer && ms <= s.second)
			return 1;
	for (const std::string &h : current->held_)
		if (h == timer)
			return 24 * 3600 * 1000;
	for (const auto &r : current->replaced_)
		if (r.timer == timer && ms <= r.max_ms)
			return r.ms;
	return ms;
}

uint64_t FakeClock::media_read()
{
	return media_ms_;
}
