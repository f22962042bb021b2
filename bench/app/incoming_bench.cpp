// A call that starts ringing, from the core's "call.state" event handed to
// the bridge to what the person sees: the desktop notification's "Notify"
// answered by the notification service, or the first frame of the
// incoming window's card. The main window's own presenter decides, as in
// the program. Run inside a private session bus on an X server:
//   dbus-run-session -- xvfb-run -a build/bench/app/bench_incoming
#include "apptheme.h"
#include "callalerts.h"
#include "corebridge.h"
#include "desktop_services.h"
#include "incomingpopup.h"
#include "tintprovider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

Q_IMPORT_QML_PLUGIN(SvIloPlugin)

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
		qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
		qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
		theme = std::make_unique<AppTheme>(home.filePath("sv-ilo.conf"));
		bridge = std::make_unique<CoreBridge>();
		alerts = std::make_unique<CallAlerts>(bridge.get());
		popup = std::make_unique<IncomingPopup>(QString(), false);
		engine = std::make_unique<QQmlEngine>();
		prepareEngine(*engine);
		engine->rootContext()->setContextProperty("Core", bridge.get());
		engine->rootContext()->setContextProperty("AppTheme", theme.get());
		engine->rootContext()->setContextProperty("Alerts", alerts.get());
		engine->rootContext()->setContextProperty("X11Popup", popup.get());
		QQmlComponent c(engine.get());
		c.setData("import QtQuick\nimport SvIlo\nWindow { IncomingPresenter {} }", QUrl());
		host.reset(c.create());
		hand(*bridge, {{"ev", "settings.changed"},
			       {"settings", QJsonObject{{"ui.incoming_call",
							 QJsonObject{{"v", mode}, {"lock", false}}}}}});
	}

	QTemporaryDir home;
	std::unique_ptr<AppTheme> theme;
	std::unique_ptr<CoreBridge> bridge;
	std::unique_ptr<CallAlerts> alerts;
	std::unique_ptr<IncomingPopup> popup;
	std::unique_ptr<QQmlEngine> engine;
	std::unique_ptr<QObject> host;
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
		hand(*desk.bridge, callState(++call, "incoming"));
		state.PauseTiming();
		hand(*desk.bridge, callState(call, "established"));
		state.ResumeTiming();
	}
	if (int(desktop.notifications().size()) != call)
		state.SkipWithError("a call was not notified");
}
BENCHMARK(BM_IncomingToNotification)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_IncomingToFirstFrame(benchmark::State &state)
{
	Desk desk(QStringLiteral("window_center"));
	int call = 0;
	for (auto _ : state) {
		const auto start = std::chrono::steady_clock::now();
		hand(*desk.bridge, callState(++call, "incoming"));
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
		hand(*desk.bridge, callState(call, "established"));
		QCoreApplication::processEvents();
	}
}
BENCHMARK(BM_IncomingToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

} // namespace

int main(int argc, char **argv)
{
	/* One render loop on this thread, so that the frame is seen in order. */
	qputenv("QSG_RENDER_LOOP", "basic");
	QApplication app(argc, argv);
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
