// The audio assistant's microphone step with 16 microphones: one level
// report taken into the 16 input entries (the interface's work ten times a
// second), and the CPU of the whole program side (the real core monitoring
// 16 sources of a private PulseAudio server, the bridge and the assistant)
// per second of the step, as a percentage of one core.
#include "../bench_smoke.h"
#include "../../tests/core/src/devices/pulse_devices.h"

#include "areas.h"
#include "bench_main.h"
#include "corebridge.h"
#include "fake_link.h"
#include "test_home.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

constexpr int microphones = 16;
constexpr int waitMs = 20000;

double cpuSeconds()
{
	timespec ts{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

/* Runs the event loop for that long, or until done. */
bool spin(int ms, const std::function<bool()> &done = {})
{
	const QDeadlineTimer deadline(ms);
	QTimer tick;
	tick.start(20);
	while (!deadline.hasExpired()) {
		if (done && done())
			return true;
		QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
	}
	return !done;
}

QJsonObject device(int i)
{
	return {{"driver", "coreaudio"}, {"name", QString("mic %1").arg(i)},
		{"description", QString("Microphone %1").arg(i)}, {"default", i == 0},
		{"muted", false}};
}

void BM_LevelReport16Microphones(benchmark::State &state)
{
	QTemporaryDir dir;
	FakeLink link;
	Areas areas(link, dir.path());
	AudioAssistant &setup = areas.audioSetup;
	QJsonArray inputs, levels;
	for (int i = 0; i < microphones; i++) {
		inputs.append(device(i));
		levels.append(QJsonObject{{"driver", "coreaudio"}, {"name", QString("mic %1").arg(i)},
					  {"level_db", -30.0 - i}, {"peak_db", -20.0},
					  {"voice", i % 3 == 0}, {"silent", false}});
	}
	setup.start();
	link.answer("audio.setup_devices", {{"outputs", QJsonArray{}}, {"inputs", inputs}});
	setup.next();
	const QJsonObject report{{"ev", "audio.mic_levels"}, {"devices", levels}};
	for (auto _ : state)
		link.speak(report);
	if (setup.inputIndex() != 0)
		state.SkipWithError("the default microphone was not chosen");
	state.SetItemsProcessed(state.iterations() * microphones);
}
BENCHMARK(BM_LevelReport16Microphones);

void BM_MicrophoneStepCpu(benchmark::State &state)
{
	TestHome home;
	PulseServer pulse;
	PulseDevices sources;
	if (!pulse.ok()) {
		state.SkipWithError("no PulseAudio server");
		return;
	}
	CoreBridge bridge;
	bridge.setLanguageMode(QStringLiteral("en"));
	if (!bridge.start() || !spin(waitMs, [&] { return bridge.ready(); })) {
		state.SkipWithError("the core did not start");
		return;
	}
	QQmlEngine engine;
	bridge.exposeAreas(*engine.rootContext());
	auto *setup = qobject_cast<AudioAssistant *>(
		engine.rootContext()->contextProperty("AudioSetup").value<QObject *>());
	/* Sine sources up to 16 inputs in all, the most the core monitors
	 * at once. */
	setup->start();
	if (!spin(waitMs, [&] { return !setup->outputs().isEmpty(); })) {
		state.SkipWithError("no devices listed");
		return;
	}
	const int listed = int(setup->inputs().size());
	setup->close();
	for (int i = listed; i < microphones; i++)
		sources.load("module-sine-source rate=48000 frequency=" + std::to_string(300 + 20 * i) +
			     " source_name=mic" + std::to_string(i));
	setup->start();
	if (!spin(waitMs, [&] { return setup->inputs().size() == microphones; })) {
		state.SkipWithError("the sources were not listed");
		return;
	}
	setup->next();
	int reports = 0;
	QObject::connect(setup, &AudioAssistant::inputsChanged, [&] { ++reports; });
	spin(1000);
	double cpu = 0, wall = 0;
	reports = 0;
	for (auto _ : state) {
		QElapsedTimer clock;
		clock.start();
		const double c0 = cpuSeconds();
		spin(1000);
		cpu += cpuSeconds() - c0;
		wall += double(clock.nsecsElapsed()) / 1e9;
	}
	state.counters["cpu_pct"] = 100.0 * cpu / wall;
	state.counters["reports_per_s"] = reports / wall;
	state.counters["inputs"] = double(setup->inputs().size());
	setup->close();
}
BENCHMARK(BM_MicrophoneStepCpu)->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(5));

} // namespace

int main(int argc, char **argv)
{
	return runBenchmarks<QCoreApplication>(argc, argv);
}
