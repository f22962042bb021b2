// The program as a person starts it, on an X server (run under xvfb-run):
// time from process start to the window's first frame and to "core.ready",
// resident memory of the idle program after a minute, its CPU use while
// idle with the window hidden in the tray, a second start's hand-over to
// the running one, and the end of the session with a registered line
// (a real SIP server, Kamailio).
#include "bench_main.h"
#include "../bench_smoke.h"
#include "proc_status.h"
#include "program_run.h"
#include "program_sip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <benchmark/benchmark.h>

#include <csignal>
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

/* From the running instance's side: the time from a second start's
 * connection to its end, the request read (the second start's own
 * waits are bounded at 300 ms each). */
void BM_SecondStartHandOver(benchmark::State &state)
{
	for (auto _ : state) {
		ProgramHome home;
		QLocalServer running;
		if (!running.listen(home.instanceName())) {
			state.SkipWithError("cannot play the running instance");
			return;
		}
		Program second(home, {QStringLiteral("123")}, QStringLiteral("offscreen"));
		if (!running.waitForNewConnection(startMs)) {
			state.SkipWithError("the second start did not connect");
			return;
		}
		QElapsedTimer watch;
		watch.start();
		QLocalSocket *socket = running.nextPendingConnection();
		QByteArray got;
		while (!got.endsWith('\n') && socket->waitForReadyRead(startMs))
			got += socket->readAll();
		if (got != "dial 123\n" || !second.process().waitForFinished(startMs)) {
			state.SkipWithError("the second start did not hand over and end");
			return;
		}
		state.SetIterationTime(double(watch.elapsed()) / 1000.0);
	}
}
BENCHMARK(BM_SecondStartHandOver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(starts);

/* The end of the session (SIGTERM) with the line registered at a real
 * SIP server: the time from the signal to the process's end, its line
 * un-registered on the way. */
void BM_SessionEndUnregisters(benchmark::State &state)
{
	const KamailioUser line{"alice", "alice-secret"};
	for (auto _ : state) {
		Kamailio sip({line});
		if (sip.start() != 0) {
			state.SkipWithError("Kamailio did not start");
			return;
		}
		ProgramHome home;
		writeManualLine(home, line, sip.proxy());
		Program program(home, {}, QStringLiteral("offscreen"));
		QElapsedTimer since;
		since.start();
		while (home.lastProbe(QStringLiteral("line-dot")).value("main").toString() !=
		       QLatin1String("registered")) {
			if (since.elapsed() > startMs) {
				state.SkipWithError("the line did not register");
				return;
			}
			QThread::msleep(20);
		}
		QElapsedTimer watch;
		watch.start();
		::kill(pid_t(program.process().processId()), SIGTERM);
		if (!program.process().waitForFinished(startMs) ||
		    program.process().exitCode() != 0) {
			state.SkipWithError("the program did not end cleanly");
			return;
		}
		state.SetIterationTime(double(watch.elapsed()) / 1000.0);
	}
}
BENCHMARK(BM_SessionEndUnregisters)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(starts);

} // namespace

int main(int argc, char **argv)
{
	return runBenchmarks<QCoreApplication>(argc, argv);
}
