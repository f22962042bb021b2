/*
 * Sends the core its provisioning commands and turns the "prov." events that come back into the
 * state, pairing code and problem that the screens read. Command replies matter only when they are
 * refusals; progress arrives through onEvent, which hands errors to onError and a new
 * configuration to onConfig. The sign-in, the lines and the call log are borrowed by reference and
 * told of what concerns them. The chosen mode lives both in mode_ and in the preferences, so the
 * two have to change together.
 */
#include "activation.h"

#include "history.h"
#include "lines.h"
#include "monoclock.h"
#include "signin.h"
#include "wallclock.h"

#include <QDateTime>
#include <QHostInfo>
#include <QSysInfo>

namespace {

const QString managed = QStringLiteral("managed");
const QString codeTilesKey = QStringLiteral("ui/code_tiles");

QJsonObject deviceDescription()
{
	// USERNAME is the fallback for systems that don't set USER, such as Windows. A USER that is
	// set but empty is kept as it is.
	const QString user = qEnvironmentVariableIsSet("USER")
				     ? qEnvironmentVariable("USER")
				     : qEnvironmentVariable("USERNAME");
	return {{"hostname", QHostInfo::localHostName()},
		{"os", QSysInfo::productType() + QLatin1Char('/') +
			       QSysInfo::productVersion()},
		{"os_user", user},
		{"app_version", QStringLiteral(SVILO_APP_VERSION)},
		{"platform", QSysInfo::kernelType()}};
}

/* Why the service let this computer go, by the word it gave: replaced by
 * another computer, credentials it no longer knows (the computer was
 * deleted, or the service lost its record), else deactivated. */
QString revocationProblem(const QString &reason)
{
	if (reason == QLatin1String("device_replaced"))
		return QStringLiteral("replaced");
	if (reason == QLatin1String("invalid_credentials"))
		return QStringLiteral("unknown");
	return QStringLiteral("revoked");
}

} // namespace

// The service's address is taken from SV_PROV_URL, else from the "prov/url" preference, else from
// the built-in value. It is read once, here, so a later change of either doesn't reach start().
// The constructor sends nothing to the core; it only restores the mode and routes the events.
Activation::Activation(CoreLink &link, SignIn &signIn, Lines &lines, History &history)
	: link_(link), signIn_(signIn), lines_(lines), history_(history),
	  mode_(link.pref(QStringLiteral("mode")).toString()),
	  url_(qEnvironmentVariableIsSet("SV_PROV_URL")
		       ? qEnvironmentVariable("SV_PROV_URL")
		       : link.pref(QStringLiteral("prov/url"), QStringLiteral(SVILO_PROV_URL))
				 .toString())
{
	static const EventRow<Activation> events[] = {
		{"prov.check_sync",
		 [](Activation &a, const QJsonObject &) {
			 emit a.updateCheckRequested(QStringLiteral("check_sync"));
		 }},
		/* Named as well as in the family: the contacts area takes the
		 * directory's errors by this name, which hides the family row. */
		{"prov.error", [](Activation &a, const QJsonObject &ev) { a.onEvent(ev); }},
		{"prov.", [](Activation &a, const QJsonObject &ev) { a.onEvent(ev); }},
	};
	routeEvents(link_, *this, events);
}

void Activation::setMode(const QString &mode)
{
	mode_ = mode;
	link_.setPref(QStringLiteral("mode"), mode_);
	emit modeChanged();
}

// The mode is tested as well as the state, because leave() clears mode_ but doesn't touch state_.
bool Activation::canReportAudio() const
{
	return mode_ == managed && state_ == QLatin1String("active");
}

// A missing or unknown stored value reads as "letters"; only "images" selects pictures.
QString Activation::codeTilesMode() const
{
	return link_.pref(codeTilesKey).toString() == QLatin1String("images")
		       ? QStringLiteral("images")
		       : QStringLiteral("letters");
}

void Activation::setCodeTilesMode(const QString &mode)
{
	if (mode == codeTilesMode())
		return;
	link_.setPref(codeTilesKey, mode == QLatin1String("images") ? QStringLiteral("images")
								     : QStringLiteral("letters"));
	emit codeTilesModeChanged();
}

void Activation::chooseManaged()
{
	setMode(managed);
	start();
}

// Any refusal of the command is shown as a bad address, whatever error the reply carries. An
// accepted start changes nothing here: the state follows by "prov.state" events.
void Activation::start()
{
	link_.send("prov.start", {{"url", url_}, {"device", deviceDescription()}},
		   [this](const QJsonObject &r) {
			   if (r.value("ok").toBool())
				   return;
			   problem_ = QStringLiteral("bad_url");
			   emit changed();
		   });
}

void Activation::enroll(const QString &token)
{
	link_.send("prov.enroll", {{"token", token.trimmed()}});
}

void Activation::reset()
{
	link_.send("prov.reset");
}

// An accepted command leaves "syncing" true, as the sync ends later, in onConfig() or onError(). A
// refused one has no such event to wait for here, so the reply ends it.
void Activation::sync()
{
	syncState_.insert("syncing", true);
	syncState_.insert("error", QString());
	emit syncStateChanged();
	link_.send("prov.sync", {}, [this](const QJsonObject &r) {
		if (!r.value("ok").toBool())
			endSync(r.value("error").toString());
	});
}

