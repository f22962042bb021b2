// The reports to support: what they hold (the log files, a description of
// this computer and the findings of the tests) and how they travel (an
// archive the core writes, then an upload, or a ZIP saved for the user).
#include "diag.h"

#include "jsonlistmodel.h"
#include "ownfiles.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

// Only these names are looked for, so any other file in the logs folder stays out; their order is
// the order of the report's file list.
const char *const logNames[] = {"svilo.log",	 "svilo.log.1",	  "core.log",	     "core.log.1",
				"core.log.2",	 "sip-trace.log", "sip-trace.log.1"};

QString general(const QJsonValue &v)
{
	// Six significant digits without trailing zeros: 4.20 becomes "4.2". A value that isn't a
	// number becomes "0", so callers check for presence first where that matters.
	return QString::number(v.toDouble(), 'g', 6);
}

QString downloadsFolder()
{
	const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
	// Qt gives an empty path when it can't determine the folder; the home folder stands in for it.
	return folder.isEmpty() ? QDir::homePath() : folder;
}

} // namespace

QJsonArray Diagnostics::logFiles() const
{
	QJsonArray files;
	/* Only the program's own files: a link or a hard link put into the
	 * folder by another program would send its file to support. */
	for (const char *name : logNames) {
		const QString path = logsFolder() + QLatin1Char('/') + QLatin1String(name);
		if (ownfiles::isOwnFile(path))
			files.append(path);
	}
	return files;
}

// Takes the state as it is at the call and starts no test. The callers add their own "note" before
// the object goes to the core.
QJsonObject Diagnostics::systemInfo() const
{
	QJsonArray lines;
	for (const QJsonObject &row : sources_.accounts.rows()) {
		QJsonObject line;
		// Only these three members are copied, so nothing else in an account row reaches the
		// report. "label" is renamed to "line", and a member the row lacks is left out instead of
		// written as null.
		for (const auto &[from, to] : {std::pair{"label", "line"}, {"state", "state"}, {"reason", "reason"}})
			if (row.contains(QLatin1String(from)))
				line.insert(QLatin1String(to), row.value(QLatin1String(from)));
		lines.append(line);
	}
	QJsonArray network;
	for (const Step &s : stepList_)
		network.append(QJsonObject{{"id", s.id}, {"status", s.status}, {"result", s.result}});
	return {
		{"app_version", sources_.appVersion},
		{"os", QSysInfo::prettyProductName()},
		{"kernel", QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion()},
		{"cpu", QSysInfo::currentCpuArchitecture()},
		{"qt", QString::fromLatin1(qVersion())},
		{"language", sources_.language()},
		{"mode", sources_.mode()},
		{"provisioning", sources_.provState()},
		{"device_id", sources_.deviceId()},
		{"lines", lines},
		{"audio", QJsonObject::fromVariantMap(sources_.audioDevices().value("selected").toMap())},
		{"network_test", network},
		{"quality_test", qualityData_},
		{"created", QDateTime::currentDateTime().toString(Qt::ISODate)},
	};
}

// One line per step, then a quality line only when a MOS value exists; empty when there is
// neither.
QString Diagnostics::reportSummary() const
{
	QStringList lines;
	for (const Step &s : stepList_) {
		const QVariantMap shown = describe(s);
		// The three texts are filled in by one arg call, so a "%1" inside a title or detail is not
		// replaced in its turn.
		lines << QStringLiteral("[%1] %2 %3").arg(s.status, shown.value("title").toString(),
							   shown.value("detail").toString());
	}
	/* A round trip the test did not measure is not written as 0. */
	if (qualityData_.contains("mos"))
		lines << QStringLiteral("quality: MOS %1 rtt %2 loss %3% jitter %4 ms")
				 .arg(general(qualityData_.value("mos")),
				      qualityData_.contains("rtt_ms")
					      ? QString::number(qualityData_.value("rtt_ms").toInt()) +
							QStringLiteral(" ms")
					      : QStringLiteral("not measured"),
				      general(qualityData_.value("loss_pct")),
				      general(qualityData_.value("jitter_ms")));
	return lines.join(QLatin1Char('\n'));
}

// The name is exact to the minute: 09:05:10 and 09:05:50 give the same path, ending in
// "-0905.zip".
QString Diagnostics::zipPath(const QString &folder, const QDateTime &at)
{
	return folder + QStringLiteral("/svilo-rapport-%1.zip").arg(at.toString(QStringLiteral("yyyyMMdd-HHmm")));
}

bool Diagnostics::managedActive() const
{
	return sources_.mode() == QLatin1String("managed") &&
	       sources_.provState() == QLatin1String("active");
}

// All three fields change before the signal, so a listener that reads them back sees values that
// belong together.
void Diagnostics::setReport(const QString &state, const QString &ref, const QString &path)
{
	reportState_ = state;
	reportRef_ = ref;
	reportPath_ = path;
	emit reportChanged();
}

// Passes the path of the archive, not its content, so the archive must be written first. The reply
// given to done only says whether the upload was taken on; its outcome arrives later in onReport
// under the same tag.
int Diagnostics::upload(const QString &file, const QString &note, const QString &summary,
			const QString &tag, CoreLink::Reply done)
{
	return link_.send(QStringLiteral("prov.report"),
			  {{"file", file}, {"note", note}, {"summary", summary},
			   {"app_version", sources_.appVersion}, {"tag", tag}},
			  std::move(done));
}

// Without an active managed setup there is no upload, and the report is saved as a ZIP instead.
void Diagnostics::sendReport(const QString &note)
{
	writeReport(note, managedActive());
}

void Diagnostics::saveReport(const QString &note)
{
	writeReport(note, false);
}

