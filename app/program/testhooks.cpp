/*
 * Two timers drive the automation on the interface thread. A repeating one, started by
 * startTestHooks, reads commands and picture requests from files in the logs directory; a
 * single-shot one follows each notice until its toast can be pictured. Results go back through the
 * bridge's probe records. prepareTestHooks has to run before the bridge exists, startTestHooks
 * after.
 */
#include "testhooks.h"

#include "corebridge.h"
#include "probewriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace {

constexpr int pollMs = 500;
constexpr int noticeCheckMs = 100;
// Arguments only, the method's name not counted; callMethod needs a case for each size up to this.
constexpr int maxMethodWords = 2;

QString logsDir(const CoreBridge *core)
{
	return core->dataDir() + QStringLiteral("/logs");
}

// Splits at the first blank: "name {"a": 1}" gives the name and one argument. Absent or malformed
// JSON parses to an empty object, so the command still goes out, without arguments. True means
// that it was sent, not that the core accepted it.
bool sendCoreCommand(CoreBridge *core, const QString &rest)
{
	const QString text = rest.trimmed();
	const qsizetype blank = text.indexOf(QLatin1Char(' '));
	const QString name = blank < 0 ? text : text.left(blank);
	const QString json = blank < 0 ? QString() : text.mid(blank + 1);
	const QVariantMap args =
		QJsonDocument::fromJson(json.toUtf8()).object().toVariantMap();
	core->command(name, args);
	return true;
}

// Needs at least one word, the method's name. Words after the second argument are dropped: "m a b
// c" calls m(a, b). invokeMethod looks the method up by name and argument types at run time and
// returns false when none matches.
bool callMethod(CoreBridge *core, const QStringList &words)
{
	const QByteArray name = words.constFirst().toUtf8();
	const QStringList args = words.mid(1, maxMethodWords);
	switch (args.size()) {
	case 0:
		return QMetaObject::invokeMethod(core, name.constData());
	case 1:
		return QMetaObject::invokeMethod(core, name.constData(),
						 Q_ARG(QString, args[0]));
	default:
		return QMetaObject::invokeMethod(core, name.constData(),
						 Q_ARG(QString, args[0]),
						 Q_ARG(QString, args[1]));
	}
}

/* One "shot" record per visible window, then one "shots" record with
 * every title: the pass is over, and no other window was shown. */
void takePictures(CoreBridge *core)
{
	QStringList titles;
	const QWindowList windows = QGuiApplication::topLevelWindows();
	for (QWindow *w : windows) {
		auto *quick = qobject_cast<QQuickWindow *>(w);
		if (!quick || !quick->isVisible())
			continue;
		// The count of titles so far is the picture's number, so skipped windows leave no gap:
		// shot-0.png, then shot-1.png.
		const QString file = QStringLiteral("%1/shot-%2.png")
					     .arg(logsDir(core))
					     .arg(titles.size());
		quick->grabWindow().save(file, "PNG");
		core->probe(QStringLiteral("shot"),
			    {{"file", file}, {"title", quick->title()}});
		titles << quick->title();
	}
	core->probe(QStringLiteral("shots"), {{"titles", titles}});
}

/* The toast of the main window, or null. */
QQuickItem *toastItem()
{
	const QWindowList windows = QGuiApplication::topLevelWindows();
	for (QWindow *w : windows) {
		auto *quick = qobject_cast<QQuickWindow *>(w);
		auto *toast = quick ? quick->findChild<QQuickItem *>(QStringLiteral("toast"))
				    : nullptr;
		if (toast)
			return toast;
	}
	return nullptr;
}

/* A notice shows for some seconds only, which a test on a loaded machine
 * may spend before it asks for a picture: a picture of the window is
 * taken once the notice's toast is drawn whole ("notice-shot", with its
 * file and text), or the record says that it was gone first. */
void pictureOfNotice(CoreBridge *core, const QString &text)
{
	// Looked up again on each try, as the toast may have gone while the timer ran.
	QQuickItem *toast = toastItem();
	if (!toast) {
		core->probe(QStringLiteral("notice-shot"), {{"text", text}, {"shown", false}});
		return;
	}
	// A newer notice may have taken the toast over. The text then differs, which ends the wait
	// with "shown" false instead of picturing the wrong notice.
	const bool shown = toast->property("text").toString() == text;
	if (shown && toast->opacity() < 1.0) {
		QTimer::singleShot(noticeCheckMs, core, [core, text] { pictureOfNotice(core, text); });
		return;
	}
	const QString file = logsDir(core) + QStringLiteral("/notice-shot.png");
	if (shown)
		toast->window()->grabWindow().save(file, "PNG");
	core->probe(QStringLiteral("notice-shot"),
		    {{"file", file}, {"text", text}, {"shown", shown}});
}

} // namespace

void prepareTestHooks()
{
	if (qEnvironmentVariableIsSet("SVILO_TEST_PROBE"))
		enableTestHooks(qEnvironmentVariable("SVILO_TEST_ATTACH")
						    .split(QLatin1Char('|'), Qt::SkipEmptyParts));
}

void startTestHooks(CoreBridge &core)
{
	// Without probing, neither the timer nor the notice connection is made, so the command files
	// are left alone.
	if (!core.probing())
		return;
	auto *timer = new QTimer(QCoreApplication::instance());
	// The bridge is the context object here and below: Qt drops these calls once it is destroyed,
	// so the captured reference isn't used after that.
	QObject::connect(timer, &QTimer::timeout, &core, [&core] { pollTestCommands(&core); });
	timer->start(pollMs);
	QObject::connect(&core, &CoreBridge::notice, &core, [&core](const QString &text) {
		QTimer::singleShot(noticeCheckMs, &core, [&core, text] { pictureOfNotice(&core, text); });
	});
}

bool runTestCommand(CoreBridge *core, const QString &line)
{
	// Tested before the line is split into words, so that the JSON keeps its own blanks. The 5 is
	// the length of "core " with its blank.
	if (line.startsWith(QLatin1String("core ")))
		return sendCoreCommand(core, line.mid(5));
	const QStringList words =
		line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
	return !words.isEmpty() && callMethod(core, words);
}

void pollTestCommands(CoreBridge *core)
{
	QFile commands(logsDir(core) + QStringLiteral("/test-cmd"));
	if (commands.open(QIODevice::ReadOnly)) {
		const QStringList lines = QString::fromUtf8(commands.readAll())
						  .split(QLatin1Char('\n'),
							 Qt::SkipEmptyParts);
		commands.close();
		// Removed before its lines run, so that a command which runs an event loop of its own
		// doesn't have the same lines read again at the next tick.
		commands.remove();
		for (const QString &line : lines) {
			if (line.trimmed().isEmpty())
				continue;
			const bool ok = runTestCommand(core, line);
			core->probe(QStringLiteral("test-cmd"),
				    {{"line", line}, {"ok", ok}});
		}
	}
	// The removal is also the test: it succeeds only if the request was there, so one request
	// gives one pass. Coming after the commands, the pictures can show what those did.
	if (QFile::remove(logsDir(core) + QStringLiteral("/shot-request")))
		takePictures(core);
}
