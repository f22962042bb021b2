// One row of the conversations list, a chat or a text conversation, as the
// screens read it: its texts as texts and its numbers as numbers. The lists
// that hold a row (the texts, the rows shown, the list model) share it:
// copying a row copies a pointer, and a row is never changed in place.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

struct ConversationFields {
	QString id;
	/* "direct", "group", … for a chat; "sms" for a text conversation. */
	QString kind;
	QString peer;
	QString name;
	/* The last message on its second line (chatrows::lastBody). */
	QString lastBody;
	/* The own address or box it is written as, and that as shown. */
	QString as;
	QString asExt;
	/* Seconds since the epoch. */
	double lastAt = 0;
	int unread = 0;
	bool lastMine = false;
	bool lastPending = false;

	bool operator==(const ConversationFields &) const = default;

	/* The member names the screens read, in the order of member(). */
	static const QList<QString> &memberNames();
	/* The value of the member at that place of memberNames(). */
	QVariant member(int place) const;
	/* The row as the members' object ({"id": …, "last_at": …}). */
	QJsonObject toJson() const;
};

using ConversationRow = std::shared_ptr<const ConversationFields>;

/* The row with another name; the same row when the name is that already. */
ConversationRow renamedRow(const ConversationRow &row, const QString &name);
