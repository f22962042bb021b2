/*
 * Follows the user's account session and, on top of it, the steps of a softphone sign-in. Account
 * news reaches take() both from the "iam.state" event and from the reply to refresh(), so the two
 * set the same fields. start() needs a signed-in account: without one it waits in "login" while
 * login() has the address opened, and take() calls it again once the account is signed in. The
 * softphone list and the refusals are handed in from outside through takeSoftphones() and
 * failed().
 */
#include "signin.h"

#include <QJsonArray>
#include <QSaveFile>

namespace {

const QString sessionEndedKey = QStringLiteral("account/session_ended");

} // namespace

SignIn::SignIn(CoreLink &link, LinkOpener &opener)
	: link_(link), opener_(opener), sessionEnded_(link.pref(sessionEndedKey, false).toBool())
{
	// Just the address last opened here counts, and a failure reported after the account signed in
	// no longer matters.
	connect(&opener_, &LinkOpener::failed, this, [this](const QString &url) {
		if (url == address_ && !iamSignedIn_)
			setUnopened(url);
	});
	static const EventRow<SignIn> events[] = {
		{"iam.state", [](SignIn &s, const QJsonObject &ev) { s.take(ev); }},
		{"iam.failed", [](SignIn &s, const QJsonObject &ev) { s.onFailed(ev); }},
	};
	routeEvents(link_, *this, events);
}

void SignIn::onFailed(const QJsonObject &ev)
{
	// Code "refresh" means the session could not be renewed; other codes leave the kept mark
	// alone.
	const bool refused = ev.value("code").toString() == QLatin1String("refresh");
	link_.notice(refused ? tr("Your Sulvan account session expired: sign in again.")
			     : tr("The Sulvan account sign-in did not finish."));
	if (refused)
		setSessionEnded(true);
}

void SignIn::setSessionEnded(bool ended)
{
	if (ended == sessionEnded_)
		return;
	sessionEnded_ = ended;
	// False is kept as a missing key, which the constructor reads as false by its default.
	if (ended)
		link_.setPref(sessionEndedKey, true);
	else
		link_.removePref(sessionEndedKey);
	emit iamChanged();
}

void SignIn::refresh()
{
	link_.send("iam.state", {}, [this](const QJsonObject &r) {
		take(r.value("data").toObject());
	});
}

void SignIn::take(const QJsonObject &state)
{
	iamKnown_ = true;
	iamSignedIn_ = state.value("signed_in").toBool();
	iamPending_ = state.value("pending").toBool();
	iamEmail_ = state.value("email").toString();
	if (iamSignedIn_)
		setUnopened({});
	emit iamChanged();
	// A state without a sign-in leaves the mark as it is; logout() clears it too.
	if (iamSignedIn_)
		setSessionEnded(false);
	if (state_ == QLatin1String("login") && iamSignedIn_)
		start();
}

void SignIn::login()
{
	setUnopened({});
	link_.send("iam.login", {}, [this](const QJsonObject &r) {
		const QString url = r.value("data").toObject().value("url").toString();
		if (r.value("ok").toBool() && !url.isEmpty())
			openAddress(url);
		else
			link_.notice(tr("The Sulvan account sign-in could not start."));
	});
}

void SignIn::openAddress(const QString &url)
{
	const QString path = qEnvironmentVariable("SVILO_OPEN_URL_FILE");
	if (path.isEmpty()) {
		// Set before open(), as the failure handler compares against it and could run during the
		// call.
		address_ = url;
		opener_.open(url);
		return;
	}
	QSaveFile file(path);
	if (!file.open(QIODevice::WriteOnly))
		return;
	file.write(url.toUtf8());
	file.commit();
}

void SignIn::setUnopened(const QString &url)
{
	if (unopened_ == url)
		return;
	unopened_ = url;
	emit changed();
	emit iamChanged();
}

void SignIn::logout()
{
	setSessionEnded(false);
	link_.send("iam.logout");
}

void SignIn::set(const QString &state, const QString &error)
{
	state_ = state;
	error_ = error;
	emit changed();
}

void SignIn::start()
{
	if (iamSignedIn_) {
		set(QStringLiteral("loading"));
		link_.send("prov.signin.list");
	} else {
		set(QStringLiteral("login"));
		login();
	}
}

void SignIn::enroll(const QString &endpointId)
{
	set(QStringLiteral("enrolling"));
	link_.send("prov.signin.enroll", {{"endpoint_id", endpointId}});
}

void SignIn::cancel()
{
	softphones_.clear();
	unopened_.clear();
	set(QString());
}

void SignIn::takeSoftphones(const QJsonObject &ev)
{
	/* A list asked for before the person left the sign-in. */
	if (state_.isEmpty())
		return;
	softphones_ = ev.value("softphones").toArray().toVariantList();
	set(QStringLiteral("list"));
}

void SignIn::failed(const QJsonObject &ev)
{
	const qint64 status = ev.value("status").toInteger();
	QString text;
	// The code "signed_out" gives the first text even with status 0, while 0 or 500 without it
	// gives the last.
	if (status == 401 || ev.value("code").toString() == QLatin1String("signed_out"))
		text = tr("Your Sulvan account session ended. Sign in again.");
	else if (status == 403)
		text = tr("This softphone isn't given to you. Ask your administrator.");
	else if (status == 404)
		text = tr("Signing in isn't available yet. Use the activation code.");
	else
		text = tr("Sulvan couldn't be reached. Try again in a moment.");
	set(QStringLiteral("error"), text);
}
