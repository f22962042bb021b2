// The messages page offscreen over the bridge on the scripted core, with
// the software renderer: a list of 500 conversations from the core's
// answer to its first frame; a conversation of 2,000 texts from the answer
// to the frame that shows the newest; the scroll from the newest to the
// oldest, one wheel notch a frame, counting the frames over 16 ms; and one
// key of the search over the 500 conversations. At a busy office's size: a
// year of 20,000 text conversations from the core's answer (handed over
// from a thread of its own, as the core does) to the first frame, one key
// of the search over them, both with the interface thread's processor
// time (the first with the memory the list holds then), and the scroll of a conversation of 500 texts with the 95th
// percentile of its frames.
#include "../bench_smoke.h"
#include "bench_main.h"
#include "core_double.h"
#include "corebridge.h"
#include "proc_status.h"
#include "screen_host.h"
#include "test_home.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QtCore/qtestsupport_core.h>
#include <QtQuickTest/quicktest.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <thread>
#include <vector>

#include <time.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int conversationCount = 500;
constexpr int messageCount = 2000;
constexpr double frameMs = 16.0;
const QString open = QStringLiteral("sms:15145550100/15145550000");

QJsonObject ok(const QJsonObject &data)
{
	return {{"ok", true}, {"data", data}};
}

/* 500 chat conversations; round changes every last message. */
QJsonObject chatList(int round)
{
	QJsonArray convs;
	for (int i = 0; i < conversationCount; ++i)
		convs.append(QJsonObject{
			{"id", QStringLiteral("c%1").arg(i)}, {"kind", "direct"},
			{"peer", QStringLiteral("ext:acme/%1").arg(1000 + i)},
			{"title", QStringLiteral("Colleague %1").arg(i)},
			{"last_at", 1700000000 - i}, {"unread", i % 4},
			{"last", QJsonObject{{"body", QStringLiteral("Message %1 of round %2").arg(i).arg(round)}}}});
	return ok({{"conversations", convs}, {"me", "ext:acme/200"}, {"enabled", true}, {"files", true}});
}

QJsonObject smsMessages(int round)
{
	QJsonArray messages;
	for (int i = 0; i < messageCount; ++i)
		messages.append(QJsonObject{
			{"id", QStringLiteral("m%1-%2").arg(round).arg(i)}, {"out", i % 3 == 0},
			{"body", QStringLiteral("Text number %1, a line or two of what people write to a shop.").arg(i)},
			{"status", "delivered"}, {"created_at", 1700000000 + i}});
	return ok({{"messages", messages}, {"more", false}});
}

constexpr int textConversationCount = 20000;
constexpr int threadCount = 500;
const QString box = QStringLiteral("15145550100");

/* One box that can send. */
QJsonObject smsState()
{
	return ok({{"enabled", true},
		   {"mailboxes", QJsonArray{QJsonObject{{"did", box}, {"label", "Shop"}, {"can_send", true}}}}});
}

/* 20,000 text conversations of the box, the newest first as the core
 * lists them; or none. */
QJsonObject smsList(int count)
{
	QJsonArray convs;
	for (int i = 0; i < count; ++i) {
		const QString remote = QStringLiteral("1514%1").arg(5550000 + i, 7, 10, QLatin1Char('0'));
		convs.append(QJsonObject{
			{"id", QStringLiteral("sms:%1/%2").arg(box, remote)}, {"remote", remote},
			{"did", box}, {"last_at", 1700000000 - 60 * i}, {"unread", i % 7 == 0 ? 1 : 0},
			{"last", QJsonObject{{"body", QStringLiteral("Is order %1 ready for pick-up?").arg(i)},
					     {"out", i % 3 == 0}}}});
	}
	return ok({{"conversations", convs}, {"unread", count / 7}});
}

/* The bytes the allocator has handed out and not had back, in MB: what
 * the lists hold, without the freed pages it keeps. */
double heapInUseMb()
{
#if defined(__GLIBC__)
	const struct mallinfo2 info = mallinfo2();
	return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#else
	return 0;
#endif
}

