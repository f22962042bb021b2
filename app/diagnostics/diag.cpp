/*
 * Ties the diagnostics object to the core: the constructor routes the core's events to the
 * handlers and watches the settings shown on the page, and the accessors read and write those
 * settings and open folders. Settings are read through the link at every call instead of being
 * stored here, so a watcher only has to emit settingsChanged for the page to read them again. The
 * echo number is the exception: a number set here hides the core's until the core's settings tell
 * of that key.
 */
#include "diag.h"

#include "audioreports.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

/* The core's settings that the diagnostics page shows and changes. */
const QString echoNumberKey = QStringLiteral("diag.echo_number");
const QString stunServerKey = QStringLiteral("diag.stun_server");
const QString logLevelKey = QStringLiteral("logs.level");
const QString sipTraceKey = QStringLiteral("logs.sip_trace");

} // namespace

Diagnostics::Diagnostics(CoreLink &link, DiagSources sources,
			 const AudioReports *reports)
	: link_(link), sources_(std::move(sources))
{
	// The handlers capture nothing and get the object as an argument, so one static table serves
	// every instance.
	static const EventRow<Diagnostics> events[] = {
		{"diag.result", [](Diagnostics &d, const QJsonObject &ev) { d.onResult(ev); }},
		{"diag.call_test", [](Diagnostics &d, const QJsonObject &ev) { d.onCallTest(ev); }},
		{"diag.tone", [](Diagnostics &d, const QJsonObject &ev) { d.onToneDone(ev); }},
		{"diag.mic_level", [](Diagnostics &d, const QJsonObject &ev) { d.onMicLevel(ev); }},
		{"prov.report", [](Diagnostics &d, const QJsonObject &ev) { d.onReport(ev); }},
	};
	routeEvents(link_, *this, events);
	connect(&folders_, &LinkOpener::unopenedChanged, this, &Diagnostics::unopenedFolderChanged);
	// Watched apart from the other keys, so that a new log level or STUN server doesn't drop an
	// echo number still pending.
	link_.watchSettings({echoNumberKey}, [this] {
		echoPending_.clear();
		emit settingsChanged();
	});
	link_.watchSettings({stunServerKey, logLevelKey, sipTraceKey},
			    [this] { emit settingsChanged(); });
	if (reports)
		connect(reports, &AudioReports::ready, this, &Diagnostics::sendAudioReport);
}

void Diagnostics::retranslate()
{
	// Step and quality texts are worded at each read, by describe() and quality(), so the signals
	// alone bring them in the new language.
	emit stepsChanged();
	emit qualityChanged();
}

QString Diagnostics::echoNumber() const
{
	if (!echoPending_.isEmpty())
		return echoPending_;
	const QString number = link_.setting(echoNumberKey).toString();
	return number.isEmpty() ? QLatin1String(defaultEchoNumber) : number;
}

/* The core confirms the change with its settings (or refuses it): until
 * then the number set here is the one shown and called. */
void Diagnostics::setEchoNumber(const QString &number)
{
	const QString trimmed = number.trimmed();
	// A blank entry becomes the default number, so echoPending_ is not empty after a change and
	// emptiness can mean that nothing is pending.
	const QString value = trimmed.isEmpty() ? QLatin1String(defaultEchoNumber) : trimmed;
	// Set before the signal, as whoever hears it reads echoNumber() again.
	echoPending_ = value;
	emit settingsChanged();
	link_.setSetting(echoNumberKey, value);
}

QString Diagnostics::stunServer() const
{
	const QString server = link_.setting(stunServerKey).toString();
	return server.isEmpty() ? QLatin1String(defaultStunServer) : server;
}

void Diagnostics::setStunServer(const QString &server)
{
	// A blank server is stored as it is; stunServer() turns it into the default when read.
	link_.setSetting(stunServerKey, server.trimmed());
}

bool Diagnostics::debugLogs() const
{
	// Levels other than "debug" read as off, and switching off writes "info" over whichever level
	// was set.
	return link_.setting(logLevelKey, QStringLiteral("info")).toString() ==
	       QLatin1String("debug");
}

void Diagnostics::setDebugLogs(bool on)
{
	link_.setSetting(logLevelKey,
			 on ? QStringLiteral("debug") : QStringLiteral("info"));
}

bool Diagnostics::sipTrace() const
{
	return link_.setting(sipTraceKey, false).toBool();
}

void Diagnostics::setSipTrace(bool on)
{
	link_.setSetting(sipTraceKey, on);
}

QString Diagnostics::verdictText(const QString &verdict) const
{
	if (verdict == QLatin1String("excellent"))
		return tr("Excellent");
	if (verdict == QLatin1String("good"))
		return tr("Good");
	if (verdict == QLatin1String("fair"))
		return tr("Fair");
	if (verdict == QLatin1String("poor"))
		return tr("Poor");
	return {};
}

QString Diagnostics::logsFolder() const
{
	return sources_.dataDir + QStringLiteral("/logs");
}

QString Diagnostics::reportFolder() const
{
	return reportPath_.isEmpty() ? QString() : QFileInfo(reportPath_).absolutePath();
}

QString Diagnostics::unopenedFolder() const
{
	return QUrl(folders_.unopened()).toLocalFile();
}

void Diagnostics::openLogsFolder()
{
	folders_.open(QUrl::fromLocalFile(logsFolder()).toString());
}

void Diagnostics::openReportFolder()
{
	if (!reportPath_.isEmpty())
		folders_.open(QUrl::fromLocalFile(reportFolder()).toString());
}
