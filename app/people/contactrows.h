// The rows of the contacts list (the user's contacts, shared books' and the
// directory's, merged by Contacts) with what the contacts page shows of
// each beside its members: the avatar's letter and the line under the name
// (the number and the kind of contact). Interface thread only.
//
// A row of a book's contact keeps its record as compact JSON text (member
// "record"), not as parsed objects: thousands of parsed records weigh
// several times their text. The record is parsed where it is read: the
// "contact" role, item, get, and recordOf.
#pragma once

#include "rowmodel.h"

class ContactRows : public RowModel
{
	Q_OBJECT

public:
	ContactRows();

	/* The row's member that holds its record, as recordText wrote it. */
	static QString recordText(const QJsonObject &record);
	/* The record of the row; empty for a directory row. */
	static QJsonObject recordOf(const QJsonObject &row);
	/* The row as the screens and callers see it: its record parsed, as
	 * "contact", in place of its text. */
	static QJsonObject withRecord(const QJsonObject &row);

	QJsonObject get(const QString &key) const override;
	QVariantMap item(int row) const override;

protected:
	QVariant compute(const QJsonObject &row, int role) const override;
	QString numberKeyOf(const QJsonObject &row) const override;
};
