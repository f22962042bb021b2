// The diagnostics on the real core: a network test's wall time with every
// peer on loopback answering (the local service over HTTPS, Kamailio,
// coturn), and a support report built from 50 MB of logs, with the
// longest pause of the interface thread while the core writes it.
#include "../bench_smoke.h"
#include "bench_main.h"
#include "corebridge.h"
#include "diag.h"
#include "kamailio.h"
#include "net_peers.h"
#include "service.h"
#include "sipp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include <sys/resource.h>

namespace {

// Upper limit for each single wait in spinUntil, in milliseconds, not for a whole benchmark.
constexpr int waitMs = 60000;

/* Runs the event loop, asleep between events, until done holds (looked
 * at every 10 ms) or waitMs pass. */
template <class Done>
bool spinUntil(Done done)
{
	// A condition that already holds returns at once, without the first 10 ms tick.
	if (done())
		return true;
	QElapsedTimer watch;
	watch.start();
	QEventLoop loop;
	QTimer poll;
	poll.setInterval(10);
	// The condition is only looked at on a tick, so an end is seen up to about 10 ms late and the
	// wall times below include that delay.
	QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
		if (done() || watch.elapsed() > waitMs)
			loop.quit();
	});
	poll.start();
	loop.exec();
	// Asked once more after the loop, so a timeout gives false; the condition must therefore still
	// hold and have no side effects when called again.
	return done();
}

// Members are destroyed in reverse order: the diagnostics, which use the bridge's link and
// accounts, go before the bridge, and the bridge before the peers and the home folder.
struct Place {
	QTemporaryDir home;
	svc::Service service;
	Kamailio kamailio{{{"alice", "secret"}}};
	std::unique_ptr<CoreBridge> bridge;
	std::unique_ptr<Diagnostics> diag;
	/* "managed" tests the service too; a report is then uploaded, and
	 * saved as a ZIP otherwise. */
	QString mode = QStringLiteral("managed");
	/* The line reaches Kamailio as its outbound proxy, or registers
	 * straight to it and calls other addresses directly. */
	bool viaProxy = true;

	// Set mode and viaProxy before calling this: viaProxy is read once here. True means that the
	// one account is registered.
	bool start()
	{
		qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
		qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
		qputenv("HOME", home.path().toLocal8Bit());
		QDir().mkpath(home.filePath("service"));
		// The service must be running before its CA file and address are asked for below; Kamailio
		// reports success as 0.
		if (!service.start(home.filePath("service").toStdString()) || kamailio.start() != 0)
			return false;
		qputenv("SVILO_CA_FILE", QByteArray::fromStdString(service.ca_file()));
		qputenv("SVILO_SIP_LISTEN", "127.0.0.1:0");
		qputenv("SVILO_NET_INTERFACE", "127.0.0.1");
		qputenv("SVILO_AUDIO_DRIVER", "aufile");
		bridge = std::make_unique<CoreBridge>();
		// English is fixed because the network benchmark compares the summary with an English
		// sentence.
		bridge->setLanguageMode(QStringLiteral("en"));
		if (!bridge->start() || !spinUntil([&] { return bridge->ready(); }))
			return false;
		CoreBridge *b = bridge.get();
		QJsonObject account{{"id", "l1"}, {"label", "Alice"}, {"auth_user", "alice"},
				    {"password", "secret"}, {"register", true}};
		if (viaProxy) {
			account.insert("uri", "sip:alice@127.0.0.1");
			account.insert("proxy", QString::fromStdString(kamailio.proxy()));
		} else {
			account.insert("uri", QStringLiteral("sip:alice@127.0.0.1:%1").arg(kamailio.port()));
		}
		// The list is requested from inside the reply to the add, so that it is asked for only
		// once the add has been answered; rebuildLines then fills the accounts model awaited
		// below.
		bridge->send("account.add", {{"account", account}},
			     [b](const QJsonObject &) {
				     b->send("account.list", {}, [b](const QJsonObject &r) { b->rebuildLines(r); });
			     });
		const QString url = QString::fromStdString(service.url());
		// The mode is read through this each time it is asked for, so a Place must stay where it
		// was built.
		diag = std::make_unique<Diagnostics>(
			bridge->link(),
			DiagSources{[this] { return mode; }, [] { return QStringLiteral("active"); },
				    [url] { return url; }, [] { return QStringLiteral("bench"); },
				    [] { return QStringLiteral("en"); }, [b] { return b->audioDevices(); },
				    *bridge->accounts(), bridge->dataDir(), bridge->appVersion()});
		return spinUntil([&] {
			// The count is tested first, so that first() is not called on an empty list.
			return bridge->accounts()->count() == 1 &&
			       bridge->accounts()->rows().first().value("state").toString() == "registered";
		});
	}
};

void BM_NetworkTestWallTime(benchmark::State &state)
{
	Place place;
	const int stunPort = free_udp_port();
	Coturn stun(stunPort);
	if (!stun.ready() || !place.start()) {
		state.SkipWithError("peers or core not started");
		return;
	}
	const QString server = QStringLiteral("127.0.0.1:%1").arg(stunPort);
	place.diag->setStunServer(server);
	// Waits until the diagnostics report the new server, so that the change is not part of the
	// timed test.
	spinUntil([&] { return place.diag->stunServer() == server; });
	for (auto _ : state) {
		QElapsedTimer watch;
		watch.start();
		place.diag->runNetworkTest();
		if (!spinUntil([&] { return !place.diag->networkRunning(); })) {
			state.SkipWithError("the network test did not end");
			return;
		}
		state.SetIterationTime(watch.nsecsElapsed() / 1e9);
		// The expected number comes from the steps themselves, so adding a check needs no change
		// here, while any other summary ends the benchmark with an error.
		if (place.diag->networkSummary() !=
		    QStringLiteral("All %1 checks passed").arg(place.diag->steps().size())) {
			state.SkipWithError(qPrintable(place.diag->reportSummary()));
			return;
		}
	}
}
BENCHMARK(BM_NetworkTestWallTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(3));

