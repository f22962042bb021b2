// The screens' network against the local service over real HTTPS: a
// message's picture of a usual size (a photo of about 400 KB) from request
// to its last byte, and a picture whose body never ends (64 KiB every
// 5 ms) until it is stopped, with the growth of this process's resident
// memory once its reply is gone (counter rss_kib: what the load still
// holds).
#include "../bench_smoke.h"
#include "bench_main.h"
#include "picturefiles.h"
#include "proc_stats.h"
#include "screennetwork.h"
#include "service.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

constexpr int replyMs = 60000;

struct Pictures {
	QTemporaryDir dir;
	svc::Service service;
	bool ok = false;

	Pictures()
	{
		const std::string photo = picturefiles::jpeg(picturefiles::photo({1600, 1200}, 6), 85).toStdString();
		service.routes().on("GET", "/photo.jpg",
				    [photo](const svc::Request &) { return svc::Response{200, photo, "image/jpeg"}; });
		service.routes().on("GET", "/endless.png", [](const svc::Request &) {
			return svc::paced_body(65536, std::chrono::milliseconds(5));
		});
		ok = service.start(dir.path().toStdString());
		qputenv("SVILO_CA_FILE", QByteArray::fromStdString(service.ca_file()));
	}
};

Pictures &pictures()
{
	static Pictures p;
	return p;
}

/* Arg 0: the photo; 1: the body that never ends. */
void BM_ScreenPicture(benchmark::State &state)
{
	Pictures &p = pictures();
	if (!p.ok) {
		state.SkipWithError("no service");
		return;
	}
	const bool endless = state.range(0) == 1;
	const QUrl url(QString::fromStdString(p.service.url()) + (endless ? "/endless.png" : "/photo.jpg"));
	ScreenNetwork network(QStringLiteral("Sulvan Ilo/bench"));
	std::unique_ptr<QNetworkAccessManager> manager(network.create(nullptr));
	const long rss0 = proc_rss_kib();
	for (auto _ : state) {
		QNetworkReply *reply = manager->get(QNetworkRequest(url));
		const QDeadlineTimer deadline(replyMs);
		while (!reply->isFinished() && !deadline.hasExpired())
			QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
		const bool stopped = reply->isFinished() && reply->error() != QNetworkReply::NoError;
		delete reply;
		if (stopped != endless) {
			state.SkipWithError(endless ? "the endless body was not stopped" : "the photo did not load");
			break;
		}
	}
	state.counters["rss_kib"] = double(proc_rss_kib() - rss0);
}
BENCHMARK(BM_ScreenPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()
	->Iterations(bench_iterations(10));

} // namespace

int main(int argc, char **argv)
{
	return runBenchmarks<QCoreApplication>(argc, argv);
}
