// The people list: the user's contacts (as the core's contacts client
// reports them) and the company directory merged into one model, favourites
// first, with the index from numbers to names that every screen reads, its
// search, and the contact editor's actions. Interface thread only.
#pragma once

#include "corelink.h"
#include "contactrows.h"
#include "contactstamps.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>

class Contacts : public QObject
{
	Q_OBJECT

public:
	/* dataDir: where an earlier version kept its contacts.json. */
	Contacts(CoreLink &link, const QString &dataDir);

	ContactRows *model() { return &model_; }
	const ContactRows &model() const { return model_; }
	QString directoryName() const { return directoryName_; }
	/* Why the contacts are out of step with the service, in words for
	 * the user; empty while they are in step. */
	QString fault() const { return fault_; }

	/* Asks the core for the contacts; moves first an earlier version's
	 * file into the core's contacts. */
	void refresh();

	/* The name of a contact or directory entry with the number, compared
	 * by key; empty when none. */
	QString lookupName(const QString &number) const;
	bool hasContact(const QString &number) const { return !lookupName(number).isEmpty(); }
	/* The text that stands for a caller: a contact's name with letters,
	 * else the network's name with letters, else the number. */
	QString displayFor(const QString &peer, const QString &peerName) const;
	/* The rows matching the query (at most max when max > 0), each with
	 * the number that matched as "number". */
	QVariantList search(const QString &query, int max) const;
	bool matches(const QVariantMap &row, const QString &query) const;

	/* Switches the busy lamp of the contact, or of one of its phones;
	 * a refusal is told to the user. */
	void watch(const QString &contactId, const QString &phoneId, bool watch);
	/* Creates (no "id") or updates the record; answered by saved. */
	void save(const QVariantMap &contact);
	void remove(const QString &id);
	/* Sends the record of the contact row with the mark flipped; the
	 * list follows when the core reports the change. Directory rows have
	 * no record and send nothing. */
	void setFavorite(const QString &id, bool favorite);

	/* The first row in list order that holds the number (by key); null
	 * when none does. One look-up; valid until the next rebuild. */
	const ContactRow *ownerOf(const QString &number) const;
	/* The record of a new contact with the number as its work phone and
	 * the caller name split into first and last name when it gives one. */
	QVariantMap newContact(const QString &number, const QString &name) const;
	/* The record of the first row holding the number; empty when none, or
	 * when that row is a directory entry. */
	QVariantMap contactFor(const QString &number) const;

signals:
	/* The list and the names of numbers were rebuilt. */
	void changed();
	/* The names of these number keys changed (a number that gained,
	 * lost or changed its name), before changed. */
	void namesChanged(const QSet<QString> &keys);
	void directoryChanged();
	/* The answer to save: the core's "ok" and its error word. */
	void saved(bool ok, const QString &code);
	void faultChanged();

private:
	/* The list made of these rows of the books and of the directory,
	 * each taken anew. */
	void rebuild(QList<ContactRow> rows);
	/* The list as it is but for the rows of the gone ids on one side
	 * (the directory's, or the books' for any other source), with the
	 * made rows in their places. */
	void splice(ContactRow::Source side, const QSet<QString> &gone, QList<ContactRow> made);
	/* Makes the rows in order, with the number keys of each, the list:
	 * the names of the numbers (only those of the touched keys can
	 * change, all when null) and the model follow. */
	void list(QList<ContactRow> rows, QList<QStringList> keys, const QSet<QString> *touched);
	/* The rows of the list from the books (directory false) or from the
	 * directory. */
	QList<ContactRow> rowsFrom(bool directory) const;
	void take(const QJsonObject &snapshot);
	void takeDirectory(const QJsonObject &ev);
	/* A directory the core refused ("prov.error" of op "directory"). */
	void takeDirectoryFault(const QJsonObject &ev);
	/* The core's sync failure ({"op", "code", "status"}; empty: none). */
	void takeFault(const QJsonObject &fault);
	void migrateLocal();

	CoreLink &link_;
	const QString dataDir_;
	ContactRows model_;
	/* The rows in list order, as the model holds them once a rebuild
	 * is over. */
	QList<ContactRow> listed_;
	/* The number keys of each row of listed_, in step with it. */
	QList<QStringList> keys_;
	/* By number key, the place in listed_ of the first row that holds
	 * it (whose name names the number). */
	QHash<QString, qsizetype> owners_;
	/* The books' names by id, as the last list gave them. */
	QHash<QString, QString> books_;
	ContactStamps stamps_;
	QString directoryName_;
	QString fault_;
};
