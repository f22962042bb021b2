// Why a call sounds bad: the network test, the call-quality test against
// the phone system's echo service, the microphone meter and the test tones,
// the log switches, and the reports to support (the one the user asks for,
// the logs a notice asks for, and the poor-audio reports). The screens see
// it as "Diag". Interface thread only: every operation, reply and event
// runs there.
#pragma once

#include "corelink.h"
#include "linkopener.h"

#include <QJsonArray>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class AudioReports;
class JsonListModel;

/* What the object reads of the rest of the interface. */
struct DiagSources {
	/* The way this computer was set up ("managed", "manual", ...) and
	 * the provisioning state ("active", ...). */
	std::function<QString()> mode;
	std::function<QString()> provState;
	/* The base URL of the service's provisioning API. */
	std::function<QString()> provUrl;
	std::function<QString()> deviceId;
	/* The interface language, "en" or "fr". */
	std::function<QString()> language;
	/* The audio device lists; their "selected" entry is in use. */
	std::function<QVariantMap()> audioDevices;
	/* The lines, rows with "id", "aor", "label", "state", "reason". */
	const JsonListModel &accounts;
	/* The application's data folder; the logs are in its "logs". */
	QString dataDir;
	QString appVersion;
};

class Diagnostics : public QObject
{
	Q_OBJECT
	Q_PROPERTY(QVariantList steps READ steps NOTIFY stepsChanged)
	Q_PROPERTY(bool networkRunning READ networkRunning NOTIFY stepsChanged)
	Q_PROPERTY(QString networkSummary READ networkSummary NOTIFY stepsChanged)
	Q_PROPERTY(bool qualityRunning READ qualityRunning NOTIFY qualityChanged)
	Q_PROPERTY(QVariantMap quality READ quality NOTIFY qualityChanged)
	Q_PROPERTY(QString echoNumber READ echoNumber WRITE setEchoNumber NOTIFY settingsChanged)
	Q_PROPERTY(bool micRunning READ micRunning NOTIFY micChanged)
	Q_PROPERTY(double micLevel READ micLevel NOTIFY micChanged)
	Q_PROPERTY(bool micSilent READ micSilent NOTIFY micChanged)
	Q_PROPERTY(QString micError READ micError NOTIFY micChanged)
	/* The last test tone: its device ("player", "alert"; empty before
	 * the first) and where it is: "playing", "played" or "failed". */
	Q_PROPERTY(QString toneTarget READ toneTarget NOTIFY toneChanged)
	Q_PROPERTY(QString toneState READ toneState NOTIFY toneChanged)
	Q_PROPERTY(bool debugLogs READ debugLogs WRITE setDebugLogs NOTIFY settingsChanged)
	Q_PROPERTY(bool sipTrace READ sipTrace WRITE setSipTrace NOTIFY settingsChanged)
	Q_PROPERTY(QString reportState READ reportState NOTIFY reportChanged)
	Q_PROPERTY(QString noticeLogsSending READ noticeLogsSending NOTIFY noticeLogsChanged)
	Q_PROPERTY(QString reportRef READ reportRef NOTIFY reportChanged)
	Q_PROPERTY(QString reportPath READ reportPath NOTIFY reportChanged)
	Q_PROPERTY(QString reportFolder READ reportFolder NOTIFY reportChanged)
	Q_PROPERTY(QString logsFolder READ logsFolder CONSTANT)
	/* The last folder that no program opened (no file manager, or none
	 * that xdg-open knows), for the person to open by hand; empty from
	 * the next opening on. */
	Q_PROPERTY(QString unopenedFolder READ unopenedFolder NOTIFY unopenedFolderChanged)
	Q_PROPERTY(QString stunServer READ stunServer WRITE setStunServer NOTIFY settingsChanged)

public:
	/* One step of the network test. */
	struct Step {
		QString id;
		/* "dns", "https", "options", "line", "stun" or "rtp". */
		QString kind;
		QString target;
		/* "pending", "running", then "ok", "warn", "fail" or
		 * "untested" (its probe server never answered). */
		QString status;
		/* The outcome that set the status; empty until then. */
		QJsonObject result;
	};

	static constexpr const char *defaultEchoNumber = "svstd_echotest";
	static constexpr const char *defaultStunServer = "stun.l.google.com:19302";

	/* reports: the poor-audio reports, whose summaries it sends; none in
	 * tests that send them by hand. */
	Diagnostics(CoreLink &link, DiagSources sources,
		    const AudioReports *reports = nullptr);

