// The clock of a media thread: absolute monotonic deadlines on a condition
// variable, so that a stop never waits for the end of a packet time.
#include "svpace.h"

#include <chrono>

namespace {

using steady = std::chrono::steady_clock;

/* The steady clock of the standard library is the monotonic clock that
 * mono_us reads. */
steady::time_point to_steady(uint64_t us)
{
	return steady::time_point(std::chrono::microseconds(us));
}

} // namespace

void svpace_start(struct svpace *p)
{
	std::lock_guard<std::mutex> lk(p->lock);
	p->stopped = false;
	p->kicked = false;
}

void svpace_stop(struct svpace *p)
{
	{
		std::lock_guard<std::mutex> lk(p->lock);
		p->stopped = true;
	}
	p->cond.notify_all();
}

void svpace_kick(struct svpace *p)
{
	{
		std::lock_guard<std::mutex> lk(p->lock);
		p->kicked = true;
	}
	p->cond.notify_all();
}

bool svpace_sleep_until(struct svpace *p, uint64_t deadline_us)
{
	std::unique_lock<std::mutex> lk(p->lock);
	(void)p->cond.wait_until(lk, to_steady(deadline_us), [p] {
		return p->stopped || p->kicked;
	});
	p->kicked = false;
	return !p->stopped;
}

bool svpace_wait_kick(struct svpace *p)
{
	std::unique_lock<std::mutex> lk(p->lock);
	p->cond.wait(lk, [p] { return p->stopped || p->kicked; });
	p->kicked = false;
	return !p->stopped;
}
