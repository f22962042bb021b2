#include "conversationrow.h"

const QList<QString> &ConversationFields::memberNames()
{
	static const QList<QString> names{"id",        "kind",      "peer",         "name",
					  "last_body", "last_at",   "last_mine",    "last_pending",
					  "unread",    "as",        "as_ext"};
	return names;
}

QVariant ConversationFields::member(int place) const
{
	switch (place) {
	case 0: return id;
	case 1: return kind;
	case 2: return peer;
	case 3: return name;
	case 4: return lastBody;
	case 5: return lastAt;
	case 6: return lastMine;
	case 7: return lastPending;
	case 8: return unread;
	case 9: return as;
	case 10: return asExt;
	default: return {};
	}
}

QJsonObject ConversationFields::toJson() const
{
	QJsonObject o;
	const QList<QString> &names = memberNames();
	for (int i = 0; i < names.size(); ++i)
		o.insert(names.at(i), QJsonValue::fromVariant(member(i)));
	return o;
}

ConversationRow renamedRow(const ConversationRow &row, const QString &name)
{
	if (row->name == name)
		return row;
	auto renamed = std::make_shared<ConversationFields>(*row);
	renamed->name = name;
	return renamed;
}
