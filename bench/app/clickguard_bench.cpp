// The window's click guard over the keypad page (1040x680, offscreen,
// software renderer): the interface thread's time for one look at what
// lies under the resting pointer, and for a sweep of the pointer across
// the keypad's keys, with the guard on the window and without it.
#include "bench_main.h"
#include "clickguard.h"
#include "corebridge.h"
#include "screen_host.h"
#include "test_home.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QtQuickTest/quicktest.h>
#include <QtTest/qtestmouse.h>

#include <benchmark/benchmark.h>

namespace {

/* The keypad page in a window of the main window's size, its guard on or
 * off the window. */
class GuardedPage
{
public:
	explicit GuardedPage(bool guarded)
	{
		host_.open(&core_, TestHome::settingsFile());
		if (!host_.create("import QtQuick\nimport SvIlo\nWindow { id: w; width: 1040; height: 680; visible: true\n"
				  " DialerPage { objectName: 'page'; anchors.fill: parent }\n"
				  " ClickGuard { objectName: 'guard' } }"))
			return;
		guard_ = host_.root()->findChild<ClickGuard *>("guard");
		if (guarded && guard_)
			guard_->setWindow(host_.window());
		laidOut_ = QQuickTest::qWaitForPolish(host_.window());
	}

	bool ok() const { return guard_ && laidOut_; }
	QQuickWindow *window() const { return host_.window(); }
	ClickGuard *guard() const { return guard_; }

private:
	TestHome home_;
	CoreBridge core_;
	ScreenHost host_;
	ClickGuard *guard_ = nullptr;
	bool laidOut_ = false;
};

/* The point of a key on the keypad's middle row, left to right. */
QPoint across(const QQuickWindow *window, int step, int steps)
{
	return {window->width() / 4 + step * window->width() / 2 / steps, window->height() / 2};
}

/* One look at rest, the pointer over a key: what each frame the window
 * draws costs the guard. */
void BM_LookAtRest(benchmark::State &state)
{
	GuardedPage page(true);
	if (!page.ok()) {
		state.SkipWithError("keypad page not shown");
		return;
	}
	QTest::mouseMove(page.window(), across(page.window(), 0, 1));
	for (auto _ : state)
		page.guard()->look();
}

/* The pointer sweeps across the keypad, 64 moves a sweep, each delivered
 * to the window: argument 1 with the guard, 0 without. */
void BM_PointerSweep(benchmark::State &state)
{
	constexpr int steps = 64;
	GuardedPage page(state.range(0) == 1);
	if (!page.ok()) {
		state.SkipWithError("keypad page not shown");
		return;
	}
	for (auto _ : state)
		for (int step = 0; step < steps; ++step)
			QTest::mouseMove(page.window(), across(page.window(), step, steps));
	state.SetItemsProcessed(state.iterations() * steps);
}

} // namespace

BENCHMARK(BM_LookAtRest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerSweep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
	qputenv("QT_QPA_PLATFORM", "offscreen");
	qputenv("QT_QUICK_BACKEND", "software");
	return runBenchmarks<QGuiApplication>(argc, argv);
}
