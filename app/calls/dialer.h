// Placing a call: the line it goes out on, the caller ID the far end sees
// (asked of the core, and of the user when the line offers a choice), a
// number handed to the program from outside (dialled once a line is
// registered), the mailbox, feature codes, and calling back. Interface
// thread only.
#pragma once

#include "corelink.h"

#include <QHash>
#include <QObject>
#include <QVariantMap>

class Calls;
class Lines;

class Dialer : public QObject
{
	Q_OBJECT

public:
	Dialer(CoreLink &link, const Lines &lines, Calls &calls);

	/* The core is ready for calls (or has stopped). */
	void setReady(bool ready);
	/* Asks the core which caller ID to show, then calls; an empty target
	 * does nothing. */
	void dial(const QString &target, const QString &account, const QString &callerId);
	void dialWith(const QString &to, const QString &account, const QString &callerId);
	/* A number or tel:/callto:/sip: address given to the program: it
	 * goes out with no line and no caller ID chosen. */
	void handleUri(const QString &uri);
	void callVoicemail(const QString &account);
	/* Ends the call (one to the mailbox) and calls the number back on its
	 * line. */
	void callBackFrom(const QString &call, const QString &number);
	/* Moves the user's call from another device here. */
	void takeCallHere(const QString &account);
	void featureCode(const QString &code);

signals:
	/* The user chooses the caller ID: the core's choices, "to" and
	 * "account". */
	void callerIdAsk(const QVariantMap &ask);

private:
	void chooseCallerId(const QJsonObject &reply, const QString &to,
			    const QString &account, const QString &callerId);
	void dialPendingUri();

	CoreLink &link_;
	const Lines &lines_;
	Calls &calls_;
	bool ready_ = false;
	QString pendingUri_;
	/* The extension written after each number being dialled, until its
	 * call is placed. */
	QHash<QString, QString> extensions_;
};