/* The processor time of this thread so far, in ms: on a loaded machine
 * it moves less than the wall clock. */
double threadCpuMs()
{
	timespec t{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

/* Hands the text to the bridge from a thread of its own, as the core
 * does, then takes the event in on this one. */
void deliverFromCore(const QByteArray &text)
{
	std::thread core([&text] { CoreDouble::emitEvent(text); });
	core.join();
	QCoreApplication::processEvents();
}

double percentile(std::vector<double> values, double p)
{
	if (values.empty())
		return 0;
	std::sort(values.begin(), values.end());
	return values[size_t(p * double(values.size() - 1))];
}

class Page
{
public:
	Page()
	{
		CoreDouble::reset();
		if (!core_.start())
			return;
		CoreDouble::deliver(QJsonObject{{"ev", "core.ready"}});
		host_.open(&core_, TestHome::settingsFile());
		core_.exposeAreas(*host_.engine()->rootContext());
		if (host_.create("Window { width: 1040; height: 680; visible: true\n"
				 " MessagesPage { objectName: \"page\"; anchors.fill: parent; shown: true } }"))
			page_ = host_.root()->findChild<QQuickItem *>("page");
	}

	bool ok() const { return page_ != nullptr; }
	QQuickItem *page() const { return page_; }
	CoreBridge &core() { return core_; }
	QQuickItem *thread() const { return page_->findChild<QQuickItem *>("thread"); }
	/* Lays out and renders one frame. */
	bool frame()
	{
		if (!QQuickTest::qWaitForPolish(host_.window()))
			return false;
		host_.window()->grabWindow();
		return true;
	}
	/* One frame as the window's render loop makes it: the events posted
	 * so far, then polish, sync and render (grabWindow does all three),
	 * with no wait between them. frame() waits for the polish through
	 * qWaitForPolish, which sleeps 10 ms whenever an item asked for one,
	 * as every new row's texts do: a pause that is no work of the
	 * screen's. False when the frame left the window unpolished. */
	bool drawn()
	{
		QCoreApplication::processEvents();
		host_.window()->grabWindow();
		return !QQuickTest::qIsPolishScheduled(host_.window());
	}

private:
	TestHome home_;
	CoreBridge core_;
	ScreenHost host_;
	QQuickItem *page_ = nullptr;
};

void BM_ConversationListFirstFrame(benchmark::State &state)
{
	Page page;
	if (!page.ok()) {
		state.SkipWithError("messages page not created");
		return;
	}
	int round = 0;
	for (auto _ : state) {
		state.PauseTiming();
		const QJsonObject answer = chatList(round++);
		CoreDouble::deliver(QJsonObject{{"ev", "chat.changed"}});
		state.ResumeTiming();
		CoreDouble::answer("chat.list", answer);
		if (!page.frame()) {
			state.SkipWithError("no frame");
			return;
		}
	}
	if (page.core().conversations()->count() != conversationCount)
		state.SkipWithError("list not taken");
}
BENCHMARK(BM_ConversationListFirstFrame)->Unit(benchmark::kMillisecond);

/* Opens the conversation of 2,000 texts and shows the newest. */
void BM_OpenConversationNewest(benchmark::State &state)
{
	Page page;
	if (!page.ok()) {
		state.SkipWithError("messages page not created");
		return;
	}
	int round = 0;
	int turns = 0;
	for (auto _ : state) {
		state.PauseTiming();
		const QJsonObject answer = smsMessages(round++);
		page.core().openChat(open);
		page.frame();
		state.ResumeTiming();
		CoreDouble::answer("sms.messages", answer);
		/* The move to the end waits for the turn after the rows are
		 * laid out. */
		int turn = 0;
		do {
			page.frame();
			QCoreApplication::processEvents();
		} while (++turn < 50 && !page.thread()->property("atYEnd").toBool());
		turns += turn;
		if (!page.frame() || !page.thread()->property("atYEnd").toBool()) {
			state.SkipWithError("the newest text is not in view");
			return;
		}
	}
	state.counters["frames"] = benchmark::Counter(turns, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenConversationNewest)->Unit(benchmark::kMillisecond);

/* Opens the conversation of that answer and scrolls it from the newest
 * text to the oldest, one notch (120 px) a frame drawn as the render loop
 * draws it, each round; the time of each frame, in ms, and its processor
 * time in cpu. */
std::vector<double> scrollToOldest(benchmark::State &state, const QJsonObject &answer,
				   std::vector<double> *cpu = nullptr)
{
	Page page;
	if (!page.ok()) {
		state.SkipWithError("messages page not created");
		return {};
	}
	page.core().openChat(open);
	CoreDouble::answer("sms.messages", answer);
	QCoreApplication::processEvents();
	page.frame();
	QQuickItem *thread = page.thread();
	std::vector<double> frames;
	for (auto _ : state) {
		state.PauseTiming();
		QMetaObject::invokeMethod(thread, "positionViewAtEnd");
		page.frame();
		state.ResumeTiming();
		while (!thread->property("atYBeginning").toBool()) {
			QElapsedTimer t;
			t.start();
			const double cpuAt = threadCpuMs();
			thread->setProperty("contentY", thread->property("contentY").toDouble() - 120);
			if (!page.drawn()) {
				state.SkipWithError("a frame left the thread unpolished");
				return {};
			}
			frames.push_back(t.nsecsElapsed() / 1e6);
			if (cpu)
				cpu->push_back(threadCpuMs() - cpuAt);
		}
	}
	return frames;
}

double countOver(const std::vector<double> &frames, double ms)
{
	return double(std::count_if(frames.begin(), frames.end(), [ms](double f) { return f > ms; }));
}

/* From the newest of 2,000 texts to the oldest. */
void BM_ScrollToOldest(benchmark::State &state)
{
	const std::vector<double> frames = scrollToOldest(state, smsMessages(0));
	state.counters["frames"] = benchmark::Counter(double(frames.size()), benchmark::Counter::kAvgIterations);
	state.counters["over16ms"] = benchmark::Counter(countOver(frames, frameMs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScrollToOldest)->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(3));

/* One key typed into the search: the 500 conversations filtered again and
 * the list laid out. */
void BM_SearchKey(benchmark::State &state)
{
	Page page;
	if (!page.ok()) {
		state.SkipWithError("messages page not created");
		return;
	}
	CoreDouble::deliver(QJsonObject{{"ev", "chat.changed"}});
	CoreDouble::answer("chat.list", chatList(0));
	page.frame();
	const QString keys[] = {QStringLiteral("c"), QStringLiteral("co"), QStringLiteral("col"),
				QStringLiteral("coll 4"), QStringLiteral("colleague 4")};
	int k = 0;
	for (auto _ : state) {
		page.core().setMessageSearch(keys[k++ % 5]);
		page.frame();
	}
}
BENCHMARK(BM_SearchKey)->Unit(benchmark::kMillisecond);

/* Loads the 20,000 text conversations and shows them. */
bool loadTexts(Page &page)
{
	CoreDouble::deliver(QJsonObject{{"ev", "sms.changed"}});
	CoreDouble::answer("sms.state", smsState());
	CoreDouble::answer("sms.list", smsList(textConversationCount));
	return QTest::qWaitFor([&] { return page.core().conversations()->count() == textConversationCount; },
			       60000) &&
	       page.frame();
}

/* From the core's answer of 20,000 text conversations to the first frame
 * of the list, from an empty list each time. */
void BM_TextListFirstFrame(benchmark::State &state)
{
	Page page;
	if (!page.ok()) {
		state.SkipWithError("messages page not created");
		return;
	}
	/* The interface thread's processor time of each round, in ms. */
	std::vector<double> cpu;
	for (auto _ : state) {
		state.PauseTiming();
		CoreDouble::deliver(QJsonObject{{"ev", "sms.changed"}});
		CoreDouble::answer("sms.state", smsState());
		CoreDouble::answer("sms.list", smsList(0));
		page.frame();
		CoreDouble::deliver(QJsonObject{{"ev", "sms.changed"}});
		CoreDouble::answer("sms.state", smsState());
		/* The answer as the core writes it: its text is ready before. */
		QJsonObject answer = smsList(textConversationCount);
		answer.insert("ev", "result");
		answer.insert("id", CoreDouble::lastCommand("sms.list").value("id"));
		const QByteArray text = QJsonDocument(answer).toJson(QJsonDocument::Compact);
		state.ResumeTiming();
		const double cpuAt = threadCpuMs();
		deliverFromCore(text);
		if (!page.frame()) {
			state.SkipWithError("no frame");
			return;
		}
		cpu.push_back(threadCpuMs() - cpuAt);
		state.PauseTiming();
		/* The rest of the list comes in before the next round. */
		if (!QTest::qWaitFor([&] { return page.core().conversations()->count() == textConversationCount; },
				     60000)) {
			state.SkipWithError("list not taken");
			return;
		}
		state.ResumeTiming();
	}
	state.counters["rssMB"] = residentKb() / 1024.0;
	state.counters["heapMB"] = heapInUseMb();
	state.counters["uiCpuMs"] = std::accumulate(cpu.begin(), cpu.end(), 0.0) / double(std::max<size_t>(1, cpu.size()));
}
BENCHMARK(BM_TextListFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(8));

/* One key typed into the search over the 20,000 text conversations: the
 * list narrowed and laid out; with the slowest key. */
void BM_TextSearchKey(benchmark::State &state)
{
	Page page;
	if (!page.ok() || !loadTexts(page)) {
		state.SkipWithError("messages page not created");
		return;
	}
	const QString keys[] = {QStringLiteral(""), QStringLiteral("5"), QStringLiteral("51"),
				QStringLiteral("514"), QStringLiteral("514 5"), QStringLiteral("514 555-01")};
	int k = 0;
	double worst = 0;
	std::vector<double> cpu;
	for (auto _ : state) {
		QElapsedTimer t;
		t.start();
		const double cpuAt = threadCpuMs();
		page.core().setMessageSearch(keys[k++ % std::size(keys)]);
		page.frame();
		cpu.push_back(threadCpuMs() - cpuAt);
		worst = std::max(worst, t.nsecsElapsed() / 1e6);
	}
	state.counters["worstMs"] = worst;
	state.counters["cpuMeanMs"] = std::accumulate(cpu.begin(), cpu.end(), 0.0) / double(std::max<size_t>(1, cpu.size()));
	state.counters["cpuWorstMs"] = cpu.empty() ? 0 : *std::max_element(cpu.begin(), cpu.end());
}
BENCHMARK(BM_TextSearchKey)->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(60));

/* A conversation of 500 texts from the newest to the oldest, one notch a
 * frame: the 95th percentile of the frames and those over 16.7 ms. */
void BM_ScrollThread500(benchmark::State &state)
{
	QJsonObject answer = smsMessages(0);
	QJsonObject data = answer.value("data").toObject();
	QJsonArray messages = data.value("messages").toArray();
	while (messages.size() > threadCount)
		messages.removeFirst();
	data.insert("messages", messages);
	answer.insert("data", data);
	std::vector<double> cpu;
	const std::vector<double> frames = scrollToOldest(state, answer, &cpu);
	state.counters["frames"] = benchmark::Counter(double(frames.size()), benchmark::Counter::kAvgIterations);
	state.counters["p95ms"] = percentile(frames, 0.95);
	state.counters["cpuP95ms"] = percentile(cpu, 0.95);
	state.counters["cpuMeanMs"] = std::accumulate(cpu.begin(), cpu.end(), 0.0) / double(std::max<size_t>(1, cpu.size()));
	state.counters["over16_7ms"] = benchmark::Counter(countOver(frames, 16.7), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScrollThread500)->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(3));

} // namespace

int main(int argc, char **argv)
{
	qputenv("QT_QPA_PLATFORM", "offscreen");
	qputenv("QT_QUICK_BACKEND", "software");
	return runBenchmarks<QGuiApplication>(argc, argv);
}
