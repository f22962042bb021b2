// The calls column on screen (offscreen, software renderer, the main
// window's 680 px of height, every card made as if all were in view): one
// second of a busy desk, 8 calls up, each
// with its quality sample of that second and the column's clock tick,
// taken by the bridge, the column and its cards, then drawn: the interface
// thread's time per second of calls. First argument 0: the cards'
// statistics closed, 1: every card shows its statistics; second
// argument 1: the frame of that second is drawn too.
#include "bench_main.h"
#include "corebridge.h"
#include "screen_host.h"
#include "test_home.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QQuickItem>

#include <benchmark/benchmark.h>

namespace {

constexpr int calls = 8;
constexpr int statsWindow = 60;

QByteArray event(const QJsonObject &fields)
{
	return QJsonDocument(fields).toJson(QJsonDocument::Compact);
}

QByteArray callState(int call)
{
	return event({{"ev", "call.state"}, {"call", QStringLiteral("call-%1").arg(call)},
		      {"account", "prov:1"}, {"state", "established"}, {"dir", "in"},
		      {"peer", QStringLiteral("sip:+1514555%1@pbx").arg(call, 4, 10, QLatin1Char('0'))},
		      {"peer_name", QStringLiteral("Caller %1").arg(call)}});
}

QByteArray stats(int call, int second)
{
	return event({{"ev", "call.stats"}, {"call", QStringLiteral("call-%1").arg(call)},
		      {"mos", 4.16}, {"loss_pct", 0.5 * (second % 3)}, {"rx_jitter_ms", 3 + second % 7},
		      {"rtt_ms", 42}, {"rx_kbps", 40.2}, {"tx_kbps", 39.8}, {"jb_delay_ms", 60},
		      {"codec", "opus/48000/2"}, {"secure", true},
		      {"local_addr", "127.0.0.1:40000"}, {"remote_addr", "127.0.0.1:40002"}});
}

QList<QQuickItem *> cards(QQuickItem *from)
{
	QList<QQuickItem *> out;
	for (QQuickItem *child : from->childItems()) {
		if (child->property("callId").isValid() && child->property("conferenceExists").isValid())
			out << child;
		out << cards(child);
	}
	return out;
}

void BM_CallsColumnOneSecondOfEightCalls(benchmark::State &state)
{
	TestHome home;
	CoreBridge bridge;
	ScreenHost host;
	host.open(&bridge, TestHome::settingsFile());
	host.create("Window { width: 380; height: 680; visible: true\n"
		    "  CallsPanel { objectName: 'panel'; anchors.fill: parent } }");
	QQuickWindow *window = host.window();
	if (!window) {
		state.SkipWithError("calls column not created");
		return;
	}
	for (int i = 0; i < calls; ++i)
		CoreBridge::eventHandler(callState(i).constData(), &bridge);
	int second = 0;
	for (; second < statsWindow; ++second)
		for (int i = 0; i < calls; ++i)
			CoreBridge::eventHandler(stats(i, second).constData(), &bridge);
	QQuickItem *panel = window->findChild<QQuickItem *>("panel");
	panel->findChild<QQuickItem *>("callList")->setProperty("cacheBuffer", 100000);
	QCoreApplication::processEvents();
	const QList<QQuickItem *> shown = cards(panel);
	if (shown.size() != calls) {
		state.SkipWithError("not every call has its card");
		return;
	}
	for (QQuickItem *card : shown)
		card->findChild<QQuickItem *>("statsPanel")->setVisible(state.range(0) == 1);
	QCoreApplication::processEvents();

	double now = panel->property("now").toDouble();
	for (auto _ : state) {
		for (int i = 0; i < calls; ++i)
			CoreBridge::eventHandler(stats(i, second).constData(), &bridge);
		++second;
		now += 1000;
		panel->setProperty("now", now);
		QCoreApplication::sendPostedEvents();
		if (state.range(1) == 1)
			benchmark::DoNotOptimize(window->grabWindow());
	}
	state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_CallsColumnOneSecondOfEightCalls)
	->ArgsProduct({{0, 1}, {0, 1}})
	->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
	qputenv("QT_QPA_PLATFORM", "offscreen");
	qputenv("QT_QUICK_BACKEND", "software");
	return runBenchmarks<QGuiApplication>(argc, argv);
}
