// The updater's package path with a 150 MB package: the time from its last
// byte received to its place (the verification, whose digest was taken
// while the bytes came in, and the rename over the program), and the
// download from the local service over HTTPS, streamed to disk and hashed
// on the way, against curl fetching the same file from the same server in
// the same run (throughput, the growth of the process's resident memory,
// and the longest gap between two 5 ms ticks of the interface thread's
// timer during the download).
#include "../../tests/app/support/proc_status.h"
#include "../bench_smoke.h"
#include "bench_main.h"
#include "packagecheck.h"
#include "packagedownload.h"
#include "packagefile.h"
#include "release_key.h"
#include "releasesignature.h"
#include "service.h"
#include "updatenetwork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>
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

/* The package's bytes written into a fresh part file beside the
 * program, as a download leaves it; false when they can't be. */
bool receive(const Release &r, PackageFile &part)
{
	QFile package(r.package);
	if (!part.valid() || !package.open(QIODevice::ReadOnly))
		return false;
	QByteArray chunk(256 << 10, Qt::Uninitialized);
	qint64 n = 0;
	while ((n = package.read(chunk.data(), chunk.size())) > 0)
		if (!part.write(chunk.constData(), n))
			return false;
	return n == 0;
}

void BM_VerifyAndInstall(benchmark::State &state)
{
	Release &r = theRelease();
	if (!r.ok) {
		state.SkipWithError("no release");
		return;
	}
	const QString program = r.dir.filePath("SulvanIlo.AppImage");
	QFile::copy(r.package, program);
	for (auto _ : state) {
		state.PauseTiming();
		auto part = std::make_unique<PackageFile>(r.dir.filePath(".SulvanIlo.AppImage.update.part"));
		const bool received = receive(r, *part);
		/* The program replaced is running: its file stays open, and
		 * is freed only when it quits. */
		QFile running(program);
		running.open(QIODevice::ReadOnly);
		state.ResumeTiming();
		const bool installed = received &&
				       release::checkPackage(part->sha256(), r.claim).isEmpty() &&
				       part->place(program, 0755) == PackageFile::Placed::Yes;
		state.PauseTiming();
		part.reset();
		running.close();
		state.ResumeTiming();
		if (!installed)
			state.SkipWithError("the package was not installed");
	}
	state.SetBytesProcessed(state.iterations() * packageBytes);
}
BENCHMARK(BM_VerifyAndInstall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench_iterations(3));

/* One download by the updater's code into part; its time in ms (-1 when
 * it failed), the largest growth of resident memory meanwhile and the
 * longest gap between two ticks of the interface thread's timer. */
double updaterDownload(const Release &r, UpdateNetwork &network, const QString &part, long *growth,
		       qint64 *longestGap)
{
	const long base = residentKb();
	QEventLoop loop;
	QTimer sample;
	QObject::connect(&sample, &QTimer::timeout,
			 [&] { *growth = qMax(*growth, residentKb() - base); });
	sample.start(sampleMs);
	QElapsedTimer sinceTick;
	QTimer ticks;
	QObject::connect(&ticks, &QTimer::timeout,
			 [&] { *longestGap = qMax(*longestGap, sinceTick.restart()); });
	PackageFile file(part);
	PackageDownload download;
	bool ok = false;
	QObject::connect(&download, &PackageDownload::finished, &loop, [&](bool done) {
		ok = done;
		loop.quit();
	});
	QElapsedTimer watch;
	watch.start();
	sinceTick.start();
	ticks.start(tickMs);
	download.start(network, QUrl(r.url()), file);
	loop.exec();
	const double ms = double(watch.nsecsElapsed()) / 1e6;
	return ok && file.size() == packageBytes && file.sha256() == r.claim.sha256 ? ms : -1;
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
	qint64 longestGap = 0;
	for (auto _ : state) {
		const double c = curlDownload(r, out);
		const double u = updaterDownload(r, network, part, &growth, &longestGap);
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
	state.counters["longest_tick_gap_ms"] = double(longestGap);
}
BENCHMARK(BM_DownloadAgainstCurl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench_iterations(9));

} // namespace

int main(int argc, char **argv)
{
	return runBenchmarks<QCoreApplication>(argc, argv);
}
