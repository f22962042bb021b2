/*
 * Keeps one sorted list of rows from two sides, the books' contacts and the directory, and answers
 * names, searches and caller texts from it. Events and the reply to refresh come in through take
 * and takeDirectory, which work out what differs and call splice for those rows alone, or rebuild
 * when the rows can't be compared one by one. Both end in list, the one place where listed_,
 * keys_, owners_ and the model change, so that the places in owners_ stay true to listed_. Edits
 * only send a request to the core: the rows change when a new list comes in.
 */
#include "contacts.h"

#include "contactsearch.h"
#include "names.h"
#include "numberforms.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

/* Favourites first, then by name; rows of the same name by id, so that
 * a list sorts the same whatever order it came in, and a row the core
 * added moves no other. */
bool contactLess(const ContactRow &a, const ContactRow &b)
{
	if (a.favorite != b.favorite)
		return a.favorite;
	if (const int byName = QString::localeAwareCompare(a.name, b.name))
		return byName < 0;
	return a.id < b.id;
}

/* The keys of the row's numbers, as the names of numbers are found by. */
QStringList keysOf(const ContactRow &row)
{
	QStringList keys;
	const QStringList numbers = row.allNumbers();
	// A number that gives no key is left out, so a row may have fewer keys than numbers, or none.
	for (const QString &number : numbers)
		if (QString key = numberforms::numberKey(number); !key.isEmpty())
			keys.append(std::move(key));
	return keys;
}

/* The first place in [from, end) whose row sorts after row, the rows there
 * in order: looked for by steps that double from from, so that a row that
 * stands near the one placed before costs a few comparisons, and a list
 * whose every row changed, a few a row. */
QList<ContactRow>::const_iterator placeAfter(QList<ContactRow>::const_iterator from,
					     QList<ContactRow>::const_iterator end,
					     const ContactRow &row)
{
	// For a row that belongs at place 5 of 10, the probes fall on places 0, 2 and 6; the row at 6
	// sorts after it, so only places 3 to 5 are left to search. When no probe sorts after the row,
	// the search runs over what remains up to end.
	qsizetype step = 1;
	while (step <= end - from) {
		const auto probe = from + (step - 1);
		if (contactLess(row, *probe))
			return std::upper_bound(from, probe, row, contactLess);
		from = probe + 1;
		step *= 2;
	}
	return std::upper_bound(from, end, row, contactLess);
}

} // namespace

Contacts::Contacts(CoreLink &link, const QString &dataDir)
	: link_(link), dataDir_(dataDir)
{
	// The handlers capture nothing and get their object as c, so that one static table serves
	// every Contacts.
	static const EventRow<Contacts> events[] = {
		{"contacts.changed", [](Contacts &c, const QJsonObject &ev) { c.take(ev); }},
		{"directory.changed",
		 [](Contacts &c, const QJsonObject &ev) { c.takeDirectory(ev); }},
		{"contacts.rejected",
		 [](Contacts &c, const QJsonObject &) {
			 c.link_.notice(tr("A contact change was refused by the server."));
		 }},
		{"contacts.error", [](Contacts &c, const QJsonObject &ev) { c.takeFault(ev); }},
		{"prov.error", [](Contacts &c, const QJsonObject &ev) { c.takeDirectoryFault(ev); }},
	};
	routeEvents(link_, *this, events);
}

void Contacts::refresh()
{
	// The import goes out before the list is asked for, so that the reply can already hold the
	// moved contacts.
	migrateLocal();
	link_.send("contacts.list", {}, [this](const QJsonObject &r) {
		take(r.value("data").toObject());
	});
}

QList<ContactRow> Contacts::rowsFrom(bool directory) const
{
	QList<ContactRow> rows;
	// Every source other than Directory counts as the books' side, here as in splice.
	for (const ContactRow &row : listed_)
		if ((row.source == ContactRow::Source::Directory) == directory)
			rows.append(row);
	return rows;
}

void Contacts::rebuild(QList<ContactRow> rows)
{
	// Sorted before the keys are made: keys must have the same places as the rows, and list
	// doesn't sort.
	std::sort(rows.begin(), rows.end(), contactLess);
	QList<QStringList> keys;
	keys.reserve(rows.size());
	for (const ContactRow &row : std::as_const(rows))
		keys.append(keysOf(row));
	list(std::move(rows), std::move(keys), nullptr);
}

