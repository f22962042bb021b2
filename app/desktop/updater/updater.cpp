/*
 * Drives an update through callbacks: check() fetches the feed, onRelease() stores the release it
 * names, install() fetches checksum, signature and package in that order, and verify() leads to
 * finishInstall(), after which restart() may run. Failures on the way go through fail(). The steps
 * share the release fields and state_, so check() refuses to run while a feed or package is being
 * fetched or an installed one waits. During a call new work is only noted in flags, which
 * setInCall(false) acts on; a download already running goes on.
 */
#include "updater.h"

#include "failuretext.h"
#include "packagecheck.h"
#include "packagedownload.h"
#include "packagefile.h"
#include "releasefiles.h"
#include "releasesignature.h"
#include "updatenetwork.h"
#include "updateschedule.h"

#include <QDateTime>

namespace {

/* The small files are a line or a few; anything near these sizes is not
 * what the update server publishes. */
constexpr qint64 feedMaxBytes = 64 * 1024;
constexpr qint64 sidecarMaxBytes = 4 * 1024;
constexpr qint64 notesMaxBytes = 1024 * 1024;

// The values of state_, also read through the state property; the one named failed reads "error"
// there.
const QString idle = QStringLiteral("idle");
const QString checking = QStringLiteral("checking");
const QString available = QStringLiteral("available");
const QString downloading = QStringLiteral("downloading");
const QString ready = QStringLiteral("ready");
const QString failed = QStringLiteral("error");

} // namespace

Updater::Updater(const Config &config, QObject *parent)
	: QObject(parent),
	  config_(config),
	  mode_(release::installModeOf(config.appImagePath, config.installDir)),
	  settings_(config.settingsFile),
	  network_(new UpdateNetwork(config.currentVersion, config.allowedHosts,
				     config.allowUnencrypted, this)),
	  clock_([] { return QDateTime::currentMSecsSinceEpoch(); })
{
	// Trust is set here, before the timer or a caller can start a request.
	network_->trustWith(config_.caFile);
	timer_.setInterval(config_.tickMs);
	connect(&timer_, &QTimer::timeout, this, &Updater::tick);
	if (config_.enabled)
		timer_.start();
}

Updater::~Updater() = default;

int Updater::codeOf(const QString &version)
{
	return release::codeOf(version);
}

QByteArray Updater::defaultSigningKey()
{
	return release::defaultSigningKey();
}

QByteArray Updater::signedMessage(const QString &version, const QString &sha256)
{
	return release::signedMessage(version, sha256);
}

bool Updater::verifySignature(const QByteArray &publicKey, const QByteArray &message,
			      const QByteArray &signature)
{
	return release::verifySignature(publicKey, message, signature);
}

int Updater::nightMinute()
{
	return release::nightMinute(settings_, config_.nightStartMinute, config_.nightWindowMinutes);
}

/* Schedule, offers and the call guard. */

void Updater::tick()
{
	if (!config_.enabled)
		return;
	const QString reason = release::scheduledCheck(
		clock_(), settings_.value(QStringLiteral("update/last_check"), 0).toLongLong(),
		nightMinute(), config_.nightWindowMinutes, config_.checkIntervalMs);
	// check() records update/last_check only after passing its guards, so a look put off by a call
	// doesn't count as made.
	if (!reason.isEmpty())
		check(reason);
}

void Updater::setInCall(bool inCall)
{
	if (inCall == inCall_)
		return;
	inCall_ = inCall;
	if (inCall) {
		// The offer is hidden for the length of the call and remembered, not dropped.
		if (offering_) {
			offering_ = false;
			offerHeld_ = true;
			emit changed();
		}
		return;
	}
	// A night install finished during the call; its restart was held back in finishInstall().
	if (restartPending_) {
		restartPending_ = false;
		emit autoRestartWanted();
	}
	if (!offerHeld_)
		return;
	offerHeld_ = false;
	// Nothing is there to offer, so what was held is taken for a check and made now. inCall_ is
	// already false, so check() doesn't defer it again. The flag is cleared afterwards because the
	// argument reads it.
	if (state_ != ready && state_ != available) {
		check(nightlyDeferred_ ? QStringLiteral("nightly") : QStringLiteral("call_ended"));
		nightlyDeferred_ = false;
		return;
	}
	// An install() asked for during the call also ends here: the offer is shown again, and the
	// download waits for a new request.
	offering_ = true;
	emit changed();
	emit offered();
}