void BM_ReportFrom50MegabytesOfLogs(benchmark::State &state)
{
	Place place;
	place.mode = QStringLiteral("manual");
	if (!place.start()) {
		state.SkipWithError("core not started");
		return;
	}
	const QString logs = place.diag->logsFolder();
	QDir().mkpath(logs);
	const QByteArray line = QByteArray("2026-12-12 00:00:00 info sip: a line of the trace of a call\n");
	for (const char *name : {"core.log.1", "core.log.2", "sip-trace.log.1"}) {
		QFile f(logs + "/" + name);
		if (!f.open(QIODevice::WriteOnly)) {
			state.SkipWithError("logs not written");
			return;
		}
		// The line has 60 bytes, so 17 MiB hold 297096 whole lines, 17825760 bytes; three files
		// make about 51 MiB.
		const QByteArray block = line.repeated((17 << 20) / line.size());
		f.write(block);
	}
	qint64 longestPauseMs = 0;
	for (auto _ : state) {
		QElapsedTimer watch, tick;
		watch.start();
		tick.start();
		qint64 longest = 0;
		QTimer beat;
		beat.setInterval(5);
		// The timer runs on the interface thread, so its lateness shows how long that thread was
		// held up. An idle loop gives gaps of about 5 ms; a gap of 40 ms means it was blocked for
		// roughly 35 to 40 ms.
		QObject::connect(&beat, &QTimer::timeout, [&] { longest = std::max(longest, tick.restart()); });
		beat.start();
		place.diag->sendReport(QStringLiteral("bench"));
		if (!spinUntil([&] { return place.diag->reportState() != QLatin1String("working"); }) ||
		    place.diag->reportState() != QLatin1String("saved")) {
			state.SkipWithError(qPrintable("the report was not saved: " + place.diag->reportState()));
			return;
		}
		state.SetIterationTime(watch.nsecsElapsed() / 1e9);
		longestPauseMs = std::max(longestPauseMs, longest);
		// Removed after the time is taken, so that reports don't pile up and the deletion is not
		// measured.
		QFile::remove(place.diag->reportPath());
	}
	state.counters["longest_ui_pause_ms"] = double(longestPauseMs);
}
BENCHMARK(BM_ReportFrom50MegabytesOfLogs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(3));

/* The interface thread's processor time per second of a call-quality
 * test against a sipp echo: the test's ten seconds of live figures. */
void BM_InterfaceTimeDuringQualityTest(benchmark::State &state)
{
	Place place;
	place.mode = QStringLiteral("manual");
	// The call must go straight to the sipp port below, not through Kamailio.
	place.viaProxy = false;
	if (!place.start()) {
		state.SkipWithError("core not started");
		return;
	}
	const int sippPort = free_udp_port();
	Sipp echo("call_uas.xml", sippPort,
		  {"-mp", std::to_string(free_udp_port()), "-rtp_echo", "-key", "ring_ms", "0", "-key", "reinv_ms", "0"});
	const QString to = QStringLiteral("sip:svstd_echotest@127.0.0.1:%1").arg(sippPort);
	place.diag->setEchoNumber(to);
	spinUntil([&] { return place.diag->echoNumber() == to; });
	double perSecond = 0;
	for (auto _ : state) {
		rusage before{}, after{};
		// Counts the calling thread alone, so work done on other threads stays out of the figure.
		getrusage(RUSAGE_THREAD, &before);
		QElapsedTimer watch;
		watch.start();
		place.diag->startQualityTest(false);
		// Checked right after the start, since a test that never began would satisfy the wait at
		// once and give a time near zero.
		if (!place.diag->qualityRunning() ||
		    !spinUntil([&] { return !place.diag->qualityRunning(); })) {
			state.SkipWithError("the test call did not run");
			return;
		}
		getrusage(RUSAGE_THREAD, &after);
		// User plus system time in milliseconds. The microsecond part may be negative and the sum
		// still holds: from 1 s 900000 µs to 2 s 100000 µs is 1000 - 800 = 200 ms.
		const double cpuMs = (after.ru_utime.tv_sec - before.ru_utime.tv_sec + after.ru_stime.tv_sec -
				      before.ru_stime.tv_sec) * 1e3 +
				     (after.ru_utime.tv_usec - before.ru_utime.tv_usec + after.ru_stime.tv_usec -
				      before.ru_stime.tv_usec) / 1e3;
		const double seconds = watch.nsecsElapsed() / 1e9;
		state.SetIterationTime(seconds);
		// Holds the last iteration's value, which is enough with the single iteration registered
		// below.
		perSecond = cpuMs / seconds;
	}
	state.counters["ui_cpu_ms_per_s"] = perSecond;
}
BENCHMARK(BM_InterfaceTimeDuringQualityTest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
	return runBenchmarks<QCoreApplication>(argc, argv);
}
