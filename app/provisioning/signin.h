// The user's Sulvan account (signed in or not, with its e-mail address, and
// whether the service ended its session, until the user signs in again or
// says to stay out) and the softphone sign-in of the activation screen that
// rests on it: its
// state ("", "login", "loading", "list", "enrolling" or "error"), the
// softphones offered and the error text; and the account's sign-in
// address while no browser took it, for the person to open by hand.
// Interface thread only.
#pragma once

#include "corelink.h"
#include "linkopener.h"

#include <QObject>
#include <QVariantList>

class SignIn : public QObject
{
	Q_OBJECT

public:
	/* The browser opens the account's sign-in address through opener. */
	SignIn(CoreLink &link, LinkOpener &opener);

	bool iamKnown() const { return iamKnown_; }
	bool iamSignedIn() const { return iamSignedIn_; }
	bool iamPending() const { return iamPending_; }
	QString iamEmail() const { return iamEmail_; }
	/* The service refused to renew the session and signed the user out
	 * here; kept across restarts until the user signs in again or signs
	 * out. */
	bool sessionEnded() const { return sessionEnded_; }
	QString state() const { return state_; }
	QVariantList softphones() const { return softphones_; }
	QString error() const { return error_; }
	/* The sign-in address that no browser took, until the account is
	 * signed in or the sign-in starts again or is left; empty when the
	 * browser opened it. */
	QString unopenedAddress() const { return unopened_; }

	/* Asks the core for the account's state ("iam.state"). */
	void refresh();
	void login();
	void logout();
	void start();
	void enroll(const QString &endpointId);
	void cancel();
	/* The softphones the service offers ("prov.signin.softphones"). */
	void takeSoftphones(const QJsonObject &ev);
	/* The service refused the sign-in ("prov.error" of op "signin"). */
	void failed(const QJsonObject &ev);

signals:
	void iamChanged();
	void changed();

private:
	void take(const QJsonObject &state);
	/* "iam.failed": told, and a refused renewal kept. */
	void onFailed(const QJsonObject &ev);
	void setSessionEnded(bool ended);
	void set(const QString &state, const QString &error = {});
	/* With SVILO_OPEN_URL_FILE set, the address goes to that file for
	 * another program to follow, and no browser opens. */
	void openAddress(const QString &url);
	void setUnopened(const QString &url);

	CoreLink &link_;
	LinkOpener &opener_;
	/* The sign-in address last handed to the browser. */
	QString address_;
	QString unopened_;
	bool iamKnown_ = false;
	bool iamSignedIn_ = false;
	bool iamPending_ = false;
	QString iamEmail_;
	bool sessionEnded_ = false;
	QString state_;
	QVariantList softphones_;
	QString error_;
};
