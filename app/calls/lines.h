// The lines (the core's SIP accounts) as the screens list them: one row per
// account with its registration state and name, the summary of their
// registrations (main and backup server) and its status text, and the
// line a number is called back on. Interface thread only.
#pragma once

#include "corelink.h"
#include "jsonlistmodel.h"

#include <QObject>
#include <QVariantList>

class History;

class Lines : public QObject
{
	Q_OBJECT

public:
	/* history: the calls that a number came in on. */
	Lines(CoreLink &link, const History &history);

	JsonListModel *model() { return &accounts_; }
	const JsonListModel &model() const { return accounts_; }
	/* "registered", "registering", "failed" or "none" (no line). */
	QString registration() const { return registration_; }
	QString backupRegistration() const { return backupRegistration_; }
	bool ok() const;
	QString status() const;
	/* One entry per line: account, its line number, label, state, the
	 * transport its registration uses (empty while it has none) and
	 * caller IDs. */
	QVariantList list() const;
	/* "Name (label)" when the line has a display name of its own. */
	QString name(const QString &account) const;
	/* The account when a line with that id is known, else empty. */
	QString known(const QString &account) const;
	/* The line the newest incoming call from the number came in on. */
	QString forNumber(const QString &number) const;
	/* The line whose number (or address) that is: its address's user
	 * part, any case, or a number of the same key as that user part or
	 * one of its caller IDs; empty when none. */
	QString ownLine(const QString &number) const;
	/* Whether the number is one of this computer's own: a line's
	 * extension (its address's user part) or one of its caller IDs. */
	bool isOwn(const QString &number) const;

	QString defaultLine() const;
	void setDefaultLine(const QString &account);
	bool defaultLineLocked() const;

	/* Rows for every account of an "account.list" reply. */
	void rebuild(const QJsonObject &reply);
	/* Asks the core for its accounts and rebuilds the rows. */
	void reload();
	/* A row of this computer's own, added without the core's list; the
	 * list changed. */
	void put(const QJsonObject &row);
	/* Takes the row out (the list changed); with tellCore, the core
	 * removes the account. */
	void drop(const QString &account, bool tellCore);
	/* Takes out every line the service provisioned; the list changed. */
	void dropManaged(bool tellCore);
	void updateRegistration();

signals:
	/* Rows came or went, or their names or states changed. */
	void changed();
	void registrationChanged();
	/* The core reported a line's state ("account.state"). */
	void stateArrived();
	/* The default line's setting changed, or a change of it was refused. */
	void defaultLineChanged();

private:
	void onState(const QJsonObject &ev);
	/* drop without saying the list changed. */
	void dropRow(const QString &account, bool tellCore);

	CoreLink &link_;
	const History &history_;
	JsonListModel accounts_;
	QString registration_ = QStringLiteral("none");
	QString backupRegistration_ = QStringLiteral("none");
};
