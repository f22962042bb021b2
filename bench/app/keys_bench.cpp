// The keys page with the longest key list the core sends (128 keys): the
// interface thread's time to take a new list (event, grid cells, layout)
// and one turn of the lamps' blink phase, which the page does twice a
// second while it is shown. Runs offscreen with the software renderer.
#include "bench_main.h"
#include "corebridge.h"
#include "screen_host.h"
#include "test_home.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QtQuickTest/quicktest.h>

#include <benchmark/benchmark.h>

namespace {

constexpr int keyCount = 128;

/* A desk phone's worth of keys: lines, busy lamps (a third ringing),
 * speed dials and parked orbits. */
QByteArray keyList(int round)
{
	static const char *modes[] = {"line", "blf", "blf", "speed", "park"};
	QJsonArray keys;
	for (int slot = 1; slot <= keyCount; ++slot) {
		const QString mode = modes[slot % 5];
		QJsonObject key{{"slot", slot}, {"mode", mode},
				{"label", QStringLiteral("Key %1.%2").arg(slot).arg(round)},
				{"number", QString::number(200 + slot)}};
		if (mode == "blf")
			key.insert("state", slot % 3 == 0 ? "ringing" : "busy");
		else if (mode == "park")
			key.insert("state", "parked");
		else if (mode == "line")
			key.insert("state", "idle");
		keys.append(key);
	}
	return QJsonDocument(QJsonObject{{"ev", "keys.state"}, {"keys", keys}, {"placed", true}})
		.toJson(QJsonDocument::Compact);
}

/* The page in a window of the main window's size, with the bridge. */
class Page
{
public:
	Page()
	{
		host_.open(&core_, TestHome::settingsFile());
		if (host_.create("Window { width: 1040; height: 680; visible: true\n"
				 " KeysPage { objectName: \"page\"; anchors.fill: parent } }"))
			page_ = host_.root()->findChild<QQuickItem *>("page");
	}

	bool ok() const { return page_ != nullptr; }
	QQuickItem *page() const { return page_; }
	void deliver(const QByteArray &event)
	{
		CoreBridge::eventHandler(event.constData(), &core_);
		QCoreApplication::sendPostedEvents();
	}
	bool laidOut() { return QQuickTest::qWaitForPolish(host_.window()); }
	int shownKeys() const { return core_.keys().size(); }

private:
	TestHome home_;
	CoreBridge core_;
	ScreenHost host_;
	QQuickItem *page_ = nullptr;
};

/* A new list replaces the old one whole: the grid builds its cells anew. */
void BM_KeyListReplaced(benchmark::State &state)
{
	Page page;
	if (!page.ok()) {
		state.SkipWithError("keys page not created");
		return;
	}
	const QByteArray lists[] = {keyList(0), keyList(1)};
	int round = 0;
	for (auto _ : state) {
		page.deliver(lists[round++ % 2]);
		if (!page.laidOut()) {
			state.SkipWithError("no layout");
			return;
		}
	}
	if (page.shownKeys() != keyCount)
		state.SkipWithError("key list not taken");
}
BENCHMARK(BM_KeyListReplaced)->Unit(benchmark::kMillisecond);

/* One turn of the blink phase over a full page of lamps. */
void BM_BlinkTurn(benchmark::State &state)
{
	Page page;
	if (!page.ok()) {
		state.SkipWithError("keys page not created");
		return;
	}
	page.deliver(keyList(0));
	page.laidOut();
	bool blink = true;
	for (auto _ : state) {
		blink = !blink;
		page.page()->setProperty("blink", blink);
		QCoreApplication::processEvents();
	}
}
BENCHMARK(BM_BlinkTurn)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
	qputenv("QT_QPA_PLATFORM", "offscreen");
	qputenv("QT_QUICK_BACKEND", "software");
	return runBenchmarks<QGuiApplication>(argc, argv);
}
