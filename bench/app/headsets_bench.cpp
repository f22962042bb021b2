// Telephony headsets: a button press on the device node to the core's
// command, the decoding of one input report, and what watching three
// idle headsets costs (event-loop wake-ups per second).
#include "bench_main.h"
#include "corebridge.h"
#include "corebridgelink.h"
#include "descriptors.h"
#include "headsets.h"
#include "hid.h"
#include "socket_headset.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr int waitMs = 5000;

/* The bridge's link, counting the call actions it hands to the core and
 * the buttons' probes. */
class CountingLink : public CoreBridgeLink
{
public:
	using CoreBridgeLink::CoreBridgeLink;
	void setMute(const QString &call, bool mute) override
	{
		CoreBridgeLink::setMute(call, mute);
		++mutes;
	}
	void probe(const QString &tag, const QVariantMap &data) override
	{
		CoreBridgeLink::probe(tag, data);
		++presses;
	}
	int mutes = 0;
	int presses = 0;
};

bool spinUntil(const std::function<bool()> &done)
{
	const QDeadlineTimer deadline(waitMs);
	QTimer tick; /* so that a wait for events never outlasts the deadline */
	tick.start(50);
	while (!done()) {
		if (deadline.hasExpired())
			return false;
		QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
	}
	return true;
}

/* A private home, the real core started, one established call. */
struct Desk {
	Desk()
	{
		qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
		qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
		qputenv("SVILO_SIP_LISTEN", "127.0.0.1:0");
		qputenv("SVILO_NET_INTERFACE", "127.0.0.1");
	}
	bool start()
	{
		if (!bridge.start() || !spinUntil([this] { return bridge.ready(); }))
			return false;
		const QJsonObject ev{{"ev", "call.state"}, {"call", "bench-1"}, {"state", "established"},
				     {"dir", "in"}, {"account", "l1"}, {"peer", "sip:bob@127.0.0.1"}};
		CoreBridge::eventHandler(QJsonDocument(ev).toJson(QJsonDocument::Compact).constData(),
					 &bridge);
		QCoreApplication::sendPostedEvents();
		return bridge.calls()->count() == 1;
	}
	~Desk() { bridge.stop(); }

	QTemporaryDir home;
	CoreBridge bridge;
};

/* Press the Jabra-shaped headset's mute button (report 2, bit 2) until
 * the bridge has handed "call.mute" to the core; the release between
 * presses is not timed. */
void BM_ButtonPressToCoreCommand(benchmark::State &state)
{
	Desk desk;
	if (!desk.start()) {
		state.SkipWithError("the core did not start");
		return;
	}
	QTemporaryDir folder;
	SocketHeadset device(folder.path(), "hidraw0", descriptors::jabra());
	CountingLink link(desk.bridge);
	HeadsetClock &clock = HeadsetClock::system();
	Headsets headsets(link, desk.bridge.link(), DeviceFolder::folder(folder.path()),
			  clock);
	headsets.start();
	if (!device.accept()) {
		state.SkipWithError("the headset did not open");
		return;
	}
	const QByteArray down("\x02\x04", 2), up("\x02\x00", 2);
	for (auto _ : state) {
		const int before = link.mutes;
		device.send(down);
		if (!spinUntil([&] { return link.mutes > before; })) {
			state.SkipWithError("no command");
			return;
		}
		state.PauseTiming();
		const int presses = link.presses;
		device.send(up);
		spinUntil([&] { return link.presses > presses; });
		device.lamps();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_ButtonPressToCoreCommand)->Unit(benchmark::kMicrosecond)->UseRealTime();

/* One input report of the Jabra shape decoded into its usage values. */
void BM_DecodeInputReport(benchmark::State &state)
{
	const QByteArray bytes = descriptors::jabra();
	const hid::Descriptor d =
		hid::parse(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
	const uint8_t report[] = {0x02, 0x05};
	for (auto _ : state)
		benchmark::DoNotOptimize(hid::decodeInput(d, report, sizeof report));
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeInputReport);

/* The event loop of the interface thread with three open headsets and
 * nothing happening, for two seconds: its wake-ups per second. */
void BM_IdleWatchThreeHeadsets(benchmark::State &state)
{
	QTemporaryDir folder, home;
	std::vector<std::unique_ptr<SocketHeadset>> devices;
	for (const char *name : {"hidraw0", "hidraw1", "hidraw2"})
		devices.push_back(std::make_unique<SocketHeadset>(folder.path(), name,
								  descriptors::yealink()));
	CoreBridge bridge;
	CoreBridgeLink link(bridge);
	Headsets headsets(link, bridge.link(), DeviceFolder::folder(folder.path()),
			  HeadsetClock::system());
	headsets.start();
	for (auto &d : devices)
		if (!d->accept()) {
			state.SkipWithError("a headset did not open");
			return;
		}
	QCoreApplication::processEvents();
	int wakeups = 0;
	QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
			 [&wakeups] { ++wakeups; });
	constexpr int seconds = 2;
	for (auto _ : state) {
		QEventLoop loop;
		QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
		wakeups = 0;
		loop.exec();
		/* Less the one of the timer that ends the measurement. */
		state.counters["wakeups_per_s"] = double(wakeups - 1) / seconds;
	}
}
BENCHMARK(BM_IdleWatchThreeHeadsets)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
	return runBenchmarks<QCoreApplication>(argc, argv);
}
