// The people screens over a large address book and a long history: the
// contacts page with 5,000 contacts (the page made and laid out, one key
// of a search as the user types it, the whole list scrolled page by page)
// and the history page with 2,000 calls (made, switched to the missed
// calls, scrolled). Interface-thread time, offscreen with the software
// renderer; the scrolls count each step's CPU time against the frame
// budgets; the interface's resident memory with both pages loaded is
// reported as a counter.
#include "../bench_smoke.h"
#include "address_book.h"
#include "bench_main.h"
#include "corebridge.h"
#include "list_steps.h"
#include "proc_stats.h"
#include "screen_host.h"
#include "test_home.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QtQuickTest/quicktest.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int contactCount = 5000;
constexpr int callCount = 2000;

/* A history of this computer with every tenth call missed, an hour
 * apart. */
void writeHistory(const QString &dataDir)
{
	QJsonArray rows;
	const qint64 now = QDateTime::currentSecsSinceEpoch();
	for (int i = 0; i < callCount; ++i)
		rows.append(QJsonObject{{"id", QStringLiteral("c%1:%2").arg(i).arg(now - i * 3600)},
					{"number", QStringLiteral("438555%1").arg(i, 4, 10, QLatin1Char('0'))},
					{"name", QStringLiteral("Caller %1").arg(i)},
					{"dir", i % 2 ? "in" : "out"},
					{"missed", i % 10 == 0},
					{"started", now - i * 3600},
					{"duration", i % 10 == 0 ? 0 : 60 + i % 300},
					{"account", "a"}});
	QFile file(dataDir + "/history.json");
	if (file.open(QIODevice::WriteOnly))
		file.write(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

/* The bridge with the book and the history, and one page of it in a
 * window of the main window's size. */
class People
{
public:
	People()
	{
		QDir().mkpath(TestHome::dataDir());
		writeHistory(TestHome::dataDir());
		core_ = std::make_unique<CoreBridge>();
		(void)giveAddressBook(*core_, contactCount);
		host_.open(core_.get(), TestHome::settingsFile());
	}

	/* Makes the page and lays it out; null when it can't. */
	QQuickItem *open(const char *type)
	{
		return inWindow(QByteArray(type) + " { objectName: \"page\"; anchors.fill: parent }", "page");
	}
	/* A loader of the page, not active yet, in a window as above, as
	 * the program's window holds its pages; null when it can't. */
	QQuickItem *loader(const char *type)
	{
		return inWindow("Loader { objectName: \"pages\"; anchors.fill: parent; active: false\n "
				"sourceComponent: " + QByteArray(type) + " { objectName: \"page\" } }",
				"pages");
	}
	/* The list of that name on a page made as above; null when none. */
	QQuickItem *list(const char *type, const char *name)
	{
		QQuickItem *page = open(type);
		return page ? page->findChild<QQuickItem *>(name) : nullptr;
	}
	bool laidOut() { return QQuickTest::qWaitForPolish(host_.window()); }
	/* One frame drawn. */
	void frame() { host_.window()->grabWindow(); }
	QQuickWindow *window() { return host_.window(); }
	bool filled() const
	{
		return core_->contacts()->count() == contactCount &&
		       core_->history()->count() == callCount;
	}

private:
	/* A window of the main window's size holding the item; the item of
	 * that name in it, laid out; null when it can't be made. */
	QQuickItem *inWindow(const QByteArray &item, const char *name)
	{
		host_.dropRoot();
		if (!host_.create("Window { width: 1040; height: 680; visible: true\n " + item + " }") ||
		    !laidOut())
			return nullptr;
		return host_.root()->findChild<QQuickItem *>(name);
	}

	TestHome home_;
	std::unique_ptr<CoreBridge> core_;
	ScreenHost host_;
};

/* The contacts page made, laid out and drawn once. */
void BM_ContactsFirstFrame(benchmark::State &state)
{
	People people;
	if (!people.filled()) {
		state.SkipWithError("book or history not filled");
		return;
	}
	for (auto _ : state) {
		if (!people.open("ContactsPage")) {
			state.SkipWithError("contacts page not made");
			return;
		}
		people.frame();
	}
}
BENCHMARK(BM_ContactsFirstFrame)->Unit(benchmark::kMillisecond);

/* One key of a search: the filter grows by a letter (or a digit) and the
 * list is laid out again. Arg 0: a name; 1: a number; 2: a number in the
 * form the list shows it, whose "(" answers nobody, so that its first
 * digit asks every row again. */
void BM_SearchKey(benchmark::State &state)
{
	People people;
	QQuickItem *page = people.open("ContactsPage");
	if (!page) {
		state.SkipWithError("contacts page not made");
		return;
	}
	static const char *const queries[] = {"helene person49", "514555499", "(514) 555-4990"};
	const QString typed = QString::fromLatin1(queries[state.range(0)]);
	qsizetype keys = 0;
	for (auto _ : state) {
		page->setProperty("filter", typed.left(1 + keys++ % typed.size()));
		people.laidOut();
	}
}
BENCHMARK(BM_SearchKey)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

/* The whole list of a page scrolled a view at a time, each step drawn. */
void BM_ContactsScroll(benchmark::State &state)
{
	People people;
	QQuickItem *list = people.list("ContactsPage", "contactList");
	scrollPasses(state, list, people.window());
}
BENCHMARK(BM_ContactsScroll)->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(2));

void BM_HistoryScroll(benchmark::State &state)
{
	People people;
	QQuickItem *list = people.list("HistoryPage", "historyList");
	scrollPasses(state, list, people.window());
}
BENCHMARK(BM_HistoryScroll)->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(2));

/* The history page made and drawn, then switched to the missed calls
 * and back (Arg 1). */
void BM_History(benchmark::State &state)
{
	People people;
	if (!people.filled()) {
		state.SkipWithError("book or history not filled");
		return;
	}
	QQuickItem *page = people.open("HistoryPage");
	for (auto _ : state) {
		if (state.range(0) == 0) {
			page = people.open("HistoryPage");
		} else {
			page->setProperty("missedOnly", !page->property("missedOnly").toBool());
			people.laidOut();
		}
		if (!page) {
			state.SkipWithError("history page not made");
			return;
		}
		people.frame();
	}
	people.open("ContactsPage");
	state.counters["rss_kib"] = double(proc_rss_kib());
}
BENCHMARK(BM_History)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

/* The history page made on its first visit in a window that stays open,
 * as the program makes a page, and drawn: the page's own cost, without a
 * new window's frame. The page of the previous round goes out of the
 * timing. */
void BM_HistoryVisit(benchmark::State &state)
{
	People people;
	QQuickItem *pages = people.loader("HistoryPage");
	if (!pages || !people.filled()) {
		state.SkipWithError("window or history not made");
		return;
	}
	for (auto _ : state) {
		pages->setProperty("active", true);
		if (!pages->property("item").value<QObject *>()) {
			state.SkipWithError("history page not made");
			return;
		}
		people.laidOut();
		people.frame();
		state.PauseTiming();
		pages->setProperty("active", false);
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		state.ResumeTiming();
	}
}
BENCHMARK(BM_HistoryVisit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	qputenv("QT_QPA_PLATFORM", "offscreen");
	qputenv("QT_QUICK_BACKEND", "software");
	return runBenchmarks<QGuiApplication>(argc, argv);
}
