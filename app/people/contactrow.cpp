/*
 * Makes contact rows from three JSON shapes and writes them back out. ofRecord and ofEntry build
 * rows from a book's record and a directory entry, while toJson and ofJson hand a row out and take
 * it back. ofRecord and ofEntry leave numbers empty when the row's own number is its only one, and
 * allNumbers puts that number back. recordBytes writes the record as CBOR, which recordObject
 * parses at each call.
 */
#include "contactrow.h"

#include <QCborMap>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QJsonArray>

namespace {

const QString directoryName = QStringLiteral("directory");

QJsonArray textArray(const QStringList &texts)
{
	QJsonArray out;
	for (const QString &t : texts)
		out.append(t);
	return out;
}

QStringList textsOf(const QJsonValue &array)
{
	QStringList out;
	const QJsonArray a = array.toArray();
	for (const QJsonValue &v : a)
		out.append(v.toString());
	return out;
}

} // namespace

ContactRow ContactRow::ofRecord(const QJsonObject &record, const QHash<QString, QString> &books)
{
	const QJsonArray phones = record.value(QLatin1String("phones")).toArray();
	const QString primaryId = record.value(QLatin1String("primary_phone")).toString();
	ContactRow row;
	/* The phone named primary, else the first one. */
	if (!phones.isEmpty())
		row.number = phones.first().toObject().value(QLatin1String("number")).toString();
	bool primaryFound = false;
	QStringList numbers;
	for (const QJsonValue &p : phones) {
		const QJsonObject phone = p.toObject();
		const QString number = phone.value(QLatin1String("number")).toString();
		// The first phone with the primary id wins; if none has it, the first phone's number
		// stays. With phones a "100" and b "200" and the primary "b", number is "200" and numbers
		// keeps both in their order.
		if (!primaryFound && phone.value(QLatin1String("id")).toString() == primaryId) {
			row.number = number;
			primaryFound = true;
		}
		if (!number.isEmpty())
			numbers.append(number);
	}
	// A record whose "book" is missing or not a text counts as personal. Any other id makes the
	// row Shared, with an empty bookName when books does not know the id.
	const QJsonValue book = record.value(QLatin1String("book"));
	const QString bookId = book.isString() ? book.toString() : QStringLiteral("personal");
	row.id = record.value(QLatin1String("id")).toString();
	row.name = record.value(QLatin1String("name")).toString();
	row.company = record.value(QLatin1String("company")).toString();
	row.favorite = record.value(QLatin1String("favorite")).toBool();
	row.source = bookId == QLatin1String("personal") ? Source::Local : Source::Shared;
	row.bookName = books.value(bookId);
	row.record = recordBytes(record);
	/* A row whose only number is its own stands for it alone. */
	if (numbers.size() != 1 || numbers.first() != row.number)
		row.numbers = numbers;
	return row;
}

ContactRow ContactRow::ofEntry(const QJsonObject &entry)
{
	ContactRow row;
	row.number = entry.value("number").toString();
	// The number serves as the id, "dir:204" for "204", so entries with the same number get the
	// same id.
	row.id = QStringLiteral("dir:") + row.number;
	row.name = entry.value("name").toString();
	row.source = Source::Directory;
	/* A colleague is also found by the extension (chat, calls). */
	const QString extension = entry.value("extension").toString();
	// number goes into the list as well, because allNumbers returns numbers alone once it holds
	// something.
	if (!extension.isEmpty() && extension != row.number)
		row.numbers = {row.number, extension};
	return row;
}

ContactRow ContactRow::ofJson(const QJsonObject &json)
{
	ContactRow row;
	row.id = json.value("id").toString();
	row.name = json.value("name").toString();
	row.number = json.value("number").toString();
	row.company = json.value("company").toString();
	row.bookName = json.value("bookName").toString();
	row.numbers = textsOf(json.value("numbers"));
	const QJsonObject record = json.value("contact").toObject();
	// An empty object would still be written as one byte of CBOR, an empty map, and a directory
	// row read back would no longer equal the one toJson wrote.
	if (!record.isEmpty())
		row.record = recordBytes(record);
	const QString source = json.value("source").toString();
	row.source = source == directoryName		   ? Source::Directory
		     : source == QLatin1String("shared") ? Source::Shared
							 : Source::Local;
	row.favorite = json.value("favorite").toBool();
	return row;
}

QByteArray ContactRow::recordBytes(const QJsonObject &record)
{
	/* Written where the room stays from one record to the next, then
	 * copied at its size: one allocation a record, not one for each time
	 * the text grows. */
	thread_local QByteArray room;
	room.resize(0);
	{
		QCborStreamWriter writer(&room);
		QCborValue(QCborMap::fromJsonObject(record)).toCbor(writer);
	}
	// The bytes are copied out because returning room itself would share its buffer, and the next
	// call's write would then have to detach from it.
	return QByteArray(room.constData(), room.size());
}

QString ContactRow::sourceName() const
{
	switch (source) {
	case Source::Local:
		return QStringLiteral("local");
	case Source::Shared:
		return QStringLiteral("shared");
	case Source::Directory:
		break;
	}
	return directoryName;
}

QJsonObject ContactRow::recordObject() const
{
	return record.isEmpty() ? QJsonObject() : QCborValue::fromCbor(record).toMap().toJsonObject();
}

QStringList ContactRow::allNumbers() const
{
	if (!numbers.isEmpty() || number.isEmpty())
		return numbers;
	return {number};
}

QJsonObject ContactRow::toJson() const
{
	QJsonObject out{{"id", id}, {"name", name}, {"number", number}, {"source", sourceName()}};
	if (source == Source::Directory) {
		// A missing "numbers" tells the reader that number stands alone; ofJson reads it as an
		// empty list, which is the same row again.
		if (!numbers.isEmpty())
			out.insert("numbers", textArray(numbers));
		return out;
	}
	/* A contact without a number has none listed, written as such. */
	if (!numbers.isEmpty() || number.isEmpty())
		out.insert("numbers", textArray(numbers));
	out.insert("company", company);
	out.insert("favorite", favorite);
	out.insert("bookName", bookName);
	out.insert("contact", recordObject());
	return out;
}
