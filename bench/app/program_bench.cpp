// The program as a person starts it, on an X server (run under xvfb-run):
// time from process start to the window's first frame and to "core.ready",
// resident memory of the idle program after a minute, and its CPU use
// while idle with the window hidden in the tray.
#include "bench_main.h"
#include "../bench_smoke.h"
#include "proc_status.h"
#include "program_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

constexpr int startMs = 60000;
/* The idle program's waits, and its starts; a second and one start in
 * the quick run. */
const int idleSettleMs = bench_smoke() ? 1000 : 3000;
const int cpuWindowMs = bench_smoke() ? 1000 : 10000;
const int memoryAfterMs = bench_smoke() ? 1000 : 60000;
const int starts = bench_smoke() ? 1 : 5;

/* Waits until the log holds the text; the elapsed time, or -1. */
qint64 waitFor(const ProgramHome &home, const QString &text,
	       const QElapsedTimer &since)
{
	while (since.elapsed() < startMs) {
		if (home.count(text) > 0)
			return since.elapsed();
		QThread::msleep(5);
	}
	return -1;
}

/* User plus system CPU time of the process, in clock ticks. */
long cpuTicks(qint64 pid)
{
	QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
	if (!f.open(QIODevice::ReadOnly))
		return -1;
	const QByteArray stat = f.readAll();
	const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
	return fields.value(11).toLong() + fields.value(12).toLong();
}

void BM_StartToFirstFrameAndReady(benchmark::State &state)
{
	double ready = 0;
	for (auto _ : state) {
		ProgramHome home;
		QElapsedTimer since;
		since.start();
		Program program(home, {});
		const qint64 frame = waitFor(home, QStringLiteral("probe first-frame"), since);
		const qint64 coreReady = waitFor(home, QStringLiteral("\"ev\":\"core.ready\""), since);
		if (frame < 0 || coreReady < 0) {
			state.SkipWithError("the program did not start (is there an X server?)");
			return;
		}
		state.SetIterationTime(double(frame) / 1000.0);
		ready += double(coreReady);
	}
	state.counters["core_ready_ms"] = benchmark::Counter(ready, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartToFirstFrameAndReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(starts);

void BM_IdleResidentMemoryAfterOneMinute(benchmark::State &state)
{
	for (auto _ : state) {
		ProgramHome home;
		QElapsedTimer since;
		since.start();
		Program program(home, {}, QStringLiteral("xcb"), false);
		if (waitFor(home, QStringLiteral("\"ev\":\"core.ready\""), since) < 0) {
			state.SkipWithError("the program did not start");
			return;
		}
		QThread::msleep(memoryAfterMs);
		const qint64 pid = program.process().processId();
		state.counters["rss_mb"] = double(statusKb(pid, "VmRSS:")) / 1024.0;
		state.counters["hwm_mb"] = double(statusKb(pid, "VmHWM:")) / 1024.0;
		/* The program's own memory, and the pages of the files it maps
		 * (libraries, fonts), shared with other programs. */
		state.counters["anon_mb"] = double(statusKb(pid, "RssAnon:")) / 1024.0;
		state.counters["file_mb"] = double(statusKb(pid, "RssFile:")) / 1024.0;
	}
}
BENCHMARK(BM_IdleResidentMemoryAfterOneMinute)->Unit(benchmark::kSecond)->Iterations(1);

void BM_IdleCpuWindowHidden(benchmark::State &state)
{
	for (auto _ : state) {
		ProgramHome home;
		QElapsedTimer since;
		since.start();
		/* Without the automation probe, as a person runs it. */
		Program program(home, {QStringLiteral("--minimized")}, QStringLiteral("xcb"), false);
		if (waitFor(home, QStringLiteral("\"ev\":\"core.ready\""), since) < 0) {
			state.SkipWithError("the program did not start");
			return;
		}
		QThread::msleep(idleSettleMs);
		const qint64 pid = program.process().processId();
		const long before = cpuTicks(pid);
		QThread::msleep(cpuWindowMs);
		const long used = cpuTicks(pid) - before;
		const double seconds = double(used) / double(sysconf(_SC_CLK_TCK));
		state.counters["cpu_percent"] = 100.0 * seconds / (cpuWindowMs / 1000.0);
	}
}
BENCHMARK(BM_IdleCpuWindowHidden)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
	return runBenchmarks<QCoreApplication>(argc, argv);
}
