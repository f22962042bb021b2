// One row of the contacts list: a contact of one of the user's books or an
// entry of the company directory, as the list, the names of numbers and
// the search read it. A year holds thousands of rows at once, so a row is
// plain texts, not a JSON object (which weighs several times as much): the
// record of a book's contact is kept in its CBOR form (quick to write for a
// whole list, and compact), parsed where it is read (recordObject).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

struct ContactRow {
	enum class Source : quint8 { Local, Shared, Directory };

	/* The row of a book's contact record, books naming the shared books
	 * by id. */
	static ContactRow ofRecord(const QJsonObject &record, const QHash<QString, QString> &books);
	/* The row of a directory entry ({"name", "number", "extension"}). */
	static ContactRow ofEntry(const QJsonObject &entry);
	/* The row that toJson wrote (as the screens hand a row back). */
	static ContactRow ofJson(const QJsonObject &row);
	/* The record in the form a row keeps it: its members and values in
	 * one pass, names in their order. */
	static QByteArray recordBytes(const QJsonObject &record);

	/* "local", "shared" or "directory". */
	QString sourceName() const;
	/* The record; empty for a directory row. */
	QJsonObject recordObject() const;
	/* Every number the row is found by: numbers when it has any, else
	 * number when not empty. */
	QStringList allNumbers() const;
	/* The row as the screens and callers see it: its members, and its
	 * record parsed as "contact". A directory row has no "company",
	 * "favorite", "bookName" nor "contact". */
	QJsonObject toJson() const;

	bool operator==(const ContactRow &) const = default;

	QString id;
	QString name;
	/* The primary number. */
	QString number;
	QString company;
	QString bookName;
	/* All the row's numbers, when they are other than number alone. */
	QStringList numbers;
	/* The record as recordBytes writes it; empty for a directory row. */
	QByteArray record;
	Source source = Source::Local;
	bool favorite = false;
};
