/*
 * Builds one row of the list, keeps its four texts in a single string and hands its members out by
 * name or by place. The constructor and setName both go through setTexts, which writes the string
 * together with the three offsets that the views id(), peer(), name() and lastBody() are cut by. A
 * row already shared is const, so renamedRow works on a copy.
 */
#include "conversationrow.h"

#include "chatrows.h"

ConversationFields::ConversationFields()
{
	// kind(), as() and asExt() follow place_ unchecked, so even a default row needs a place to
	// point to; one empty place serves them all.
	static const ConversationPlaceRef nowhere = std::make_shared<const ConversationPlace>();
	place_ = nowhere;
}

ConversationFields::ConversationFields(const QString &id, const QString &peer,
				       const QString &name, const LastMessage &last,
				       ConversationPlaceRef place, double at, int unreadCount,
				       bool mine, bool pending)
	: lastAt(at), unread(unreadCount), lastMine(mine), lastPending(pending),
	  lastFiles(last.files), place_(std::move(place)), lastShows_(last.shows)
{
	setTexts(id, peer, name, last.text);
}

bool ConversationFields::operator==(const ConversationFields &other) const
{
	// Equal joined texts are not enough: "ab" and "c" join to the same string as "a" and "bc", and
	// only the ends tell them apart. The places are compared by content, as equal rows may point
	// to different place objects.
	return texts_ == other.texts_ && idEnd_ == other.idEnd_ && peerEnd_ == other.peerEnd_ &&
	       nameEnd_ == other.nameEnd_ && *place_ == *other.place_ && lastAt == other.lastAt &&
	       unread == other.unread && lastMine == other.lastMine &&
	       lastPending == other.lastPending && lastFiles == other.lastFiles &&
	       lastShows_ == other.lastShows_;
}

void ConversationFields::setTexts(QStringView id, QStringView peer, QStringView name,
				  QStringView lastBody)
{
	// setName passes views into texts_ itself, so the new string is built apart and moved in last;
	// writing into texts_ directly would change the views while they are read. Id "c1", peer
	// "a/12", name "Ann" and last text "Hi" give "c1a/12AnnHi" with the ends 2, 6 and 9.
	QString texts;
	texts.reserve(id.size() + peer.size() + name.size() + lastBody.size());
	texts.append(id).append(peer).append(name).append(lastBody);
	idEnd_ = qint32(id.size());
	peerEnd_ = qint32(idEnd_ + peer.size());
	nameEnd_ = qint32(peerEnd_ + name.size());
	texts_ = std::move(texts);
}

void ConversationFields::setName(const QString &name)
{
	setTexts(id(), peer(), name, lastBody());
}

const QList<QString> &ConversationFields::memberNames()
{
	// The order is tied to the cases of member(): a name added or moved here needs the same change
	// there, or toJson and the model's roles pair names with the wrong values.
	static const QList<QString> names{"id",        "kind",      "peer",         "name",
					  "last_body", "last_at",   "last_mine",    "last_pending",
					  "unread",    "as",        "as_ext",       "last_files"};
	return names;
}

QVariant ConversationFields::member(int place) const
{
	switch (place) {
	case 0: return id().toString();
	case 1: return kind();
	case 2: return peer().toString();
	case 3: return name().toString();
	case 4: return chatrows::lastWords(*this);
	case 5: return lastAt;
	case 6: return lastMine;
	case 7: return lastPending;
	case 8: return unread;
	case 9: return as();
	case 10: return asExt();
	case 11: return lastFiles;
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
	if (row->name() == name)
		return row;
	auto renamed = std::make_shared<ConversationFields>(*row);
	renamed->setName(name);
	return renamed;
}
