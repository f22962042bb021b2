// A call that starts ringing, from the core's "call.state" event handed to
// the bridge to what the person sees: the desktop notification's "Notify"
// answered by the notification service, or the first frame of the
// incoming window's card. The main window's own presenter decides, as in
// the program. Run inside a private session bus on an X server:
//   dbus-run-session -- xvfb-run -a build/bench/app/bench_incoming
#include "../bench_smoke.h"
#include "bench_main.h"
#include "callalerts.h"
#include "corebridge.h"
#include "desktop_services.h"
#include "incomingpopup.h"
#include "screen_host.h"
#include "test_home.h"

#include <QApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int frameWaitMs = 5000;

void hand(CoreBridge &bridge, const QJsonObject &ev)
{
	CoreBridge::eventHandler(QJsonDocument(ev).toJson(QJsonDocument::Compact).constData(),
				 &bridge);
	QCoreApplication::sendPostedEvents();
}

QJsonObject callState(int call, const char *state)
{
	return {{"ev", "call.state"}, {"call", QStringLiteral("bench-%1").arg(call)},
		{"state", state}, {"dir", "in"}, {"account", "l1"},
		{"peer", "sip:5145550100@127.0.0.1"}, {"peer_name", "Ann Lee"}};
}

/* The program's objects around one presenter of ringing calls, hosted in a
 * window as the main window hosts it. */
struct Desk {
	explicit Desk(const QString &mode)
	{
		host.open(&bridge, TestHome::settingsFile());
		host.setContext("Alerts", &alerts);
		host.setContext("X11Popup", &popup);
		host.create("Window { IncomingPresenter {} }");
		hand(bridge, {{"ev", "settings.changed"},
			      {"settings", QJsonObject{{"ui.incoming_call",
							QJsonObject{{"v", mode}, {"lock", false}}}}}});
	}

	TestHome home;
	CoreBridge bridge;
	CallAlerts alerts{&bridge};
	IncomingPopup popup{QString(), false};
	ScreenHost host;
};

QQuickWindow *windowOf(const QString &call)
{
	for (QWindow *w : QGuiApplication::topLevelWindows())
		if (w->property("callId").toString() == call)
			return qobject_cast<QQuickWindow *>(w);
	return nullptr;
}

/* The presenter calls Notify while the event is handled: the hand-over
 * returns once the notification service has answered. */
void BM_IncomingToNotification(benchmark::State &state)
{
	DesktopServices desktop;
	if (!desktop.ready()) {
		state.SkipWithError("no session bus (run inside dbus-run-session)");
		return;
	}
	Desk desk(QStringLiteral("notification"));
	int call = 0;
	for (auto _ : state) {
		hand(desk.bridge, callState(++call, "incoming"));
		state.PauseTiming();
		hand(desk.bridge, callState(call, "established"));
		state.ResumeTiming();
	}
	if (int(desktop.notifications().size()) != call)
		state.SkipWithError("a call was not notified");
}
BENCHMARK(BM_IncomingToNotification)->Unit(benchmark::kMicrosecond)->Iterations(bench_iterations(200));

void BM_IncomingToFirstFrame(benchmark::State &state)
{
	Desk desk(QStringLiteral("window_center"));
	int call = 0;
	for (auto _ : state) {
		const auto start = std::chrono::steady_clock::now();
		hand(desk.bridge, callState(++call, "incoming"));
		QQuickWindow *window = windowOf(QStringLiteral("bench-%1").arg(call));
		if (!window) {
			state.SkipWithError("no incoming window");
			return;
		}
		QEventLoop wait;
		bool drawn = false;
		QObject::connect(window, &QQuickWindow::frameSwapped, &wait, [&] {
			drawn = true;
			wait.quit();
		});
		QTimer::singleShot(frameWaitMs, &wait, &QEventLoop::quit);
		wait.exec();
		const auto end = std::chrono::steady_clock::now();
		if (!drawn) {
			state.SkipWithError("the card was not drawn");
			return;
		}
		state.SetIterationTime(std::chrono::duration<double>(end - start).count());
		/* Answered elsewhere: the window closes itself. */
		hand(desk.bridge, callState(call, "established"));
		QCoreApplication::processEvents();
	}
}
BENCHMARK(BM_IncomingToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench_iterations(50));

} // namespace

int main(int argc, char **argv)
{
	/* One render loop on this thread, so that the frame is seen in order. */
	qputenv("QSG_RENDER_LOOP", "basic");
	return runBenchmarks<QApplication>(argc, argv);
}
