// libre's timers as the engine links them: on the monotonic clock, with
// libre's own order and handler rules.
#include "re_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

extern "C" struct list *tmrl_get(void);

namespace {

struct fired {
	std::string order;
	struct tmr *self = nullptr;
	bool self_running = true;
	int rearm = 0;
};

struct probe {
	fired *f;
	char name;
	struct tmr *tmr;
};

void on_timer(void *arg)
{
	probe *p = (probe *)arg;
	p->f->order += p->name;
	if (p->tmr == p->f->self)
		p->f->self_running = tmr_isrunning(p->tmr);
	if (p->f->rearm > 0 && p->tmr == p->f->self) {
		--p->f->rearm;
		tmr_start(p->tmr, 0, on_timer, p);
	}
}

} // namespace

/* Every timer is due by the monotonic clock: the clock of timers is
 * mono_ms, and a timer started for d ms is due d ms from now on it. The
 * wall clock (libre's own timers read gettimeofday) is no part of it. */
TEST(CompatTmr, TimersRunOnTheMonotonicClock)
{
	ReLoop loop;
	ASSERT_TRUE(loop.ok());
	const uint64_t before = mono_ms();
	const uint64_t jiffies = tmr_jiffies();
	struct tmr t;
	tmr_init(&t);
	fired f;
	probe p{&f, 'a', &t};
	tmr_start(&t, 60000, on_timer, &p);
	const uint64_t after = mono_ms();
	EXPECT_LE(before, jiffies);
	EXPECT_LE(jiffies, after);
	EXPECT_GE(t.jfs, before + 60000);
	EXPECT_LE(t.jfs, after + 60000);
	EXPECT_LE(tmr_get_expire(&t), 60000u);
	EXPECT_GE(tmr_get_expire(&t), 59000u);
	tmr_cancel(&t);
	EXPECT_FALSE(tmr_isrunning(&t));
}

/* Timers due at the same time fire in the order they were started, each
 * handler sees its own timer stopped, a handler may start its timer again
 * at once (it fires in the same round), and a cancelled one never fires. */
TEST(CompatTmr, OrderAndHandlersAsLibres)
{
	ReLoop loop;
	ASSERT_TRUE(loop.ok());
	struct tmr a, b, c, d, gone;
	for (struct tmr *t : {&a, &b, &c, &d, &gone})
		tmr_init(t);
	fired f;
	f.self = &a;
	f.rearm = 2;
	probe pa{&f, 'a', &a}, pb{&f, 'b', &b}, pc{&f, 'c', &c},
		pd{&f, 'd', &d}, pg{&f, 'x', &gone};
	struct list *tmrl = tmrl_get();
	EXPECT_EQ(0u, tmr_next_timeout(tmrl));

	tmr_start(&c, 30, on_timer, &pc);
	tmr_start(&d, 30, on_timer, &pd);
	tmr_start(&a, 0, on_timer, &pa);
	tmr_start(&b, 0, on_timer, &pb);
	tmr_start(&gone, 10, on_timer, &pg);
	tmr_cancel(&gone);
	EXPECT_EQ(4u, list_count(tmrl));
	EXPECT_EQ(1u, tmr_next_timeout(tmrl));
	EXPECT_EQ(0u, tmr_get_expire(&a));

	tmr_poll(tmrl);
	EXPECT_EQ("abaa", f.order);
	EXPECT_FALSE(f.self_running);
	EXPECT_EQ(2u, list_count(tmrl));
	EXPECT_GE(tmr_next_timeout(tmrl), 1u);
	EXPECT_LE(tmr_next_timeout(tmrl), 30u);

	EXPECT_TRUE(loop.run_until([&] { return f.order.size() == 6; }));
	EXPECT_EQ("abaacd", f.order);
	EXPECT_TRUE(list_isempty(tmrl));
}

namespace {

/* A timer that works past the next millisecond, then starts itself
 * again for 1 ms, ten times at most. */
struct busy {
	std::string *order;
	char name;
	struct tmr tmr;
	int left;
};

void on_busy(void *arg)
{
	busy *b = (busy *)arg;
	*b->order += b->name;
	const uint64_t from = tmr_jiffies();
	while (tmr_jiffies() < from + 2) {
	}
	if (--b->left > 0)
		tmr_start(&b->tmr, 1, on_busy, b);
}

} // namespace

/* A round runs the timers due when it began: two that start again for
 * 1 ms and each work longer than that run once a round, so that the loop
 * reads its sockets between them (they ran ten times each in one round). */
TEST(CompatTmr, TimersThatFallDueInARoundWaitForTheNext)
{
	ReLoop loop;
	ASSERT_TRUE(loop.ok());
	std::string order;
	busy a{&order, 'a', {}, 10}, b{&order, 'b', {}, 10};
	tmr_init(&a.tmr);
	tmr_init(&b.tmr);
	tmr_start(&a.tmr, 0, on_busy, &a);
	tmr_start(&b.tmr, 0, on_busy, &b);
	struct list *tmrl = tmrl_get();
	tmr_poll(tmrl);
	EXPECT_EQ("ab", order);
	EXPECT_EQ(2u, list_count(tmrl));
	const uint64_t due = std::max(a.tmr.jfs, b.tmr.jfs);
	while (tmr_jiffies() < due) {
	}
	tmr_poll(tmrl);
	EXPECT_EQ("abab", order);
	tmr_cancel(&a.tmr);
	tmr_cancel(&b.tmr);
}