void Updater::maybeOffer(bool manual)
{
	const qint64 now = clock_();
	if (inCall_) {
		offerHeld_ = true;
		return;
	}
	// A manual check skips both the snooze and the prompt interval, since the user is waiting for
	// an answer.
	if (!manual) {
		const QVariant snoozed = settings_.value(QStringLiteral("update/snooze_code"));
		// Subtracting the length gives back the moment of postpone(): with the default 129600000
		// ms (36 hours), a snooze until T began at T - 36 h.
		const qint64 snoozedAt =
			settings_.value(QStringLiteral("update/snooze_until")).toLongLong() -
			config_.snoozeMs;
		// The snooze holds for one code only, so a newer release is offered despite it. A
		// mandatory release ignores the snooze but still keeps the prompt interval below.
		if (!mandatory_ && snoozed.isValid() && snoozed.toInt() == code_ &&
		    release::recent(now, snoozedAt, config_.snoozeMs)) {
			emit log(QStringLiteral("update: %1 postponed").arg(version_));
			return;
		}
		if (release::recent(now,
				    settings_.value(QStringLiteral("update/last_prompt"), 0).toLongLong(),
				    config_.promptIntervalMs)) {
			emit log(QStringLiteral("update: prompted less than an hour ago"));
			return;
		}
	}
	// Manual offers are recorded too, so they also delay the next automatic one.
	settings_.setValue(QStringLiteral("update/last_prompt"), now);
	offering_ = true;
	emit changed();
	emit offered();
}

void Updater::postpone()
{
	if (mandatory_)
		return;
	settings_.setValue(QStringLiteral("update/snooze_code"), code_);
	settings_.setValue(QStringLiteral("update/snooze_until"), clock_() + config_.snoozeMs);
	// state_ stays as it is, so an available release can still be installed while its offer is
	// hidden.
	offering_ = false;
	emit changed();
}

void Updater::setAutoInstall(bool on)
{
	if (on == autoInstall_)
		return;
	autoInstall_ = on;
	emit changed();
}

QString Updater::errorText() const
{
	if (error_.isEmpty())
		return {};
	// The third value is true when the release isn't newer than the running program.
	return release::failureText(
		{error_, version_, release::codeOf(version_) <= config_.currentCode, target()});
}

void Updater::setState(const QString &state)
{
	state_ = state;
	emit changed();
}

void Updater::fail(const QString &code)
{
	// error_ is set before setState() emits changed(), so listeners see the state and its reason
	// together. Apart from verify_failed, the offer stays as it was, which leaves room for another
	// try.
	error_ = code;
	if (code == QLatin1String("verify_failed"))
		offering_ = false;
	emit log(QStringLiteral("update: ") + code);
	setState(failed);
}

/* The feed. */

void Updater::check(const QString &reason)
{
	// The available and failed states pass, so a later look can find a newer release or recover
	// from an error.
	if (!config_.enabled || state_ == checking || state_ == downloading || state_ == ready)
		return;
	manualCheck_ = reason == QLatin1String("manual");
	// Only a nightly check with automatic install on, in an installation that can be replaced,
	// installs unasked; onRelease() and finishInstall() read this flag later.
	installTonight_ = reason == QLatin1String("nightly") && autoInstall_ && canInstall();
	if (inCall_) {
		offerHeld_ = true;
		nightlyDeferred_ = reason == QLatin1String("nightly");
		emit log(QStringLiteral("update: check deferred, in a call"));
		return;
	}
	const QUrl feed(config_.feedUrl, QUrl::TolerantMode);
	if (!network_->allowed(feed)) {
		fail(QStringLiteral("feed_not_allowed"));
		return;
	}
	emit log(QStringLiteral("update: check (%1) %2").arg(reason, feed.toString()));
	// Written before the answer arrives, so a failed fetch counts as a look too.
	settings_.setValue(QStringLiteral("update/last_check"), clock_());
	error_.clear();
	setState(checking);
	network_->fetch(feed, feedMaxBytes, this,
			[this](UpdateNetwork::Fetched result, const QByteArray &body) {
				onRelease(result, body);
			});
}

