// The self-updater: looks at the release feed on the update server at
// every start, once a night and after a day without a look; offers a newer
// release, or installs it by itself at night; verifies every package (its
// SHA-256 and an Ed25519 signature of version and digest) before it
// touches the installed program; replaces the single-file program in one
// rename (or readies an installer); and restarts into it. It never acts
// during a call: checks, offers, downloads and restarts that fall into a
// call wait until the last call ends.
//
// Its narrow needs are handed to it: the configuration (with the settings
// file it keeps its "update/" keys in, the program's path), whether a call
// is up (setInCall), and a clock for tests. It reports log lines through
// log(). Interface thread only.
#pragma once

#include "installation.h"
#include "settingsfile.h"
#include "updatenetwork.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>

class PackageDownload;
class PackageFile;

class Updater : public QObject
{
	Q_OBJECT
	Q_PROPERTY(QString state READ state NOTIFY changed)
	Q_PROPERTY(QString version READ version NOTIFY changed)
	Q_PROPERTY(bool mandatory READ mandatory NOTIFY changed)
	Q_PROPERTY(bool canInstall READ canInstall NOTIFY changed)
	Q_PROPERTY(double progress READ progress NOTIFY changed)
	Q_PROPERTY(QString error READ error NOTIFY changed)
	Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
	Q_PROPERTY(QString downloadUrl READ downloadUrl NOTIFY changed)
	Q_PROPERTY(bool offering READ offering NOTIFY changed)
	Q_PROPERTY(bool enabled READ enabled CONSTANT)
	Q_PROPERTY(int nightMinute READ nightMinute CONSTANT)
	Q_PROPERTY(bool autoInstall READ autoInstall WRITE setAutoInstall NOTIFY changed)
	Q_PROPERTY(QVariantList notes READ notes NOTIFY notesChanged)
	Q_PROPERTY(QString notesError READ notesError NOTIFY notesErrorChanged)
	Q_PROPERTY(QString notesErrorText READ notesErrorText NOTIFY notesErrorChanged)
	Q_PROPERTY(int code READ code NOTIFY changed)
	Q_PROPERTY(int currentCode READ currentCode CONSTANT)

public:
	struct Config {
		QString settingsFile;
		QString currentVersion;
		int currentCode = 0;
		QString feedUrl;
		QString appImagePath;
		QString installDir;
		QStringList allowedHosts{QStringLiteral("sulvan.com")};
		bool allowUnencrypted = false;
		/* Authorities trusted beside the system's (a test feed's). */
		QString caFile;
		QByteArray publicKey = defaultSigningKey();
		bool enabled = true;
		qint64 checkIntervalMs = 86400000;
		int nightStartMinute = 180;
		int nightWindowMinutes = 120;
		qint64 snoozeMs = 129600000;
		qint64 promptIntervalMs = 3600000;
		int tickMs = 60000;
		/* The largest package taken (600 MiB). */
		qint64 packageCap = 629145600;
	};

	explicit Updater(const Config &config, QObject *parent = nullptr);
	~Updater() override;

	static int codeOf(const QString &version);
	static QByteArray defaultSigningKey();
	static QByteArray signedMessage(const QString &version, const QString &sha256);
	static bool verifySignature(const QByteArray &publicKey, const QByteArray &message,
				    const QByteArray &signature);

	QString state() const { return state_; }
	QString version() const { return version_; }
	bool mandatory() const { return mandatory_; }
	bool canInstall() const { return mode_ != release::InstallMode::None; }
	double progress() const { return progress_; }
	QString error() const { return error_; }
	/* The reason of the last failure, told to the user in the
	 * interface's language; empty while there is none. */
	QString errorText() const;
	QString downloadUrl() const { return downloadUrl_.toString(); }
	bool offering() const { return offering_; }
	bool enabled() const { return config_.enabled; }
	int nightMinute();
	bool autoInstall() const { return autoInstall_; }
	QVariantList notes() const { return notes_; }
	/* Why the last fetch of the notes failed (a code word, and told to
	 * the user); empty while a fetch runs or after one succeeded. */
	QString notesError() const { return notesError_; }
	QString notesErrorText() const;
	int code() const { return code_; }
	int currentCode() const { return config_.currentCode; }

	Q_INVOKABLE QVariantList notesBetween(int after, int upto) const;
	/* Fetches the notes beside the feed, whether or not updates are on:
	 * reading them installs nothing. */
	Q_INVOKABLE void loadNotes();
	Q_INVOKABLE void check(const QString &reason = QStringLiteral("manual"));
	Q_INVOKABLE void install();
	Q_INVOKABLE void postpone();
	Q_INVOKABLE bool restart(bool minimized = false);

	void setInCall(bool inCall);
	void setAutoInstall(bool on);
	void showWhatsNew();

	/* The source of "now" (ms since the epoch) for every decision;
	 * tests set a clock of their own. */
	void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }

signals:
	void changed();
	void offered();
	void quitRequested();
	void autoRestartWanted();
	void notesChanged();
	void notesErrorChanged();
	void whatsNew(int sinceCode);
	void log(const QString &line);

private:
	void tick();
	void maybeOffer(bool manual);
	void setState(const QString &state);
	void fail(const QString &code);
	void setNotesError(const QString &code);
	void onRelease(UpdateNetwork::Fetched result, const QByteArray &body);
	void onSidecar(bool ok, const QByteArray &body);
	void onSignature(bool ok, const QByteArray &body);
	void download();
	void verify();
	void finishInstall();
	/* Where the package goes: the program, or the installer's file. */
	QString target() const;

	const Config config_;
	const release::InstallMode mode_;
	SettingsFile settings_;
	UpdateNetwork *network_;
	QTimer timer_;
	std::function<qint64()> clock_;
	bool inCall_ = false;
	bool offerHeld_ = false;
	bool manualCheck_ = false;
	bool installTonight_ = false;
	bool restartPending_ = false;
	bool nightlyDeferred_ = false;
	bool autoInstall_ = false;
	QVariantList notes_;
	QString notesError_;
	int pendingWhatsNew_ = 0;
	QString state_ = QStringLiteral("idle");
	QString version_;
	int code_ = 0;
	bool mandatory_ = false;
	QUrl downloadUrl_;
	QString expectedSha256_;
	QByteArray signature_;
	QString installerPath_;
	double progress_ = 0;
	QString error_;
	bool offering_ = false;
	std::unique_ptr<PackageFile> part_;
	std::unique_ptr<PackageDownload> download_;
};
