// The people list: the user's contacts and the company directory merged
// into one model, with the index from numbers to names, and its search.
#include "contactsearch.h"
#include "corebridge.h"
#include "numberforms.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// Flattens one contact record into the row form that the model, contactLess and the search share,
// keeping the whole record under "contact". With phones a and b and primary_phone b, "number" is
// b's number and "numbers" holds both in their order.
QJsonObject contactRow(const QJsonObject &record,
		       const QHash<QString, QString> &books)
{
	const QJsonArray phones = record.value("phones").toArray();
	const QString primaryId = record.value("primary_phone").toString();
	/* The phone named primary, else the first one. */
	QString primary = phones.isEmpty()
				  ? QString()
				  : phones.first().toObject().value("number").toString();
	bool primaryFound = false;
	QJsonArray numbers;
	for (const QJsonValue &p : phones) {
		const QJsonObject phone = p.toObject();
		const QString number = phone.value("number").toString();
		// The first phone with the primary id wins; later duplicates are passed over. With no
		// match, the first phone's number set above stays.
		if (!primaryFound && phone.value("id").toString() == primaryId) {
			primary = number;
			primaryFound = true;
		}
		if (!number.isEmpty())
			numbers.append(number);
	}
	// A record whose book is missing or no string counts as personal, and so as "local". A book id
	// that the snapshot doesn't list gives an empty bookName.
	const QJsonValue book = record.value("book");
	const QString bookId = book.isString() ? book.toString()
					       : QStringLiteral("personal");
	return {{"id", record.value("id").toString()},
		{"name", record.value("name").toString()},
		{"number", primary},
		{"numbers", numbers},
		{"company", record.value("company").toString()},
		{"favorite", record.value("favorite").toBool()},
		{"source", bookId == QLatin1String("personal") ? "local" : "shared"},
		{"bookName", books.value(bookId)},
		{"contact", record}};
}

// Favorites come before the rest, then names in the order of the user's locale. Directory rows
// carry no "favorite", which reads as false.
bool contactLess(const QJsonObject &a, const QJsonObject &b)
{
	const bool fa = a.value("favorite").toBool();
	const bool fb = b.value("favorite").toBool();
	if (fa != fb)
		return fa;
	return QString::localeAwareCompare(a.value("name").toString(),
					   b.value("name").toString()) < 0;
}

} // namespace

// Remakes the merged list and the name index from contactRows_ and directoryRows_, so whichever of
// the two changed, the other half stays in.
void CoreBridge::loadContacts()
{
	QList<QJsonObject> rows = contactRows_ + directoryRows_;
	std::sort(rows.begin(), rows.end(), contactLess);

	nameIndex_.clear();
	for (const QJsonObject &row : rows) {
		const QStringList numbers = contactsearch::rowNumbers(row);
		for (const QString &number : numbers) {
			const QString key = numberforms::numberKey(number);
			// The first row in sorted order names a number that several rows share, so a
			// favorite's name wins over another contact's. Numbers without a key are left out, as
			// lookupName never asks for an empty one.
			if (!key.isEmpty() && !nameIndex_.contains(key))
				nameIndex_.insert(key, row.value("name").toString());
		}
	}
	contacts_.reset(rows);
	emit memoChanged();
}

// The snapshot replaces the contacts whole. Book names are gathered first because contactRow looks
// them up for each record.
void CoreBridge::onContacts(const QJsonObject &snapshot)
{
	QHash<QString, QString> books;
	const QJsonArray bookList = snapshot.value("books").toArray();
	for (const QJsonValue &b : bookList)
		books.insert(b.toObject().value("id").toString(),
			     b.toObject().value("name").toString());

	contactRows_.clear();
	const QJsonArray records = snapshot.value("contacts").toArray();
	for (const QJsonValue &r : records)
		contactRows_.append(contactRow(r.toObject(), books));
	loadContacts();
}

// Directory entries have no id of their own here, so one is made from the number: 204 becomes
// "dir:204". The signal comes last, when the merged list already holds the new rows.
void CoreBridge::onDirectory(const QJsonObject &ev)
{
	directoryName_ = ev.value("name").toString();
	directoryRows_.clear();
	const QJsonArray entries = ev.value("entries").toArray();
	for (const QJsonValue &e : entries) {
		const QString number = e.toObject().value("number").toString();
		directoryRows_.append({{"id", QStringLiteral("dir:") + number},
				       {"name", e.toObject().value("name").toString()},
				       {"number", number},
				       {"source", "directory"}});
	}
	loadContacts();
	emit directoryChanged();
}

// Hands the contacts of the old contacts.json to the core, with their name and number alone;
// entries without a number are skipped. The file keeps its name until the core answers ok, so
// after a refusal a later call sends it again.
void CoreBridge::migrateLocalContacts()
{
	const QString path = dataDir() + QStringLiteral("/contacts.json");
	QFile file(path);
	if (!file.exists())
		return;
	QJsonArray list;
	if (file.open(QIODevice::ReadOnly)) {
		const QJsonArray old = QJsonDocument::fromJson(file.readAll()).array();
		for (const QJsonValue &v : old) {
			const QJsonObject c = v.toObject();
			if (!c.value("number").toString().isEmpty())
				list.append(QJsonObject{{"name", c.value("name")},
							{"number", c.value("number")}});
		}
	}
	send("contacts.import", {{"contacts", list}},
	     [this, path](const QJsonObject &r) {
		     if (!r.value("ok").toBool())
			     return;
		     const QString done =
			     dataDir() + QStringLiteral("/contacts.imported.json");
		     // QFile::rename doesn't replace an existing file, so an earlier imported copy has to
		     // go first.
		     QFile::remove(done);
		     QFile::rename(path, done);
	     });
}

// Hits come in the order of the model, so a limit keeps the favorites first; a max of 0 or less
// means no limit.
QVariantList CoreBridge::searchContacts(const QString &query, int max) const
{
	const contactsearch::Query match(query);
	QVariantList found;
	for (const QJsonObject &row : contacts_.rows()) {
		if (max > 0 && found.size() >= max)
			break;
		const QString number = match.match(row);
		if (number.isEmpty())
			continue;
		QVariantMap hit = row.toVariantMap();
		// The hit shows the number that the query matched, which may be another than the contact's
		// primary one.
		hit.insert(QStringLiteral("number"), number);
		found.append(hit);
	}
	return found;
}

// A blank query matches any row; otherwise a row matches when the search finds a number for it.
bool CoreBridge::contactMatches(const QVariantMap &row, const QString &query) const
{
	return query.trimmed().isEmpty() ||
	       !contactsearch::contactMatch(QJsonObject::fromVariantMap(row), query).isEmpty();
}
