// libre's main loop for a test: initialised on the test's thread, run
// until a condition holds or a real-time limit passes.
#pragma once

#include "compat.h"

#include <functional>

class ReLoop {
public:
	ReLoop() { ok_ = libre_init() == 0; }
	~ReLoop() { libre_close(); }
	ReLoop(const ReLoop &) = delete;
	ReLoop &operator=(const ReLoop &) = delete;

	bool ok() const { return ok_; }

	/* Runs the loop until pred() holds (checked every 2 ms) or max_ms of
	 * real time passed; returns pred(). */
	bool run_until(const std::function<bool()> &pred, uint64_t max_ms = 5000)
	{
		if (pred())
			return true;
		struct state st = {&pred, mono_ms() + max_ms, {}};
		tmr_init(&st.tmr);
		tmr_start(&st.tmr, 2, check, &st);
		(void)re_main(nullptr);
		tmr_cancel(&st.tmr);
		return pred();
	}

	/* Runs the loop for ms of real time. */
	void run_for(uint64_t ms)
	{
		const uint64_t end = mono_ms() + ms;
		run_until([end] { return mono_ms() >= end; }, ms + 1000);
	}

private:
	struct state {
		const std::function<bool()> *pred;
		uint64_t deadline;
		struct tmr tmr;
	};

	static void check(void *arg)
	{
		struct state *st = (struct state *)arg;
		if ((*st->pred)() || mono_ms() >= st->deadline) {
			re_cancel();
			return;
		}
		tmr_start(&st->tmr, 2, check, st);
	}

	bool ok_ = false;
};
