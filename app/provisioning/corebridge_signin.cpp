// The user's sign-in to the service account, and the softphone sign-in
// of the activation screen that rests on it.
#include "corebridge.h"

#include <QDesktopServices>
#include <QSaveFile>
#include <QUrl>

// Takes the account's state whole, so a missing key reads as false or empty. The fields are set
// before the test at the end, because signinStart branches on iamSignedIn_.
void CoreBridge::onIamState(const QJsonObject &state)
{
	iamKnown_ = true;
	iamSignedIn_ = state.value("signed_in").toBool();
	iamPending_ = state.value("pending").toBool();
	iamEmail_ = state.value("email").toString();
	emit iamChanged();
	// A softphone sign-in that waited for the account goes on by itself: signinStart now asks for
	// the list.
	if (signinState_ == QLatin1String("login") && iamSignedIn_)
		signinStart();
}

// The reply brings just the address to open; that the user signed in is learned later through
// onIamState.
void CoreBridge::iamLogin()
{
	send("iam.login", {}, [this](const QJsonObject &r) {
		const QString url =
			r.value("data").toObject().value("url").toString();
		if (r.value("ok").toBool() && !url.isEmpty())
			openSigninAddress(url);
		else
			showNotice(tr("The Sulvan account sign-in could not start."));
	});
}

/* With SVILO_OPEN_URL_FILE set, the address goes to that file for another
 * program to follow, and no browser opens. */
void CoreBridge::openSigninAddress(const QString &url)
{
	const QString path = qEnvironmentVariable("SVILO_OPEN_URL_FILE");
	if (path.isEmpty()) {
		QDesktopServices::openUrl(QUrl(url));
		return;
	}
	// QSaveFile puts the file in place at commit, so a program waiting for it never reads half an
	// address.
	QSaveFile file(path);
	if (!file.open(QIODevice::WriteOnly))
		return;
	file.write(url.toUtf8());
	file.commit();
}

void CoreBridge::iamLogout()
{
	send("iam.logout");
}

void CoreBridge::setSignin(const QString &state, const QString &error)
{
	signinState_ = state;
	signinError_ = error;
	emit signinChanged();
}

void CoreBridge::signinStart()
{
	if (iamSignedIn_) {
		setSignin(QStringLiteral("loading"));
		send("prov.signin.list");
	} else {
		setSignin(QStringLiteral("login"));
		iamLogin();
	}
}

void CoreBridge::signinEnroll(const QString &endpointId)
{
	setSignin(QStringLiteral("enrolling"));
	send("prov.signin.enroll", {{"endpoint_id", endpointId}});
}

// The empty state stands for no sign-in; onProv tests for it before it passes an error on.
void CoreBridge::signinCancel()
{
	signinSoftphones_.clear();
	setSignin(QString());
}

void CoreBridge::onSigninError(const QJsonObject &ev)
{
	const qint64 status = ev.value("status").toInteger();
	QString text;
	// The code "signed_out" counts as a 401 whatever the status. A status not listed, 0 or 500 for
	// example, ends in the last text.
	if (status == 401 || ev.value("code").toString() == QLatin1String("signed_out"))
		text = tr("Your Sulvan account session ended. Sign in again.");
	else if (status == 403)
		text = tr("This softphone isn't given to you. Ask your administrator.");
	else if (status == 404)
		text = tr("Signing in isn't available yet. Use the activation code.");
	else
		text = tr("Sulvan couldn't be reached. Try again in a moment.");
	setSignin(QStringLiteral("error"), text);
}