void Contacts::splice(ContactRow::Source side, const QSet<QString> &gone, QList<ContactRow> made)
{
	std::sort(made.begin(), made.end(), contactLess);
	/* Where each made row stands among the rows listed (which are in
	 * order, those that go among them). */
	QList<qsizetype> places;
	places.reserve(made.size());
	auto from = listed_.cbegin();
	for (const ContactRow &row : std::as_const(made)) {
		// The made rows are in order too, so each search can start where the last one ended, and
		// places never goes down. The walk below needs that to take them with a single index.
		from = placeAfter(from, listed_.cend(), row);
		places.append(from - listed_.cbegin());
	}
	QList<ContactRow> rows;
	QList<QStringList> keys;
	rows.reserve(listed_.size() + made.size());
	keys.reserve(listed_.size() + made.size());
	QSet<QString> touched;
	qsizetype next = 0;
	// Runs one step past the last listed row, for made rows that belong at the end. With A, B, C
	// listed, B gone and its new row Bz made, the place of Bz is 2: A is kept, B is skipped, and
	// Bz goes in just before C.
	for (qsizetype i = 0; i <= listed_.size(); ++i) {
		for (; next < made.size() && places.at(next) == i; ++next) {
			// The keys are read before the row is moved from.
			keys.append(keysOf(made.at(next)));
			for (const QString &key : std::as_const(keys.last()))
				touched.insert(key);
			rows.append(std::move(made[next]));
		}
		if (i == listed_.size())
			break;
		const ContactRow &row = listed_.at(i);
		const bool directory = row.source == ContactRow::Source::Directory;
		// Ids are compared within one side only: a directory row stays when a contact with the
		// same id goes.
		if (directory == (side == ContactRow::Source::Directory) && gone.contains(row.id)) {
			// The numbers of a row that goes may lose their name or pass to the next row that
			// holds them. Rows that stay keep their order among themselves, so no key outside
			// touched can change its first holder.
			for (const QString &key : keys_.at(i))
				touched.insert(key);
			continue;
		}
		rows.append(row);
		keys.append(keys_.at(i));
	}
	list(std::move(rows), std::move(keys), &touched);
}

void Contacts::list(QList<ContactRow> rows, QList<QStringList> keys, const QSet<QString> *touched)
{
	QHash<QString, qsizetype> owners;
	owners.reserve(rows.size());
	// The rows are walked in list order and a key already there is kept, so the first holder names
	// the number; this also takes care of a row that has the same key twice.
	for (qsizetype i = 0; i < keys.size(); ++i)
		for (const QString &key : keys.at(i))
			if (!owners.contains(key))
				owners.insert(key, i);
	/* The name a key had, and has. */
	const auto renamed = [&](const QString &key) {
		// Each map is read with its own list, owners_ with listed_ and owners with rows, so this
		// must run before the new ones are moved in.
		const auto was = owners_.constFind(key);
		const auto is = owners.constFind(key);
		if ((was == owners_.constEnd()) != (is == owners.constEnd()))
			return true;
		// Names are compared, not rows: a number that passes from one Anna to another Anna is not
		// renamed, nor is a key found in neither map.
		return was != owners_.constEnd() && listed_.at(*was).name != rows.at(*is).name;
	};
	QSet<QString> names;
	if (touched) {
		for (const QString &key : *touched)
			if (renamed(key))
				names.insert(key);
	} else {
		// The new map shows the keys that gained or changed a name; those that lost theirs are
		// only in the old one, hence the second loop.
		for (auto it = owners.constBegin(); it != owners.constEnd(); ++it)
			if (renamed(it.key()))
				names.insert(it.key());
		for (auto it = owners_.constBegin(); it != owners_.constEnd(); ++it)
			if (!owners.contains(it.key()))
				names.insert(it.key());
	}
	/* In place before the rows change: what follows the rows reads the
	 * names and owners of the new list. */
	owners_ = std::move(owners);
	listed_ = std::move(rows);
	keys_ = std::move(keys);
	model_.merge(listed_);
	// Sent only when a name differs, while changed follows every new list.
	if (!names.isEmpty())
		emit namesChanged(names);
	emit changed();
}

void Contacts::take(const QJsonObject &snapshot)
{
	QHash<QString, QString> books;
	const QJsonArray bookList = snapshot.value("books").toArray();
	for (const QJsonValue &b : bookList)
		books.insert(b.toObject().value("id").toString(),
			     b.toObject().value("name").toString());
	/* The books name the rows: other names make every row anew. */
	if (books != books_)
		stamps_.clear();
	books_ = books;

	const QJsonArray records = snapshot.value("contacts").toArray();
	// Only the books' records have stamps; the directory's rows are compared in takeDirectory.
	const ContactStamps::Difference diff =
		stamps_.take(records, snapshot.value(ContactStamps::stampsKey).toArray());
	// The directory's rows are carried over as they are, since rebuild replaces the whole list.
	if (diff.whole) {
		QList<ContactRow> rows = rowsFrom(true);
		rows.reserve(rows.size() + records.size());
		for (const QJsonValue &r : records)
			rows.append(ContactRow::ofRecord(r.toObject(), books));
		rebuild(std::move(rows));
	} else if (!diff.none()) {
		// The places in diff.made are those in records. A changed contact is in both made and
		// gone, so its old row goes out as the new one comes in. When nothing differs the list is
		// left alone and no signal of the list is sent.
		QList<ContactRow> made;
		made.reserve(diff.made.size());
		for (const qsizetype i : diff.made)
			made.append(ContactRow::ofRecord(records.at(i).toObject(), books));
		splice(ContactRow::Source::Local, diff.gone, std::move(made));
	}
	// Each snapshot settles the fault as well: one without an error clears it.
	takeFault(snapshot.value("error").toObject());
}