// "last" is left alone, so the time of the last good sync survives a failure.
void Activation::endSync(const QString &error)
{
	syncState_.insert("syncing", false);
	syncState_.insert("error", error);
	emit syncStateChanged();
}

QString Activation::notice() const
{
	if (problem_ == QLatin1String("replaced"))
		return tr("This phone was replaced by another computer. Activate it again to use it here.");
	if (problem_ == QLatin1String("revoked"))
		return tr("This phone was deactivated by the administrator.");
	if (problem_ == QLatin1String("unknown"))
		return tr("Sulvan no longer knows this phone. Activate it again to use it here.");
	if (problem_ == QLatin1String("bad_token"))
		return tr("This activation key is invalid, expired or already used.");
	if (problem_ == QLatin1String("unreachable"))
		return tr("Activation server unreachable, retrying shortly.");
	if (problem_ == QLatin1String("bad_url"))
		return tr("Invalid activation server address.");
	return {};
}

// Each event ends in changed(), even one that no branch knows, so a branch needs no signal of its
// own for the fields it sets.
void Activation::onEvent(const QJsonObject &ev)
{
	const QString name = ev.value("ev").toString();
	if (name == QLatin1String("prov.state")) {
		state_ = ev.value("state").toString();
		// An event without an id keeps the one already known; only a revocation clears it.
		if (ev.contains("device_id"))
			deviceId_ = ev.value("device_id").toString();
		// Being active settles whatever came before: a sign-in still open is cancelled, and the
		// pairing code and the problem text go. Other states leave them, so a problem stays on
		// show while activation is tried again.
		if (state_ == QLatin1String("active")) {
			if (!signIn_.state().isEmpty())
				signIn_.cancel();
			pairingCode_.clear();
			problem_.clear();
		}
	} else if (name == QLatin1String("prov.signin.softphones")) {
		signIn_.takeSoftphones(ev);
	} else if (name == QLatin1String("prov.pairing")) {
		pairingCode_ = ev.value("code").toString();
		pairingSignin_ = ev.value("signin").toBool();
		// Seconds to milliseconds, added to both clocks: 600 gives an end 600000 ms ahead on each.
		// The monotonic end isn't moved when the computer's clock is set.
		const qint64 validMs = ev.value("expires_in").toInteger() * 1000;
		pairingExpiresAt_ = QDateTime::currentMSecsSinceEpoch() + validMs;
		pairingExpiresMono_ = monotonicMs() + validMs;
	} else if (name == QLatin1String("prov.revoked")) {
		problem_ = revocationProblem(ev.value("reason").toString());
		deviceId_.clear();
		lines_.dropManaged(false);
		lines_.updateRegistration();
	} else if (name == QLatin1String("prov.error")) {
		onError(ev);
	} else if (name == QLatin1String("prov.config")) {
		onConfig();
	}
	emit changed();
}

void Activation::onError(const QJsonObject &ev)
{
	const QString op = ev.value("op").toString();
	const QString code = ev.value("code").toString();
	const qint64 status = ev.value("status").toInteger();
	// Only a sync that the user is waiting for is ended; a configuration error at another time
	// leaves syncState_ as it is. The error is the first of code, status and "network" that says
	// something: no code and status 503 give "503", no code and status 0 give "network".
	if (op == QLatin1String("config") && syncState_.value("syncing").toBool())
		endSync(!code.isEmpty() ? code
			: status != 0	? QString::number(status)
					: QStringLiteral("network"));
	if (op == QLatin1String("signin") && !signIn_.state().isEmpty())
		signIn_.failed(ev);
	// A failed enrolment or pairing replaces the lasting problem text. A line that couldn't be
	// added is a passing notice and leaves problem_ alone. Other operations reach the log only.
	if (op == QLatin1String("enroll"))
		problem_ = QStringLiteral("bad_token");
	else if (op == QLatin1String("pairing"))
		problem_ = QStringLiteral("unreachable");
	else if (op == QLatin1String("account"))
		link_.notice(tr("A line of your Sulvan configuration couldn't be added (%1).")
				     .arg(code.isEmpty() ? QStringLiteral("failed") : code));
	link_.log(QStringLiteral("warn"), QStringLiteral("provisioning %1 failed: %2 %3")
						  .arg(op, code, QString::number(status)));
}

void Activation::onConfig()
{
	/* Shown against the screens' clock ("Last sync: 3 min ago"). */
	syncState_.insert("last", wallclock::now().toMSecsSinceEpoch() / 1000.0);
	// Has to come before the flag is cleared below: the notice is for a sync that was asked for,
	// while a configuration that arrives by itself only moves the "last" time.
	if (syncState_.value("syncing").toBool())
		link_.notice(tr("Synced with Sulvan."));
	syncState_.insert("syncing", false);
	syncState_.insert("error", QString());
	emit syncStateChanged();
	history_.refreshCallLog();
	lines_.reload();
}

// The service's part goes only if its mode was chosen, so mode_ must be tested before it is
// cleared. The manual line is dropped either way. Removing the preference makes the next start
// find no way chosen.
void Activation::leave()
{
	if (mode_ == managed) {
		link_.send("prov.stop");
		lines_.dropManaged(true);
	}
	lines_.drop(QStringLiteral("manual"), true);
	mode_.clear();
	link_.removePref(QStringLiteral("mode"));
	emit modeChanged();
}
