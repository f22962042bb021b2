// The shared packet clock: a list of tickers and one thread that sleeps
// until the earliest due tick.
#include "svclock.h"
#include "compat.h"
#include "svguard.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

enum {
	PERIOD_MIN_MS = 1,
	PERIOD_MAX_MS = 1000,
};

struct svclock_ticker {
	struct svclock_ticker *next;
	uint64_t period_us;
	uint64_t due_us;
	bool ended;
	svclock_tick_h *tickh;
	void *arg;
};

namespace {

using steady = std::chrono::steady_clock;

struct clock_state {
	std::mutex control;                 /* adds and removes, in turn */
	std::mutex lock;
	std::condition_variable cond;       /* the thread's sleep */
	std::condition_variable idle;       /* a handler returned */
	struct svclock_ticker *head SV_GUARDED_BY(lock) = nullptr;
	const struct svclock_ticker *busy SV_GUARDED_BY(lock) = nullptr;
	bool stopping SV_GUARDED_BY(lock) = false;
	uint64_t origin_us SV_GUARDED_BY(lock) = 0;
	std::thread thr;
	std::atomic<uint64_t> wakeups{0};
};

clock_state &state()
{
	static clock_state cs;
	return cs;
}

/* The steady clock of the standard library is the monotonic clock that
 * mono_us reads. */
steady::time_point to_steady(uint64_t us)
{
	return steady::time_point(std::chrono::microseconds(us));
}

/* The first grid point of the period at or after now (lock held). */
uint64_t next_grid(const clock_state &cs, uint64_t period_us, uint64_t now)
{
	const uint64_t k = (now - cs.origin_us + period_us - 1) / period_us;
	return cs.origin_us + k * period_us;
}

/* The ticking ticker due first, NULL when none ticks (lock held). */
struct svclock_ticker *first_due(clock_state &cs)
{
	struct svclock_ticker *first = nullptr;
	for (struct svclock_ticker *t = cs.head; t; t = t->next) {
		if (!t->ended && (!first || t->due_us < first->due_us))
			first = t;
	}
	return first;
}

void clock_thread(void)
{
	clock_state &cs = state();
	(void)pthread_setname_np(pthread_self(), "svclock");

	std::unique_lock<std::mutex> lk(cs.lock);
	while (!cs.stopping) {
		struct svclock_ticker *t = first_due(cs);
		const uint64_t now = mono_us();
		if (!t || t->due_us > now) {
			if (t)
				(void)cs.cond.wait_until(lk, to_steady(t->due_us));
			else
				cs.cond.wait(lk);
			++cs.wakeups;
			continue;
		}

		const uint64_t due = t->due_us;
		t->due_us += t->period_us;
		cs.busy = t;
		lk.unlock();
		const bool more = t->tickh(due, t->arg);
		lk.lock();
		t->ended = !more;
		cs.busy = nullptr;
		cs.idle.notify_all();
	}
}

} // namespace

int svclock_add(struct svclock_ticker **tp, uint32_t period_ms,
		svclock_tick_h *tickh, void *arg)
{
	if (!tp || !tickh || period_ms < PERIOD_MIN_MS ||
	    period_ms > PERIOD_MAX_MS)
		return EINVAL;

	struct svclock_ticker *t = new (std::nothrow) svclock_ticker{};
	if (!t)
		return ENOMEM;
	t->period_us = period_ms * 1000ull;
	t->tickh = tickh;
	t->arg = arg;

	clock_state &cs = state();
	std::lock_guard<std::mutex> ctl(cs.control);
	std::lock_guard<std::mutex> lk(cs.lock);
	const uint64_t now = mono_us();
	if (!cs.thr.joinable()) {
		cs.stopping = false;
		cs.origin_us = now;
		try {
			cs.thr = std::thread(clock_thread);
		}
		catch (...) {
			delete t;
			return ENOMEM;
		}
	}
	t->due_us = next_grid(cs, t->period_us, now);
	t->next = cs.head;
	cs.head = t;
	cs.cond.notify_one();
	*tp = t;
	return 0;
}

void svclock_remove(struct svclock_ticker *t)
{
	if (!t)
		return;

	clock_state &cs = state();
	/* Held through the join: an add waits until the ended thread is
	 * gone before it starts the next one. */
	std::lock_guard<std::mutex> ctl(cs.control);
	std::thread ended;
	{
		std::unique_lock<std::mutex> lk(cs.lock);
		cs.idle.wait(lk, [&cs, t] { return cs.busy != t; });
		for (struct svclock_ticker **pp = &cs.head; *pp;
		     pp = &(*pp)->next) {
			if (*pp == t) {
				*pp = t->next;
				break;
			}
		}
		if (!cs.head) {
			cs.stopping = true;
			cs.cond.notify_one();
			ended = std::move(cs.thr);
		}
	}
	if (ended.joinable())
		ended.join();
	delete t;
}

uint64_t svclock_wakeups(void)
{
	return state().wakeups.load();
}
