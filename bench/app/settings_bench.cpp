// The settings page: its first frame with every section filled (goal under
// 100 ms of interface-thread time), the memory the page takes, a change
// on a row to the real core's new settings ("settings.set" to
// "settings.changed"), and the interface thread's work for the core's
// announcement of one changed setting while the page is shown. Runs
// offscreen with the software renderer.
#include "bench_main.h"
#include "corebridge.h"
#include "proc_status.h"
#include "screen_host.h"
#include "test_home.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

#include <benchmark/benchmark.h>

namespace {

void deliver(CoreBridge &core, const QJsonObject &event)
{
	const QByteArray text = QJsonDocument(event).toJson(QJsonDocument::Compact);
	CoreBridge::eventHandler(text.constData(), &core);
	QCoreApplication::sendPostedEvents();
}

/* Two lines (one failed), their forwards, the account and the managed
 * keys: every section of the page has rows. */
void fillBridge(CoreBridge &core)
{
	for (const char *id : {"l1", "l2"}) {
		deliver(core, {{"ev", "account.state"}, {"account", id}, {"state", "registered"}});
		deliver(core, {{"ev", "forward.state"}, {"account", id}, {"mode", "external"},
			       {"to", "5145551234"}, {"supported", true}});
	}
	deliver(core, {{"ev", "iam.state"}, {"signed_in", true}, {"email", "ana@example.com"}});
	QJsonObject settings;
	const auto put = [&](const char *key, const QJsonValue &v) {
		settings.insert(key, QJsonObject{{"v", v}, {"lock", false}, {"edit", true}, {"src", "user"}});
	};
	put("dnd.mode", "schedule");
	put("calls.memo_allowed", true);
	put("sip.transport", "tls");
	put("media.encryption", "srtp");
	deliver(core, {{"ev", "settings.changed"}, {"settings", settings}});
}

const char pageQml[] = "Window { width: 1040; height: 680; visible: true\n"
		       " SettingsPage { objectName: \"page\"; anchors.fill: parent } }";

/* From nothing to the first frame of the page: created, laid out and
 * drawn. */
void BM_SettingsFirstFrame(benchmark::State &state)
{
	TestHome home;
	CoreBridge core;
	fillBridge(core);
	ScreenHost host;
	host.open(&core, TestHome::settingsFile());
	long pageKb = 0;
	for (auto _ : state) {
		const long before = residentKb();
		if (!host.create(pageQml) || !QQuickTest::qWaitForPolish(host.window())) {
			state.SkipWithError("settings page not created");
			return;
		}
		const QImage frame = host.window()->grabWindow();
		benchmark::DoNotOptimize(frame.constBits());
		pageKb = std::max(pageKb, residentKb() - before);
		state.PauseTiming();
		host.dropRoot();
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		state.ResumeTiming();
	}
	state.counters["page_rss_kb"] = double(pageKb);
}
BENCHMARK(BM_SettingsFirstFrame)->Unit(benchmark::kMillisecond);

/* A row's change through the real core: the new map comes back and the
 * page's bindings follow it. */
void BM_RowChangeRoundTrip(benchmark::State &state)
{
	TestHome home;
	CoreBridge core;
	if (!core.start() || !QTest::qWaitFor([&] { return core.ready(); }, 20000)) {
		state.SkipWithError("core not ready");
		return;
	}
	ScreenHost host;
	host.open(&core, TestHome::settingsFile());
	if (!host.create(pageQml)) {
		state.SkipWithError("settings page not created");
		return;
	}
	QSignalSpy changed(&core, &CoreBridge::settingsChanged);
	const char *levels[] = {"medium", "soft"};
	int round = 0;
	for (auto _ : state) {
		const int before = changed.size();
		core.setSetting("ui.keypad_tones", levels[round++ % 2]);
		if (!QTest::qWaitFor([&] { return changed.size() > before; }, 10000)) {
			state.SkipWithError("no settings.changed");
			return;
		}
	}
	host.close();
	core.stop();
}
BENCHMARK(BM_RowChangeRoundTrip)->Unit(benchmark::kMillisecond);

/* The real core's settings with one key changed, announced to the page:
 * what the interface thread does for it (the page's bindings that follow
 * that key, and any that follow every setting). */
void BM_OneSettingChanged(benchmark::State &state)
{
	TestHome home;
	CoreBridge core;
	if (!core.start() || !QTest::qWaitFor([&] { return core.ready() && !core.settings().isEmpty(); },
					      20000)) {
		state.SkipWithError("core not ready");
		return;
	}
	ScreenHost host;
	host.open(&core, TestHome::settingsFile());
	if (!host.create(pageQml) || !QQuickTest::qWaitForPolish(host.window())) {
		state.SkipWithError("settings page not created");
		return;
	}
	QJsonObject settings = QJsonObject::fromVariantMap(core.settings());
	QJsonObject tones = settings.value("ui.keypad_tones").toObject();
	const char *levels[] = {"medium", "soft"};
	int round = 0;
	for (auto _ : state) {
		tones.insert("v", levels[round++ % 2]);
		settings.insert("ui.keypad_tones", tones);
		deliver(core, {{"ev", "settings.changed"}, {"settings", settings}});
		QQuickTest::qWaitForPolish(host.window());
	}
	host.close();
	core.stop();
}
BENCHMARK(BM_OneSettingChanged)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
	qputenv("QT_QPA_PLATFORM", "offscreen");
	qputenv("QT_QUICK_BACKEND", "software");
	return runBenchmarks<QGuiApplication>(argc, argv);
}