void Contacts::takeFault(const QJsonObject &fault)
{
	const QString op = fault.value("op").toString();
	const int status = fault.value("status").toInt();
	const QString code = fault.value("code").toString();
	// The status is shown when there is one, else the code: status 503 gives "503", status 0 with
	// code "timeout" gives "timeout".
	const QString why = status ? QString::number(status) : code;
	/* Refused for its size: asking again would bring the same. */
	const bool tooLarge = code == QLatin1String("too_large");
	const QString text =
		op.isEmpty() ? QString()
		: tooLarge && op == QLatin1String("upload")
			? tr("Your contacts are more than the server's contact list can take "
			     "from this computer: they are kept here, but not sent.")
		: tooLarge
			? tr("The server's contact list is larger than this computer can keep: "
			     "the contacts you have are kept, but not brought up to date.")
		: op == QLatin1String("upload")
			? tr("Your contact changes are kept on this computer but couldn't be "
			     "sent to the server (%1). They will be sent again.")
				  .arg(why)
			: tr("Your contacts couldn't be brought up to date from the server (%1). "
			     "It will be tried again.")
				  .arg(why);
	// Past this point the text is new. An empty one can then only follow a fault, so the notice
	// below is never blank.
	if (text == fault_)
		return;
	/* Told once when the contacts fall out of step, then shown on the
	 * contacts page until they are back in step. */
	if (fault_.isEmpty())
		link_.notice(text);
	fault_ = text;
	emit faultChanged();
}

// Both the op and the code must match; any other provisioning error is passed over here.
void Contacts::takeDirectoryFault(const QJsonObject &ev)
{
	/* The core says it once per directory revision. */
	if (ev.value("op").toString() == QLatin1String("directory") &&
	    ev.value("code").toString() == QLatin1String("too_large"))
		link_.notice(tr("The company directory is larger than this computer can keep: "
				"the directory you had is kept."));
}

void Contacts::takeDirectory(const QJsonObject &ev)
{
	directoryName_ = ev.value("name").toString();
	const QJsonArray entries = ev.value("entries").toArray();
	/* The directory's rows as listed, left with those that went. */
	QHash<QString, const ContactRow *> held;
	// The pointers lead into listed_, so held may be read only until splice or rebuild puts
	// another list in its place.
	for (const ContactRow &row : std::as_const(listed_))
		if (row.source == ContactRow::Source::Directory)
			held.insert(row.id, &row);
	QSet<QString> listed;
	QSet<QString> gone;
	QList<ContactRow> made;
	for (const QJsonValue &e : entries) {
		ContactRow row = ContactRow::ofEntry(e.toObject());
		listed.insert(row.id);
		const auto was = held.constFind(row.id);
		if (was != held.constEnd()) {
			// Compared before the erase, which makes the iterator invalid. An equal row is left
			// where it is; a changed one goes by its id and comes in again through made.
			const bool same = **was == row;
			held.erase(was);
			if (same)
				continue;
			gone.insert(row.id);
		}
		made.append(std::move(row));
	}
	// Three entries of which two share an id leave two ids in the set. The entries are then read
	// again, because made lacks the rows that stayed.
	if (listed.size() != entries.size()) {
		/* A number twice: its rows are taken as they come. */
		QList<ContactRow> rows = rowsFrom(false);
		for (const QJsonValue &e : entries)
			rows.append(ContactRow::ofEntry(e.toObject()));
		rebuild(std::move(rows));
	} else if (!made.isEmpty() || !held.isEmpty()) {
		// What is left in held was not in the new entries, so those rows go.
		for (auto it = held.constBegin(); it != held.constEnd(); ++it)
			gone.insert(it.key());
		splice(ContactRow::Source::Directory, gone, std::move(made));
	}
	// Sent even when no row changed, as the directory's name may have.
	emit directoryChanged();
}

