// A list scrolled from its top to its end one view height at a time, each
// step laid out and drawn: the interface thread's CPU time of each step,
// counted against the frame budgets of 8 and 16 ms, as benchmark counters.
#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

class ListSteps
{
public:
	/* One pass over the list in the window, from its top drawn as the
	 * user sees it before scrolling: the first step draws only what it
	 * moves, not the whole page or the jump back from the end. */
	void scroll(QQuickItem *list, QQuickWindow *window)
	{
		list->setProperty("contentY", 0);
		QQuickTest::qWaitForPolish(window);
		window->grabWindow();
		const double end = list->property("contentHeight").toDouble() - list->height();
		for (double y = list->height(); y < end + list->height(); y += list->height()) {
			const double start = threadCpuMs();
			list->setProperty("contentY", std::min(y, end));
			QQuickTest::qWaitForPolish(window);
			window->grabWindow();
			const double spent = threadCpuMs() - start;
			cpuMs_ += spent;
			over8_ += spent > 8;
			over16_ += spent > 16;
			++steps_;
		}
	}

	/* cpu_ms: per step on average; over8, over16 and steps: per pass. */
	void report(benchmark::State &state) const
	{
		state.counters["cpu_ms"] = steps_ ? cpuMs_ / steps_ : 0;
		state.counters["over8"] = benchmark::Counter(over8_, benchmark::Counter::kAvgIterations);
		state.counters["over16"] = benchmark::Counter(over16_, benchmark::Counter::kAvgIterations);
		state.counters["steps"] = benchmark::Counter(steps_, benchmark::Counter::kAvgIterations);
	}

private:
	static double threadCpuMs()
	{
		timespec t{};
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
		return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
	}

	double cpuMs_ = 0;
	double over8_ = 0;
	double over16_ = 0;
	double steps_ = 0;
};

/* The benchmark's passes over the list in the window, reported; skipped
 * when the list was not made (null). */
inline void scrollPasses(benchmark::State &state, QQuickItem *list, QQuickWindow *window)
{
	if (!list) {
		state.SkipWithError("list not made");
		return;
	}
	ListSteps steps;
	for (auto _ : state)
		steps.scroll(list, window);
	steps.report(state);
}
