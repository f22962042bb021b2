// The rows of the service's call log as the history page shows them: each
// entry of the core's copy of the log with its outcome in words, the
// labels of clips kept on other devices and the line it belongs to, and
// under them the calls of this computer older than the log's oldest entry.
// Pure functions over the entries; texts in the context CallLogRows.
#pragma once

#include "jsonlistmodel.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QList>
#include <functional>

class CallLogRows
{
	Q_DECLARE_TR_FUNCTIONS(CallLogRows)

public:
	/* lookupName: the contact name of a number, empty when none;
	 * accounts: the lines' model, for entries that name their line only
	 * by the service's address. */
	CallLogRows(std::function<QString(const QString &)> lookupName,
		    std::function<QString(const QString &, const QString &)> displayFor,
		    const JsonListModel *accounts)
		: lookupName_(std::move(lookupName)), displayFor_(std::move(displayFor)),
		  accounts_(accounts)
	{
	}

	/* The rows of the log's data ("device", "entries"); when older is
	 * false, followed by the local rows started more than 5 s before the
	 * oldest entry (all of them when the log is empty). */
	QList<QJsonObject> build(const QJsonObject &data, bool older,
				 const QList<QJsonObject> &local) const;

	/* How an entry ended, in words; empty when no wording applies. */
	QString outcome(const QJsonObject &entry, const QString &myDevice) const;
	/* "Clip on %1" for a clip kept on another device. */
	static QString clipLabel(const QJsonObject &clip);

private:
	QJsonObject row(const QJsonObject &entry, const QString &myDevice) const;
	QString accountOf(const QJsonObject &entry) const;

	std::function<QString(const QString &)> lookupName_;
	std::function<QString(const QString &, const QString &)> displayFor_;
	const JsonListModel *accounts_;
};