void Contacts::migrateLocal()
{
	const QString path = dataDir_ + QStringLiteral("/contacts.json");
	QFile file(path);
	if (!file.exists())
		return;
	QJsonArray list;
	if (file.open(QIODevice::ReadOnly)) {
		const QJsonArray old = QJsonDocument::fromJson(file.readAll()).array();
		for (const QJsonValue &v : old) {
			const QJsonObject c = v.toObject();
			// An entry without a number is not carried over.
			if (!c.value("number").toString().isEmpty())
				list.append(QJsonObject{{"name", c.value("name")},
							{"number", c.value("number")}});
		}
	}
	link_.send("contacts.import", {{"contacts", list}},
	     [this, path](const QJsonObject &r) {
		     // The file stays in place until the core has accepted the import, so that the next
		     // refresh tries again.
		     if (!r.value("ok").toBool())
			     return;
		     const QString done =
			     dataDir_ + QStringLiteral("/contacts.imported.json");
		     // QFile::rename doesn't overwrite, so a file left from an earlier import has to go
		     // first.
		     QFile::remove(done);
		     QFile::rename(path, done);
	     });
}

QString Contacts::lookupName(const QString &number) const
{
	const ContactRow *owner = ownerOf(number);
	return owner ? owner->name : QString();
}

QString Contacts::displayFor(const QString &peer, const QString &peerName) const
{
	const QString number = numberforms::numberOf(peer);
	const QString name = lookupName(number);
	/* A contact's name with letters wins over what the network says;
	 * a caller name with letters over a contact named by digits. */
	if (!numberforms::isNumberText(name))
		return name;
	if (!numberforms::isNumberText(peerName))
		return peerName;
	// With no letters on either side, a contact's name in digits comes before the number, and
	// peerName is not used.
	return name.isEmpty() ? number : name;
}

QVariantList Contacts::search(const QString &query, int max) const
{
	const contactsearch::Query match(query);
	QVariantList found;
	for (const ContactRow &row : model_.rows()) {
		// A max of zero or less sets no limit.
		if (max > 0 && found.size() >= max)
			break;
		// A row without a number gives an empty match even for an empty query, and so is never a
		// hit.
		const QString number = match.match(row);
		if (number.isEmpty())
			continue;
		// The number that matched replaces the row's own, so that a contact found by its second
		// number carries that one.
		QVariantMap hit = row.toJson().toVariantMap();
		hit.insert(QStringLiteral("number"), number);
		found.append(hit);
	}
	return found;
}

bool Contacts::matches(const QVariantMap &row, const QString &query) const
{
	// Makes the query and folds the row anew on each call, unlike the contacts page's filter,
	// which keeps both.
	return contactsearch::contactShown(ContactRow::ofJson(QJsonObject::fromVariantMap(row)), query);
}

void Contacts::watch(const QString &contactId, const QString &phoneId, bool watch)
{
	QJsonObject args{{"contact_id", contactId}, {"watch", watch}};
	// Without a phone_id the request is for the contact as a whole.
	if (!phoneId.isEmpty())
		args.insert("phone_id", phoneId);
	link_.send("contacts.watch", args, [this](const QJsonObject &r) {
		if (!r.value("ok").toBool())
			link_.notice(tr("The busy lamp couldn't be changed (%1).")
					     .arg(r.value("error").toString()));
	});
}

void Contacts::save(const QVariantMap &contact)
{
	link_.send("contacts.save", {{"contact", QJsonObject::fromVariantMap(contact)}},
		   [this](const QJsonObject &r) {
			   emit saved(changeHolds(r), r.value("error").toString());
		   });
}

void Contacts::remove(const QString &id)
{
	link_.send("contacts.delete", {{"contact_id", id}});
}

void Contacts::setFavorite(const QString &id, bool favorite)
{
	const int row = model_.indexOf(id);
	if (row < 0)
		return;
	QJsonObject record = model_.rows().at(row).recordObject();
	if (record.isEmpty())
		return;
	record.remove("name");
	// The mark is set to the value given, not turned over, so a repeated call asks for the same
	// state.
	record.insert("favorite", favorite);
	link_.send("contacts.save", {{"contact", record}});
}

const ContactRow *Contacts::ownerOf(const QString &number) const
{
	const QString key = numberforms::numberKey(number);
	// A text that gives no key has no owner, and keysOf puts no empty key in the index.
	if (key.isEmpty())
		return nullptr;
	const auto owner = owners_.constFind(key);
	return owner == owners_.constEnd() ? nullptr : &listed_.at(*owner);
}

QVariantMap Contacts::newContact(const QString &number, const QString &name) const
{
	QVariantMap contact{
		{"phones", QVariantList{QVariantMap{{"type", "work"}, {"number", number}}}}};
	// A last name is set only along with a first name; when the split gives no first name the
	// record holds the phone alone.
	const auto [first, last] = names::split(name);
	if (!first.isEmpty()) {
		contact.insert("first_name", first);
		contact.insert("last_name", last);
	}
	return contact;
}

QVariantMap Contacts::contactFor(const QString &number) const
{
	const ContactRow *row = ownerOf(number);
	return row ? row->recordObject().toVariantMap() : QVariantMap();
}
