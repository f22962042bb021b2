// The interface bridge: events through the hand-over, the event hub and
// the calls model, and whole-list replacements of a list model.
#include "bench_main.h"
#include "corebridge.h"
#include "jsonlistmodel.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int callRows = 500;

QByteArray callState(int call, int duration)
{
	return QJsonDocument(QJsonObject{{"ev", "call.state"},
					 {"call", QStringLiteral("call-%1@pbx").arg(call)},
					 {"account", "prov:1"},
					 {"state", "established"},
					 {"dir", "in"},
					 {"peer", QStringLiteral("sip:+1514555%1@pbx").arg(call, 4, 10, QLatin1Char('0'))},
					 {"peer_name", "Caller"},
					 {"duration", duration}})
		.toJson(QJsonDocument::Compact);
}

/* Events as the core hands them over, taken by the hub on the interface
 * thread, each one an update of one row of a 500-row calls model. */
void BM_CallStateEvents(benchmark::State &state)
{
	QTemporaryDir home;
	qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
	qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
	CoreBridge bridge;
	for (int i = 0; i < callRows; ++i)
		CoreBridge::eventHandler(callState(i, 0).constData(), &bridge);
	QCoreApplication::sendPostedEvents();
	if (bridge.calls()->count() != callRows) {
		state.SkipWithError("calls model not filled");
		return;
	}

	QList<QByteArray> batch;
	for (int i = 0; i < callRows; ++i)
		batch << callState(i, i + 1);
	for (auto _ : state) {
		for (const QByteArray &text : batch)
			CoreBridge::eventHandler(text.constData(), &bridge);
		QCoreApplication::sendPostedEvents();
	}
	state.SetItemsProcessed(state.iterations() * batch.size());
}
BENCHMARK(BM_CallStateEvents)->Unit(benchmark::kMillisecond);

/* One second of a busy desk: 8 calls up, each with its quality sample
 * of that second (the interface thread's time per second of calls). */
void BM_EightCallsOneSecondOfStats(benchmark::State &state)
{
	constexpr int calls = 8;
	QTemporaryDir home;
	qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
	qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
	CoreBridge bridge;
	QList<QByteArray> second;
	for (int i = 0; i < calls; ++i) {
		CoreBridge::eventHandler(callState(i, 0).constData(), &bridge);
		second << QJsonDocument(QJsonObject{{"ev", "call.stats"},
						    {"call", QStringLiteral("call-%1@pbx").arg(i)},
						    {"mos", 4.16},
						    {"rtt_ms", 42},
						    {"loss_pct", 0.5},
						    {"jitter_ms", 3}})
				  .toJson(QJsonDocument::Compact);
	}
	QCoreApplication::sendPostedEvents();
	for (auto _ : state) {
		for (const QByteArray &text : second)
			CoreBridge::eventHandler(text.constData(), &bridge);
		QCoreApplication::sendPostedEvents();
	}
	state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_EightCallsOneSecondOfStats)->Unit(benchmark::kMicrosecond);

QList<QJsonObject> listRows(int n, const QString &prefix, int version)
{
	QList<QJsonObject> rows;
	for (int i = 0; i < n; ++i)
		rows << QJsonObject{{"id", prefix + QString::number(i)},
				    {"name", QStringLiteral("Person %1").arg(i)},
				    {"number", QStringLiteral("514555%1").arg(i, 4, 10, QLatin1Char('0'))},
				    {"version", version}};
	return rows;
}

/* One reset of 2000 rows: arg 0 the same list, 1 every row's content
 * changed, 2 every key different. */
void BM_ListModelReset(benchmark::State &state)
{
	constexpr int n = 2000;
	JsonListModel model("id", {"id", "name", "number", "version"});
	const QList<QJsonObject> a = listRows(n, "a", 0);
	const QList<QJsonObject> b = state.range(0) == 0   ? a
				     : state.range(0) == 1 ? listRows(n, "a", 1)
							   : listRows(n, "b", 0);
	bool flip = false;
	model.reset(a);
	for (auto _ : state) {
		flip = !flip;
		model.reset(flip ? b : a);
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ListModelReset)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
	return runBenchmarks<QCoreApplication>(argc, argv);
}