void Updater::onRelease(UpdateNetwork::Fetched result, const QByteArray &body)
{
	if (result == UpdateNetwork::Fetched::Failed) {
		fail(QStringLiteral("feed_unreachable"));
		return;
	}
	/* A feed is a line: one of many kilobytes is no feed. */
	const std::optional<release::Feed> feed = release::parseFeed(body);
	if (result == UpdateNetwork::Fetched::TooLarge || !feed) {
		fail(QStringLiteral("feed_invalid"));
		return;
	}
	// Equal or older releases stop here, so a feed can't lead to a downgrade. A code that isn't a
	// number reads as 0 and, with a positive current code, ends as "current" and not as an error.
	if (feed->code <= config_.currentCode) {
		emit log(QStringLiteral("update: %1 is current (feed %2)")
				 .arg(config_.currentVersion, feed->version));
		setState(idle);
		return;
	}
	if (!network_->allowed(feed->package)) {
		fail(QStringLiteral("package_not_allowed"));
		return;
	}
	// Stored only once the package address is allowed; the later steps work from these fields, not
	// from the feed.
	version_ = feed->version;
	code_ = feed->code;
	downloadUrl_ = feed->package;
	mandatory_ = feed->mandatory;
	setState(available);
	loadNotes();
	if (installTonight_) {
		emit log(QStringLiteral("update: %1 installs tonight").arg(version_));
		install();
	} else {
		maybeOffer(manualCheck_);
	}
}

/* The package. */

void Updater::install()
{
	// A retry after a failure needs a valid downloadUrl_. Steps that find the release itself
	// unacceptable clear it, so only a new check can lead on from there.
	if (state_ != available && !(state_ == failed && downloadUrl_.isValid()))
		return;
	if (inCall_) {
		offerHeld_ = true;
		return;
	}
	if (!canInstall())
		return;
	progress_ = 0;
	setState(downloading);
	network_->fetch(release::checksumUrl(downloadUrl_), sidecarMaxBytes, this,
			[this](UpdateNetwork::Fetched result, const QByteArray &body) {
				onSidecar(result == UpdateNetwork::Fetched::Ok, body);
			});
}

void Updater::onSidecar(bool ok, const QByteArray &body)
{
	const QString digest = ok ? release::parseChecksum(body) : QString();
	// downloadUrl_ is kept here, so install() can ask for the checksum again.
	if (digest.isEmpty()) {
		fail(QStringLiteral("no_checksum"));
		return;
	}
	expectedSha256_ = digest;
	network_->fetch(release::signatureUrl(downloadUrl_), sidecarMaxBytes, this,
			[this](UpdateNetwork::Fetched result, const QByteArray &text) {
				onSignature(result == UpdateNetwork::Fetched::Ok, text);
			});
}

void Updater::onSignature(bool ok, const QByteArray &body)
{
	const QByteArray signature = ok ? release::parseSignature(body) : QByteArray();
	if (signature.isEmpty()) {
		downloadUrl_.clear();
		fail(QStringLiteral("no_signature"));
		return;
	}
	// Both small files are in hand before the package is asked for, so a release that lacks either
	// costs no large download.
	signature_ = signature;
	download();
}

void Updater::download()
{
	part_ = std::make_unique<PackageFile>(release::partFilePath(mode_, config_.appImagePath));
	if (!part_->valid()) {
		part_.reset();
		fail(QStringLiteral("cannot_write"));
		return;
	}
	download_ = std::make_unique<PackageDownload>();
	connect(download_.get(), &PackageDownload::progress, this,
		[this](qint64 received, qint64 total) {
			// An unknown total gives 0 and avoids a division by zero; 150 of 600 bytes gives 0.25.
			progress_ = total < 1 ? 0 : double(received) / double(total);
			emit changed();
		});
	connect(download_.get(), &PackageDownload::finished, this, [this](bool ok) {
		// The object is still emitting this signal, so it can't be deleted on the spot. release()
		// empties download_ and deleteLater() frees the object from the event loop.
		download_.release()->deleteLater();
		if (ok) {
			verify();
			return;
		}
		part_.reset();
		fail(QStringLiteral("download_failed"));
	});
	// The download gets part_ by reference, so part_ must outlive it: it is reset only after
	// finished, and as the earlier member it is destroyed later.
	download_->start(*network_, downloadUrl_, *part_, config_.packageCap);
}

/* The digest is that of the bytes as they were received: nothing is
 * read back from the folder, which other programs can write. */
void Updater::verify()
{
	const release::PackageClaim claim{version_, expectedSha256_, signature_, config_.publicKey,
					  config_.currentCode};
	const QString problem = release::checkPackage(part_->sha256(), claim);
	if (problem.isEmpty()) {
		finishInstall();
		return;
	}
	// Dropping part_ removes the rejected file, and clearing the address prevents a retry of the
	// same release without a new check.
	part_.reset();
	downloadUrl_.clear();
	if (problem == QLatin1String("signature_invalid"))
		emit log(QStringLiteral("update: %1: bad signature").arg(version_));
	fail(problem);
}