// The state goes to "working" first, and every failure below sets "failed", so it can't stay at
// "working" after one. Saving needs a single request; sending needs the archive, then the upload,
// then the event that onReport handles.
void Diagnostics::writeReport(const QString &note, bool toService)
{
	const QJsonArray files = logFiles();
	setReport(QStringLiteral("working"));
	QJsonObject info = systemInfo();
	const QString trimmed = note.trimmed();
	if (!trimmed.isEmpty())
		info.insert("note", trimmed);
	const auto failed = [this] { setReport(QStringLiteral("failed")); };

	if (!toService) {
		const QString folder = downloadsFolder();
		/* A fresh account may have no downloads folder yet. */
		QDir().mkpath(folder);
		// The path is fixed before the request and captured, so the path shown is the one written
		// even if the reply comes a minute later.
		const QString zip = zipPath(folder, QDateTime::currentDateTime());
		const int sent = link_.send(QStringLiteral("diag.report"), {{"files", files}, {"info", info}, {"zip", zip}},
					    [this, zip](const QJsonObject &r) {
						    if (r.value("ok").toBool())
							    setReport(QStringLiteral("saved"), {}, zip);
						    else
							    setReport(QStringLiteral("failed"));
					    });
		// A negative result is treated as a request that gets no reply, so the failure is set
		// here.
		if (sent < 0)
			failed();
		return;
	}
	// The support, notice and audio reports each have their own archive name, so two under way at
	// once don't share a file.
	const QString gz = sources_.dataDir + QStringLiteral("/report.gz");
	const int sent = link_.send(
		QStringLiteral("diag.report"), {{"files", files}, {"info", info}, {"gz", gz}},
		[this, gz, trimmed, failed](const QJsonObject &r) {
			if (!r.value("ok").toBool()) {
				failed();
				return;
			}
			// The summary is made only now, so it can hold test results newer than those in info.
			if (upload(gz, trimmed, reportSummary(), QStringLiteral("support"),
				   [failed](const QJsonObject &u) {
					   // Acceptance changes nothing: the state stays "working" until onReport sets
					   // "sent" or "failed".
					   if (!u.value("ok").toBool())
						   failed();
				   }) < 0)
				failed();
		});
	if (sent < 0)
		failed();
}

// One sending at a time: noticeLogsSending_ holds the notice and is also the busy mark, and a call
// made while it is set is dropped.
void Diagnostics::sendNoticeLogs(const QString &notice)
{
	if (!noticeLogsSending_.isEmpty())
		return;
	const QString note = QStringLiteral("notice ") + notice;
	QJsonObject info = systemInfo();
	info.insert("note", note);
	// Set before the request, so that a failure at once finds the mark and clears it through
	// endNoticeLogs.
	noticeLogsSending_ = notice;
	emit noticeLogsChanged();
	const QString gz = sources_.dataDir + QStringLiteral("/notice-report.gz");
	const int sent = link_.send(
		QStringLiteral("diag.report"), {{"files", logFiles()}, {"info", info}, {"gz", gz}},
		[this, gz, note](const QJsonObject &r) {
			if (!r.value("ok").toBool()) {
				endNoticeLogs(false, {});
				return;
			}
			/* A refusal at once brings no outcome event: it ends
			 * the sending here, or the buttons would stay off. */
			if (upload(gz, note, reportSummary(), QStringLiteral("notice"),
				   [this](const QJsonObject &u) {
					   if (!u.value("ok").toBool())
						   endNoticeLogs(false, {});
				   }) < 0)
				endNoticeLogs(false, {});
		});
	if (sent < 0)
		endNoticeLogs(false, {});
}

void Diagnostics::endNoticeLogs(bool ok, const QString &ref)
{
	// Takes the notice and clears the mark in one step, before the signal, so listeners already
	// see the sending as ended.
	const QString notice = std::exchange(noticeLogsSending_, QString());
	emit noticeLogsChanged();
	if (!ok) {
		link_.notice(tr("The logs couldn't be sent to Sulvan. Try again."));
		return;
	}
	// Empty when no sending was marked; then there is no notice to tie the reference to.
	if (!notice.isEmpty())
		link_.send(QStringLiteral("notice.logs"), {{"notice", notice}, {"ref", ref}});
}

// Runs beside the user's own report: it never touches the report state, and a failure is silent.
// Only a success is announced, by onReport.
void Diagnostics::sendAudioReport(const QString &summary)
{
	if (!managedActive())
		return;
	QJsonObject info = systemInfo();
	info.insert("note", "poor audio");
	const QString gz = sources_.dataDir + QStringLiteral("/audio-report.gz");
	link_.send(QStringLiteral("diag.report"), {{"files", logFiles()}, {"info", info}, {"gz", gz}},
		   [this, gz, summary](const QJsonObject &r) {
			   if (!r.value("ok").toBool())
				   return;
			   upload(gz, QStringLiteral("Poor audio"), summary, QStringLiteral("audio"));
		   });
}

void Diagnostics::onReport(const QJsonObject &ev)
{
	const QString tag = ev.value("tag").toString();
	const bool ok = ev.value("ok").toBool();
	if (tag == QLatin1String("audio")) {
		if (ok)
			link_.notice(tr("Thank you: the audio quality report was sent."));
		return;
	}
	if (tag == QLatin1String("notice")) {
		// Through QVariant a numeric reference survives: 42 becomes "42", where
		// QJsonValue::toString would give an empty text.
		endNoticeLogs(ok, ev.value("ref").toVariant().toString());
		return;
	}
	// Reached by "support" and by any tag not handled above.
	if (ok)
		setReport(QStringLiteral("sent"), ev.value("ref").toVariant().toString());
	else
		setReport(QStringLiteral("failed"));
}
