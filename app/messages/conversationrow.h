// One row of the conversations list, a chat or a text conversation, as the
// screens read it: its texts as texts and its numbers as numbers. The lists
// that hold a row (the texts, the rows shown, the list model) share it:
// copying a row copies a pointer, and a row is never changed in place.
//
// A year holds tens of thousands of rows: the texts each row has of its
// own (its id, peer, name and last message) are kept one after the other
// in one string and read as views of it; what the rows of one box share
// (their kind and the box they are written as) is one place they point to.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <memory>

/* Where a row is: its kind ("direct", "group", … for a chat; "sms" for a
 * text conversation), and the own address or box it is written as, and
 * that as shown. */
struct ConversationPlace {
	QString kind;
	QString as;
	QString asExt;

	bool operator==(const ConversationPlace &) const = default;
};

using ConversationPlaceRef = std::shared_ptr<const ConversationPlace>;

/* The last message of a conversation as its row keeps it: its text, or
 * the name of its first file when it has no text, and what that is; the
 * row words it in the language in force when it is shown
 * (chatrows::lastWords). */
struct LastMessage {
	enum class Shows : quint8 { Nothing, Body, File, Deleted };
	QString text;
	Shows shows = Shows::Nothing;
	/* It carries files: a text message with files is a picture message. */
	bool files = false;
};

class ConversationFields
{
public:
	ConversationFields();
	ConversationFields(const QString &id, const QString &peer, const QString &name,
			   const LastMessage &last, ConversationPlaceRef place, double at,
			   int unreadCount, bool mine, bool pending);

	QStringView id() const { return part(0, idEnd_); }
	QStringView peer() const { return part(idEnd_, peerEnd_); }
	QStringView name() const { return part(peerEnd_, nameEnd_); }
	/* The last message's text, or its first file's name (lastShows). */
	QStringView lastBody() const { return part(nameEnd_, texts_.size()); }
	LastMessage::Shows lastShows() const { return lastShows_; }
	/* The same row with another name. */
	void setName(const QString &name);

	const QString &kind() const { return place_->kind; }
	const QString &as() const { return place_->as; }
	const QString &asExt() const { return place_->asExt; }

	/* Seconds since the epoch. */
	double lastAt = 0;
	int unread = 0;
	bool lastMine = false;
	bool lastPending = false;
	bool lastFiles = false;

	/* The same texts, place and numbers (the place compared by what it
	 * says). */
	bool operator==(const ConversationFields &other) const;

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

	ConversationPlaceRef place_;
	LastMessage::Shows lastShows_ = LastMessage::Shows::Nothing;
	/* id, peer, name and last body, one after the other. */
	QString texts_;
	qint32 idEnd_ = 0;
	qint32 peerEnd_ = 0;
	qint32 nameEnd_ = 0;
};

using ConversationRow = std::shared_ptr<const ConversationFields>;

/* The row with another name; the same row when the name is that already. */
ConversationRow renamedRow(const ConversationRow &row, const QString &name);
