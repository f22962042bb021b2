// Voicemail: the page opened over 200 messages of two lines, to its first
// frame (offscreen, software renderer, the smallest main window); and with
// the real core and the local service in this process, the core's player
// writing to a file: from a play to the first sample written (the
// message fetched over loopback HTTPS, decoded and started; goal 150 ms),
// and the memory that a five-minute message takes while it plays.
#include "../bench_smoke.h"
#include "bench_main.h"
#include "corebridge.h"
#include "demo.h"
#include "proc_status.h"
#include "screen_host.h"
#include "service.h"
#include "test_home.h"
#include "voicemailstore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int pageMessages = 200;
constexpr qint64 waitMs = 20000;

QByteArray event(const QJsonObject &fields)
{
	return QJsonDocument(fields).toJson(QJsonDocument::Compact);
}

QByteArray messageList()
{
	QJsonArray rows;
	for (int i = 0; i < pageMessages; ++i)
		rows.append(QJsonObject{
			{"id", QStringLiteral("beef-%1").arg(i, 4, 10, QLatin1Char('0'))},
			{"line", 1 + i % 2},
			{"from", i % 3 ? QJsonObject{{"number", QStringLiteral("51455501%1").arg(i % 100, 2, 10, QLatin1Char('0'))}}
				       : QJsonObject{{"name", QStringLiteral("Caller %1").arg(i)}, {"number", "5145550100"}}},
			{"received_at", "2026-12-01T10:15:00Z"}, {"duration_ms", 15000 + i * 100},
			{"read", i % 4 == 0}, {"saved", i % 7 == 0}});
	return event({{"ev", "voicemail.messages"}, {"messages", rows}, {"tag", "page"}});
}

/* Runs the interface thread's events until ok() or the wait is over. */
template <typename Ok>
bool waitFor(Ok ok)
{
	QElapsedTimer t;
	t.start();
	while (!ok()) {
		if (t.elapsed() > waitMs)
			return false;
		QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
		QThread::usleep(200);
	}
	return true;
}

void BM_PageFirstFrame200Messages(benchmark::State &state)
{
	TestHome home;
	CoreBridge core;
	ScreenHost host;
	host.open(&core, TestHome::settingsFile());
	core.exposeAreas(*host.engine()->rootContext());
	for (int line = 1; line <= 2; ++line)
		CoreBridge::eventHandler(event({{"ev", "account.state"}, {"account", QStringLiteral("line-%1").arg(line)},
						{"state", "registered"}, {"line", line}})
						 .constData(),
					 &core);
	CoreBridge::eventHandler(messageList().constData(), &core);
	QCoreApplication::sendPostedEvents();
	for (auto _ : state) {
		if (!host.create("Window { width: 760; height: 560; visible: true\n"
				 " VoicemailPage { anchors.fill: parent } }")) {
			state.SkipWithError("voicemail page not created");
			return;
		}
		const QImage frame = host.window()->grabWindow();
		benchmark::DoNotOptimize(frame.constBits());
		state.PauseTiming();
		host.dropRoot();
		QCoreApplication::processEvents();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_PageFirstFrame200Messages)->Unit(benchmark::kMillisecond);

/* The real core, activated at the local service, its player writing to a
 * file; the store as the screens reach it. */
class PlayingCore
{
public:
	explicit PlayingCore(const std::string &messageAudio)
	{
		if (!dir_.isValid() || !QDir().mkpath(dir_.filePath("service")) ||
		    !service_.start(dir_.filePath("service").toStdString()))
			return;
		svc::load_demo(service_);
		service_.provisioning().set_auto_claim(false);
		service_.provisioning().add_activation_key("KEY-BENCH");
		service_.voicemail().add_message("feed-0001", "5145550100", messageAudio);
		qputenv("SV_PROV_URL", QByteArray::fromStdString(service_.url()));
		qputenv("SVILO_CA_FILE", QByteArray::fromStdString(service_.ca_file()));
		qputenv("SVILO_SIP_LISTEN", "127.0.0.1:0");
		qputenv("SVILO_NET_INTERFACE", "127.0.0.1");
		qputenv("SVILO_AUDIO_DRIVER", "aufile");
		qputenv("SVILO_AUDIO_PLAYER", played().toUtf8());
		core_ = std::make_unique<CoreBridge>();
		if (!core_->start() || !waitFor([&] { return core_->ready(); }))
			return;
		core_->exposeAreas(*engine_.rootContext());
		store_ = qobject_cast<VoicemailStore *>(
			engine_.rootContext()->contextProperty("Voicemail").value<QObject *>());
		core_->chooseManaged();
		if (!store_ || !waitFor([&] { return !core_->pairingCode().isEmpty(); }))
			return;
		core_->enrollToken("KEY-BENCH");
		ok_ = waitFor([&] { return store_->available(); });
	}

	bool ok() const { return ok_; }
	VoicemailStore &store() { return *store_; }
	QString played() const { return dir_.filePath("played.wav"); }
	/* The player has written sound past the file's header. */
	bool sounding() const { return QFileInfo(played()).size() > 44; }

	/* Stops what plays and forgets the player's file. */
	bool stop()
	{
		store_->stop();
		if (!waitFor([&] { return store_->playingId().isEmpty(); }))
			return false;
		QFile::remove(played());
		return true;
	}

private:
	TestHome home_;
	QTemporaryDir dir_;
	svc::Service service_;
	QQmlEngine engine_;
	std::unique_ptr<CoreBridge> core_;
	VoicemailStore *store_ = nullptr;
	bool ok_ = false;
};

/* The player's file fills in blocks of 4 KiB, 43 ms of a 48 kHz message:
 * the figure is at most that much later than the first sample played. */
void BM_PlaybackStartToFirstSample(benchmark::State &state)
{
	PlayingCore core(svc::wav_tone(48000, 1, 5000));
	if (!core.ok()) {
		state.SkipWithError("core not active at the service");
		return;
	}
	for (auto _ : state) {
		if (!core.stop()) {
			state.SkipWithError("playback did not stop");
			return;
		}
		QElapsedTimer t;
		t.start();
		core.store().play(QStringLiteral("feed-0001"));
		if (!waitFor([&] { return core.sounding(); })) {
			state.SkipWithError("nothing was played");
			return;
		}
		state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
	}
	core.stop();
}
BENCHMARK(BM_PlaybackStartToFirstSample)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench_iterations(10));

void BM_MemoryPlayingFiveMinutes(benchmark::State &state)
{
	PlayingCore core(svc::wav_tone(8000, 1, 5 * 60 * 1000));
	if (!core.ok()) {
		state.SkipWithError("core not active at the service");
		return;
	}
	long growth = 0;
	for (auto _ : state) {
		const long before = residentKb();
		core.store().play(QStringLiteral("feed-0001"));
		if (!waitFor([&] { return core.store().positionMs() >= 1000; })) {
			state.SkipWithError("the message did not play");
			return;
		}
		growth = residentKb() - before;
		if (!core.stop()) {
			state.SkipWithError("playback did not stop");
			return;
		}
	}
	state.counters["rss_growth_kB"] = double(growth);
}
BENCHMARK(BM_MemoryPlayingFiveMinutes)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
	qputenv("QT_QPA_PLATFORM", "offscreen");
	qputenv("QT_QUICK_BACKEND", "software");
	return runBenchmarks<QGuiApplication>(argc, argv);
}
