#include "personrecord.h"

#include "contacts.h"
#include "textmessages.h"
#include "history.h"
#include "numberforms.h"

#include <QVariantList>

namespace {

/* The calls that a person record lists at most. */
constexpr qsizetype recentCalls = 30;

} // namespace

QVariantMap PersonRecords::person(const QString &number) const
{
	QVariantMap record{{"number", number}, {"name", QString()}, {"source", QString()}};
	const QString key = numberforms::numberKey(number);
	if (key.isEmpty())
		return record;

	QString name;
	if (const ContactRow *owner = contacts_.ownerOf(number)) {
		if (!numberforms::isNumberText(owner->name))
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
