// The updater's package path with a 150 MB package: its verification
// (SHA-256 of the file on disk and the Ed25519 signature) on the worker
// thread while the interface thread's timer keeps firing (the longest gap
// between two of its 5 ms ticks is reported), and the download from the
// local service over HTTPS, streamed to disk, against curl fetching the
// same file from the same server in the same run (throughput, and the
// growth of the process's resident memory during the download).
#include "bench_main.h"
#include "packagecheck.h"
#include "packagedownload.h"
#include "release_key.h"
#include "releasesignature.h"
#include "service.h"
#include "updatenetwork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 packageBytes = 150LL * 1000 * 1000;
constexpr int tickMs = 5;
constexpr int sampleMs = 10;

/* The package, its claim and the server, made once. */
struct Release {
	QTemporaryDir dir;
	svc::Service service;
	QString package;
	release::PackageClaim claim;
	bool ok = false;

	Release()
	{
		QDir().mkpath(dir.filePath("releases/svilo-linux"));
		package = dir.filePath("releases/svilo-linux/SulvanIlo.AppImage");
		QFile f(package);
		if (!f.open(QIODevice::WriteOnly))
			return;
		QByteArray chunk(1 << 20, Qt::Uninitialized);
		for (qint64 left = packageBytes; left > 0; left -= chunk.size()) {
			QRandomGenerator::global()->fillRange(
				reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
			f.write(chunk.constData(), qMin<qint64>(left, chunk.size()));
		}
		f.close();
		QFile key(dir.filePath("key.pem"));
		key.open(QIODevice::WriteOnly);
		key.write(testReleaseKeyPem);
		key.close();
		ok = QProcess::execute(SVILO_SIGN_SCRIPT, {key.fileName(), "0.1.95", package}) == 0 &&
		     service.start(dir.path().toStdString());
		service.releases().set_dir(dir.filePath("releases").toStdString());
		QFile sig(package + ".sig"), sum(package + ".sha256");
		sig.open(QIODevice::ReadOnly);
		sum.open(QIODevice::ReadOnly);
		claim = {"0.1.95", QString::fromLatin1(sum.readAll().left(64)),
			 QByteArray::fromBase64(sig.readAll().trimmed()), testReleasePublicKey(), 192};
		QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
		tls.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(service.ca_file())));
		QSslConfiguration::setDefaultConfiguration(tls);
	}

	QString url() const
	{
		return QString::fromStdString(service.url()) + "/updates/svilo-linux/SulvanIlo.AppImage";
	}
};

Release &theRelease()
{
	static Release r;
	return r;
}

/* Resident memory of this process, in kB. */
long residentKb()
{
	QFile f("/proc/self/status");
	if (!f.open(QIODevice::ReadOnly))
		return -1;
	for (const QByteArray &line : f.readAll().split('\n'))
		if (line.startsWith("VmRSS:"))
			return line.mid(6).trimmed().split(' ').value(0).toLong();
	return -1;
}

void BM_VerifyPackage(benchmark::State &state)
{
	Release &r = theRelease();
	if (!r.ok) {
		state.SkipWithError("no release");
		return;
	}
	qint64 longestGap = 0;
	for (auto _ : state) {
		QEventLoop loop;
		QElapsedTimer sinceTick;
		QTimer ticks;
		ticks.setInterval(tickMs);
		QObject::connect(&ticks, &QTimer::timeout, [&] {
			longestGap = qMax(longestGap, sinceTick.restart());
		});
		QFutureWatcher<QString> watcher;
		QObject::connect(&watcher, &QFutureWatcher<QString>::finished, &loop, &QEventLoop::quit);
		sinceTick.start();
		ticks.start();
		watcher.setFuture(QtConcurrent::run(release::checkPackage, r.package, r.claim));
		loop.exec();
		if (!watcher.result().isEmpty())
			state.SkipWithError("the package did not verify");
	}
	state.SetBytesProcessed(state.iterations() * packageBytes);
	state.counters["longest_tick_gap_ms"] = double(longestGap);
}
BENCHMARK(BM_VerifyPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/* One download by the updater's code into part; its time in ms (-1 when
 * it failed) and the largest growth of resident memory meanwhile. */
double updaterDownload(const Release &r, UpdateNetwork &network, const QString &part, long *growth)
{
	const long base = residentKb();
	QEventLoop loop;
	QTimer sample;
	QObject::connect(&sample, &QTimer::timeout,
			 [&] { *growth = qMax(*growth, residentKb() - base); });
	sample.start(sampleMs);
	PackageDownload download;
	bool ok = false;
	QObject::connect(&download, &PackageDownload::finished, &loop, [&](bool done) {
		ok = done;
		loop.quit();
	});
	QElapsedTimer watch;
	watch.start();
	download.start(network, QUrl(r.url()), part);
	loop.exec();
	const double ms = double(watch.nsecsElapsed()) / 1e6;
	return ok && QFileInfo(part).size() == packageBytes ? ms : -1;
}

/* One download by curl; its time in ms (-1 when it failed). */
double curlDownload(const Release &r, const QString &out)
{
	QElapsedTimer watch;
	watch.start();
	const int code = QProcess::execute(
		"curl", {"-s", "-f", "--cacert", QString::fromStdString(r.service.ca_file()), "-o", out,
			 r.url()});
	const double ms = double(watch.nsecsElapsed()) / 1e6;
	return code == 0 && QFileInfo(out).size() == packageBytes ? ms : -1;
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? 0 : v[v.size() / 2];
}

/* The updater's download and curl's in turn, each iteration one of each
 * from the same server, so that the ratio holds while the machine's speed
 * drifts: the iteration's time is the updater's; the counters give the
 * median of each and of the pairs' ratios. */
void BM_DownloadAgainstCurl(benchmark::State &state)
{
	Release &r = theRelease();
	if (!r.ok) {
		state.SkipWithError("no release");
		return;
	}
	UpdateNetwork network("0.1.92", {"127.0.0.1"}, false);
	const QString part = r.dir.filePath("download.part"), out = r.dir.filePath("curl.out");
	std::vector<double> updater, curl, ratio;
	long growth = 0;
	for (auto _ : state) {
		const double c = curlDownload(r, out);
		const double u = updaterDownload(r, network, part, &growth);
		if (u < 0 || c < 0) {
			state.SkipWithError("a download failed");
			break;
		}
		state.SetIterationTime(u / 1000);
		updater.push_back(u);
		curl.push_back(c);
		ratio.push_back(u / c);
	}
	state.SetBytesProcessed(state.iterations() * packageBytes);
	state.counters["updater_ms"] = median(updater);
	state.counters["curl_ms"] = median(curl);
	state.counters["ratio_to_curl"] = median(ratio);
	state.counters["rss_growth_MB"] = double(growth) / 1024;
}
BENCHMARK(BM_DownloadAgainstCurl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

} // namespace

int main(int argc, char **argv)
{
	return runBenchmarks<QCoreApplication>(argc, argv);
}
