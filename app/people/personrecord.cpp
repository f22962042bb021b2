/*
 * Builds a fresh map about one number on each call, out of the lines, the contacts, the shown
 * history and the text-message rows, and caches nothing. The number's key ties the last two
 * together: a row belongs when its own number reduces to the same key. A contact id is first
 * turned into its number and answered the same way, or gets a record of the same shape without
 * calls and texts.
 */
#include "personrecord.h"

#include "contacts.h"
#include "textmessages.h"
#include "history.h"
#include "lines.h"
#include "numberforms.h"
#include "ownlines.h"

#include <QJsonObject>
#include <QVariantList>

namespace {

/* The calls that a person record lists at most. */
constexpr qsizetype recentCalls = 30;

} // namespace

QVariantMap PersonRecords::person(const QString &number) const
{
	/* A line of this computer, by its address as well. */
	const QString line = ownlines::lineOf(lines_, contacts_, number);
	QString name = line.isEmpty() ? QString() : lines_.name(line);
	QVariantMap record{{"number", number}, {"name", name}, {"source", QString()}};
	const QString key = numberforms::numberKey(number);
	// Without a key nothing could be compared, so the record ends here, with a line's name if
	// there is one but no "calls" or "texts".
	if (key.isEmpty())
		return record;

	if (const ContactRow *owner = contacts_.ownerOf(number)) {
		// The name is settled by rank: the line's, the owner's, then that of the first matching
		// call that has one. An empty name or one like "555-0100" counts as number text and leaves
		// the place to the next.
		if (name.isEmpty() && !numberforms::isNumberText(owner->name))
			name = owner->name;
		record.insert("source", owner->sourceName());
		if (owner->source == ContactRow::Source::Local)
			record.insert("contact", owner->recordObject().toVariantMap());
	}

	QVariantList calls;
	for (const QJsonObject &row : history_.shown().rows()) {
		if (numberforms::numberKey(row.value("number").toString()) != key)
			continue;
		const QString callName = row.value("name").toString();
		if (name.isEmpty() && !numberforms::isNumberText(callName))
			name = callName;
		calls.append(row.toVariantMap());
		if (calls.size() >= recentCalls)
			break;
	}

	/* The text-message conversations of every mailbox with the number. */
	QVariantList texts;
	for (const ConversationRow &row : texts_.rows())
		if (numberforms::numberKey(row->peer().toString()) == key)
			texts.append(row->toJson().toVariantMap());

	record.insert("name", name);
	record.insert("calls", calls);
	record.insert("texts", texts);
	return record;
}

QVariantMap PersonRecords::ofContact(const QString &contactId) const
{
	const QJsonObject row = contactId.isEmpty() ? QJsonObject() : contacts_.model().get(contactId);
	const QString number = row.value("number").toString();
	if (!number.isEmpty())
		return person(number);
	QVariantMap record{{"number", QString()},
			   {"name", row.value("name").toString()},
			   {"source", row.value("source").toString()},
			   {"calls", QVariantList()},
			   {"texts", QVariantList()}};
	/* As for a number: the record of a contact of the user's own book. */
	if (row.value("source").toString() == QLatin1String("local"))
		record.insert("contact", row.value("contact").toObject().toVariantMap());
	return record;
}
