// libre's timers on the monotonic clock. libre 1.1.0 reads the wall clock
// for its timers (tmr_jiffies is gettimeofday in milliseconds): when the
// system time steps back, no timer armed before the step fires until the
// wall clock has caught up again (a REGISTER refresh ten minutes later, a
// SIP transaction's retransmissions never), and a step forward fires them
// all at once.
//
// This file is the whole of libre's timer object (every function of its
// tmr.o), so that in the static link it takes that object's place: libre's
// own timers (transactions, registrations, sessions, DNS, the main loop's
// wait) run on it as well as the engine's and the core's. Its behaviour is
// libre's: the timers of a thread are kept in that thread's list, earliest
// first and in the order they were started among equal times; a timer's
// handler is cleared before it runs, so that tmr_isrunning is false in its
// own handler, and one it starts again for 0 ms runs in the same round;
// tmr_next_timeout is 0 with no timer and at least 1 when one is due.
// Unlike libre's, a round runs the timers due when it began (and those
// started for 0 ms in it), not those that fall due while it runs: two
// timers that each start again for 1 ms and work longer than that would
// otherwise run one after the other without end, and the loop would never
// read its sockets again. The test LibreSymbolsStayLibres checks that no other libre
// symbol is defined by the project and that this one replaces the whole
// object.
#include "compat.h"

/* The timer list of the calling thread's main loop (libre's main.o). */
extern "C" struct list *tmrl_get(void);

namespace {

/* The time of the round of timers that the thread runs, 0 outside one. */
thread_local uint64_t round_at;

/* The position of a new timer: after every timer due at or before it. */
void insert_sorted(struct list *tmrl, struct tmr *tmr)
{
	for (struct le *le = list_tail(tmrl); le; le = le->prev) {
		const struct tmr *t = (const struct tmr *)le->data;
		if (t->jfs <= tmr->jfs) {
			list_insert_after(tmrl, le, &tmr->le, tmr);
			return;
		}
	}
	list_prepend(tmrl, &tmr->le, tmr);
}

} // namespace

uint64_t tmr_jiffies(void)
{
	return mono_ms();
}

void tmr_poll(struct list *tmrl)
{
	if (!tmrl)
		return;
	const uint64_t outer = round_at;
	round_at = tmr_jiffies();
	for (;;) {
		struct le *le = list_head(tmrl);
		if (!le)
			break;
		struct tmr *tmr = (struct tmr *)le->data;
		if (tmr->jfs > round_at)
			break;
		tmr_h *th = tmr->th;
		void *arg = tmr->arg;
		tmr->th = nullptr;
		list_unlink(&tmr->le);
		if (th)
			th(arg);
	}
	round_at = outer;
}

uint64_t tmr_next_timeout(struct list *tmrl)
{
	const struct le *le = list_head(tmrl);
	if (!le)
		return 0;
	const uint64_t jfs = ((const struct tmr *)le->data)->jfs;
	const uint64_t now = tmr_jiffies();
	return jfs > now ? jfs - now : 1;
}

int tmr_status(struct re_printf *pf, void *unused)
{
	(void)unused;
	const struct list *tmrl = tmrl_get();
	int err = re_hprintf(pf, "Timers (%u):\n", list_count(tmrl));
	for (const struct le *le = list_head(tmrl); le; le = le->next) {
		const struct tmr *tmr = (const struct tmr *)le->data;
		err |= re_hprintf(pf, "  %p: th=%p expire=%llums\n",
				  (const void *)tmr, (void *)tmr->th,
				  (unsigned long long)tmr_get_expire(tmr));
	}
	return err;
}

void tmr_debug(void)
{
	if (!list_isempty(tmrl_get()))
		(void)re_fprintf(stderr, "%H", tmr_status, nullptr);
}

void tmr_init(struct tmr *tmr)
{
	if (tmr)
		*tmr = {};
}

void tmr_start(struct tmr *tmr, uint64_t delay, tmr_h *th, void *arg)
{
	if (!tmr)
		return;
	struct list *tmrl = tmrl_get();
	list_unlink(&tmr->le);
	tmr->th = th;
	tmr->arg = arg;
	if (!th || !tmrl)
		return;
	tmr->jfs = delay || !round_at ? tmr_jiffies() + delay : round_at;
	insert_sorted(tmrl, tmr);
}

void tmr_cancel(struct tmr *tmr)
{
	tmr_start(tmr, 0, nullptr, nullptr);
}

uint64_t tmr_get_expire(const struct tmr *tmr)
{
	if (!tmr || !tmr->th)
		return 0;
	const uint64_t now = tmr_jiffies();
	return tmr->jfs > now ? tmr->jfs - now : 0;
}
