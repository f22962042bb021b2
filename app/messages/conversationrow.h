// One row of the conversations list, a chat or a text conversation, as the
// screens read it: its texts as texts and its numbers as numbers. The lists
// that hold a row (the texts, the rows shown, the list model) share it:
// copying a row copies a pointer, and a row is never changed in place.
//
// A year holds tens of thousands of rows: the texts each row has of its
// own (its id, peer, name and last message) are kept one after the other
// in one string and read as views of it; those rows share (its kind and
// the box it is written as) are shared strings.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <memory>

class ConversationFields
{
public:
	ConversationFields() = default;
	ConversationFields(const QString &id, const QString &rowKind, const QString &peer,
			   const QString &name, const QString &lastBody, const QString &box,
			   const QString &boxShown, double at, int unreadCount, bool mine,
			   bool pending);

	QStringView id() const { return part(0, idEnd_); }
	QStringView peer() const { return part(idEnd_, peerEnd_); }
	QStringView name() const { return part(peerEnd_, nameEnd_); }
	/* The last message on its second line (chatrows::lastBody). */
	QStringView lastBody() const { return part(nameEnd_, texts_.size()); }
	/* The same row with another name. */
	void setName(const QString &name);

	/* "direct", "group", … for a chat; "sms" for a text conversation. */
	QString kind;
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

private:
	QStringView part(qsizetype from, qsizetype to) const
	{
		return QStringView(texts_).sliced(from, to - from);
	}
	void setTexts(QStringView id, QStringView peer, QStringView name, QStringView lastBody);

	/* id, peer, name and last body, one after the other. */
	QString texts_;
	qint32 idEnd_ = 0;
	qint32 peerEnd_ = 0;
	qint32 nameEnd_ = 0;
};

using ConversationRow = std::shared_ptr<const ConversationFields>;

/* The row with another name; the same row when the name is that already. */
ConversationRow renamedRow(const ConversationRow &row, const QString &name);