QString Updater::target() const
{
	return mode_ == release::InstallMode::Installer ? release::installerPathFor(version_)
							: config_.appImagePath;
}

void Updater::finishInstall()
{
	const QString target = this->target();
	const PackageFile::Placed placed = part_->place(target, release::placedMode(mode_));
	// Closes the file; if place() didn't succeed, this also removes its name.
	part_.reset();
	if (placed != PackageFile::Placed::Yes) {
		if (placed == PackageFile::Placed::Swapped)
			emit log(QStringLiteral("update: %1: its file was changed before it was put in place")
					 .arg(version_));
		fail(QStringLiteral("cannot_replace"));
		return;
	}
	if (mode_ == release::InstallMode::Installer) {
		installerPath_ = target;
		emit log(QStringLiteral("update: %1 downloaded to %2").arg(version_, target));
	} else {
		emit log(QStringLiteral("update: %1 installed in %2").arg(version_, target));
	}
	progress_ = 1;
	if (!installTonight_) {
		// A call may have begun during the download, so the offer is held here as well.
		offering_ = !inCall_;
		if (inCall_)
			offerHeld_ = true;
		setState(ready);
		return;
	}
	offering_ = false;
	// The state must be ready before autoRestartWanted is emitted, because restart() refuses in
	// any other state.
	setState(ready);
	if (inCall_)
		restartPending_ = true;
	else
		emit autoRestartWanted();
}

bool Updater::restart(bool minimized)
{
	if (state_ != ready || inCall_)
		return false;
	const QString target = mode_ == release::InstallMode::Installer ? installerPath_
									: config_.appImagePath;
	if (mode_ == release::InstallMode::None ||
	    !release::startDetachedClean(release::restartCommand(mode_, target, minimized)))
		return false;
	// Quitting is asked for only after the new process has started; on false the program keeps
	// running and restart() can be tried again.
	emit quitRequested();
	return true;
}

/* Release notes. */

QVariantList Updater::notesBetween(int after, int upto) const
{
	return release::notesBetween(notes_, after, upto);
}

QString Updater::notesErrorText() const
{
	return notesError_.isEmpty() ? QString() : release::failureText({notesError_});
}

void Updater::setNotesError(const QString &code)
{
	// Returning early keeps notesErrorChanged and the log to real changes.
	if (code == notesError_)
		return;
	notesError_ = code;
	if (!code.isEmpty())
		emit log(QStringLiteral("update: ") + code);
	emit notesErrorChanged();
}

void Updater::loadNotes()
{
	const QUrl feed(config_.feedUrl, QUrl::TolerantMode);
	const QUrl notes = feed.isValid() ? release::notesUrl(feed) : QUrl();
	if (!notes.isValid() || !network_->allowed(notes)) {
		setNotesError(QStringLiteral("notes_not_allowed"));
		return;
	}
	setNotesError(QString());
	network_->fetch(notes, notesMaxBytes, this,
			[this](UpdateNetwork::Fetched result, const QByteArray &body) {
		// On failure the notes fetched earlier stay, and so does pendingWhatsNew_, so a later
		// successful fetch can still announce the news.
		if (result != UpdateNetwork::Fetched::Ok) {
			setNotesError(result == UpdateNetwork::Fetched::TooLarge
					      ? QStringLiteral("notes_invalid")
					      : QStringLiteral("notes_unreachable"));
			return;
		}
		notes_ = release::parseNotes(body);
		emit notesChanged();
		// Taken and cleared in one step, so later fetches don't announce it again. After an update
		// from 10203 to 10205, since is 10203 and the notes of 10204 and 10205 count.
		const int since = std::exchange(pendingWhatsNew_, 0);
		if (since != 0 && !notesBetween(since, config_.currentCode).isEmpty())
			emit whatsNew(since);
	});
}

void Updater::showWhatsNew()
{
	const int seen = settings_.value(QStringLiteral("update/notes_seen"), 0).toInt();
	// Recorded even while updates are off, so turning them on later doesn't bring up old news. A
	// first run has seen 0 and announces nothing.
	settings_.setValue(QStringLiteral("update/notes_seen"), config_.currentCode);
	/* The news of an update is the updater's: none while it is off. */
	if (config_.enabled && 0 < seen && seen < config_.currentCode) {
		pendingWhatsNew_ = seen;
		loadNotes();
	}
}
