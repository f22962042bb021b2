// The lists that a year fills: the voicemail page over 1,000 messages of two
// lines and the notices page over 250 notices of three posts each, made and
// drawn, then scrolled a view at a time (each step's CPU time against the
// frame budgets). Interface thread, offscreen with the software renderer,
// the smallest main window.
#include "../bench_smoke.h"
#include "bench_main.h"
#include "corebridge.h"
#include "list_steps.h"
#include "screen_host.h"
#include "test_home.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

namespace {

constexpr int messageCount = 1000;
constexpr int noticeCount = 250;
constexpr qint64 daySec = 86400;

QJsonObject messageRow(int i, qint64 now)
{
	const QString at = QDateTime::fromSecsSinceEpoch(now - i * (daySec / 3)).toString(Qt::ISODate);
	return {{"id", QStringLiteral("beef-%1").arg(i, 4, 10, QLatin1Char('0'))},
		{"line", 1 + i % 2},
		{"from", i % 3 ? QJsonObject{{"number", QStringLiteral("51455501%1").arg(i % 100, 2, 10, QLatin1Char('0'))}}
			       : QJsonObject{{"name", QStringLiteral("Caller %1").arg(i)}, {"number", "5145550100"}}},
		{"received_at", at}, {"duration_ms", 15000 + i * 100},
		{"read", i % 4 != 0}, {"saved", i % 7 == 0}};
}

QJsonObject noticeRow(int i, qint64 now)
{
	static const char *const kinds[] = {"incident", "maintenance", "info", "message"};
	const qint64 at = now - i * (365 * daySec / noticeCount);
	QJsonArray posts;
	for (int p = 1; p <= 3; ++p)
		posts.append(QJsonObject{{"seq", p}, {"from", p == 2 ? "me" : "sulvan"}, {"at", at + p * 600},
					 {"text", QJsonObject{{"en", QStringLiteral("Post %1 of notice %2.\nMore details follow.").arg(p).arg(i)},
							      {"fr", QStringLiteral("Message %1 de l'avis %2.").arg(p).arg(i)}}}});
	return {{"id", QStringLiteral("n%1").arg(i)}, {"kind", kinds[i % 4]},
		{"status", i % 5 ? "closed" : "open"}, {"created_at", at},
		{"title", i % 2 ? QJsonValue(QStringLiteral("Notice %1").arg(i)) : QJsonValue()},
		{"starts_at", i % 4 == 1 ? at : 0}, {"ends_at", i % 4 == 1 ? at + 7200 : 0},
		{"read_seq", i < 10 ? 0 : 3}, {"replies", i % 4 == 3}, {"posts", posts}};
}

void deliver(CoreBridge &core, const QJsonObject &ev)
{
	CoreBridge::eventHandler(QJsonDocument(ev).toJson(QJsonDocument::Compact).constData(), &core);
	QCoreApplication::sendPostedEvents();
}

/* The bridge with its areas exposed, two lines, a year of voicemail and
 * of notices. */
class Year
{
public:
	Year()
	{
		host_.open(&core_, TestHome::settingsFile());
		core_.exposeAreas(*host_.engine()->rootContext());
		for (int line = 1; line <= 2; ++line)
			deliver(core_, {{"ev", "account.state"}, {"account", QStringLiteral("line-%1").arg(line)},
					{"state", "registered"}, {"line", line}});
		const qint64 now = QDateTime::currentSecsSinceEpoch();
		QJsonArray messages;
		for (int i = 0; i < messageCount; ++i)
			messages.append(messageRow(i, now));
		deliver(core_, {{"ev", "voicemail.messages"}, {"messages", messages}, {"tag", "page"}});
		QJsonArray notices;
		for (int i = 0; i < noticeCount; ++i)
			notices.append(noticeRow(i, now));
		deliver(core_, {{"ev", "notices.changed"}, {"notices", notices}, {"unread", 10}});
	}

	/* The page made, laid out and drawn; its list, null when it can't. */
	QQuickItem *open(const char *type, const char *list)
	{
		host_.dropRoot();
		const QByteArray qml = QByteArray("Window { width: 760; height: 560; visible: true\n ") +
				       type + " { anchors.fill: parent } }";
		if (!host_.create(qml) || !QQuickTest::qWaitForPolish(host_.window()))
			return nullptr;
		host_.window()->grabWindow();
		return host_.root()->findChild<QQuickItem *>(list);
	}
	QQuickWindow *window() { return host_.window(); }

private:
	TestHome home_;
	CoreBridge core_;
	ScreenHost host_;
};

/* Args: the page's type and the object name of its list. */
void pageFirstFrame(benchmark::State &state, const char *type, const char *list)
{
	Year year;
	for (auto _ : state) {
		if (!year.open(type, list)) {
			state.SkipWithError("page not made");
			return;
		}
	}
}
BENCHMARK_CAPTURE(pageFirstFrame, voicemail, "VoicemailPage", "messageList")
	->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pageFirstFrame, notices, "NoticesPage", "list")->Unit(benchmark::kMillisecond);

void pageScroll(benchmark::State &state, const char *type, const char *name)
{
	Year year;
	QQuickItem *list = year.open(type, name);
	scrollPasses(state, list, year.window());
}
BENCHMARK_CAPTURE(pageScroll, voicemail, "VoicemailPage", "messageList")
	->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(2));
BENCHMARK_CAPTURE(pageScroll, notices, "NoticesPage", "list")
	->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(2));

} // namespace

int main(int argc, char **argv)
{
	qputenv("QT_QPA_PLATFORM", "offscreen");
	qputenv("QT_QUICK_BACKEND", "software");
	return runBenchmarks<QGuiApplication>(argc, argv);
}