	QVariantList steps() const;
	bool networkRunning() const;
	QString networkSummary() const;
	bool qualityRunning() const { return qualityRunning_; }
	/* The quality test call's length: ten seconds unless a test shortens
	 * it (the core keeps it within its bounds). */
	void setQualityTestSeconds(int seconds) { qualitySeconds_ = seconds; }
	QVariantMap quality() const;
	QString echoNumber() const;
	void setEchoNumber(const QString &number);
	bool micRunning() const { return micRunning_; }
	double micLevel() const { return micLevel_; }
	bool micSilent() const { return micSilent_; }
	QString micError() const { return micError_; }
	QString toneTarget() const { return toneTarget_; }
	QString toneState() const { return toneState_; }
	bool debugLogs() const;
	void setDebugLogs(bool on);
	bool sipTrace() const;
	void setSipTrace(bool on);
	QString reportState() const { return reportState_; }
	QString noticeLogsSending() const { return noticeLogsSending_; }
	QString reportRef() const { return reportRef_; }
	QString reportPath() const { return reportPath_; }
	/* The folder of the saved report; empty when none. */
	QString reportFolder() const;
	QString unopenedFolder() const;
	QString stunServer() const;
	void setStunServer(const QString &server);

	Q_INVOKABLE void runNetworkTest();
	Q_INVOKABLE void startQualityTest(bool voice);
	Q_INVOKABLE void stopQualityTest();
	Q_INVOKABLE void startMic();
	Q_INVOKABLE void stopMic();
	Q_INVOKABLE void testSpeaker();
	Q_INVOKABLE void testRing();
	Q_INVOKABLE void openLogsFolder();
	Q_INVOKABLE void openReportFolder();
	/* Uploads the report when managed and active, else saves a ZIP. */
	Q_INVOKABLE void sendReport(const QString &note);
	/* Saves the report as a ZIP whatever the set-up: the way out after
	 * a failed upload. */
	Q_INVOKABLE void saveReport(const QString &note);
	Q_INVOKABLE void sendNoticeLogs(const QString &notice);
	Q_INVOKABLE QString verdictText(const QString &verdict) const;

	/* The poor-audio reports' summary: sent when managed and active. */
	void sendAudioReport(const QString &summary);
	/* The interface language changed: the texts are read again. */
	void retranslate();

	/* The pieces of every report. */
	QJsonObject systemInfo() const;
	QJsonArray logFiles() const;
	QString reportSummary() const;
	QString logsFolder() const;
	/* The ZIP's path for a report saved at that local time. */
	static QString zipPath(const QString &folder, const QDateTime &at);

	/* The SIP domain of the first line that has an address. */
	QString firstDomain() const;
	QVariantMap describe(const Step &step) const;

signals:
	void stepsChanged();
	void qualityChanged();
	void micChanged();
	void toneChanged();
	void settingsChanged();
	void reportChanged();
	void noticeLogsChanged();
	void unopenedFolderChanged();

private:
	/* Network test (diagnetwork.cpp). */
	void addStep(const QString &id, const QString &kind, const QString &target);
	void startStep(const Step &step);
	Step *stepByTag(const QString &tag);
	/* Records the step's outcome and judges again every step that has
	 * one. */
	void finishStep(Step &step, const QJsonObject &result);
	/* Every step, the STUN step first. */
	QList<Step *> stepsToJudge();
	void finishSteps(const QString &id, const QJsonObject &result);
	void onLines(const QJsonObject &reply);
	void onResult(const QJsonObject &ev);
	/* Call-quality test (diagquality.cpp). */
	void onCallTest(const QJsonObject &ev);
	bool endsCallTest(const QJsonObject &ev) const;
	void endQuality(const QJsonObject &result);
	/* Microphone and test tones (diagmic.cpp). */
	void onMicLevel(const QJsonObject &ev);
	void playTone(const QString &target);
	void onToneDone(const QJsonObject &ev);
	/* Reports (diagreport.cpp). */
	bool managedActive() const;
	void writeReport(const QString &note, bool toService);
	/* Hands a written archive to the service; the link's result. */
	int upload(const QString &file, const QString &note, const QString &summary,
		   const QString &tag, CoreLink::Reply done = {});
	void setReport(const QString &state, const QString &ref = {},
		       const QString &path = {});
	void endNoticeLogs(bool ok, const QString &ref);
	void onReport(const QJsonObject &ev);

	CoreLink &link_;
	const DiagSources sources_;

	QList<Step> stepList_;
	QHash<QString, QString> tagSteps_;
	bool qualityRunning_ = false;
	int qualitySeconds_ = 10;
	QJsonObject qualityData_;
	QString callTestTag_;
	/* The number set here that the core's settings do not say yet: the
	 * field shows it, and a test started now calls it. */
	QString echoPending_;
	bool micRunning_ = false;
	double micLevel_ = -120.0;
	double micPeak_ = -120.0;
	int micEvents_ = 0;
	bool micSilent_ = false;
	QString micError_;
	QString toneTarget_;
	QString toneState_;
	/* The tones asked for; whether the core answered the last one (an
	 * end that comes before is the replaced tone's). */
	int toneAsked_ = 0;
	bool toneAnswered_ = false;
	QString reportState_ = QStringLiteral("idle");
	QString reportRef_;
	QString reportPath_;
	QString noticeLogsSending_;
	/* Opens the folders in the desktop's file manager. */
	LinkOpener folders_;
};
