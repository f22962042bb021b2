// The open conversation: opening one (also before it exists), its messages,
// the message sought by the search, and the other party's details.
#include "conversations.h"

#include "chatrows.h"
#include "contacts.h"
#include "history.h"
#include "numberforms.h"
#include "textmessages.h"

#include <algorithm>

namespace {

/* A search hit's conversation is asked for older texts this often at most. */
constexpr int maxSeekAttempts = 40;
/* Only the newest chat messages are shown. */
constexpr int chatWindow = 200;
/* The calls listed beside a conversation. */
constexpr int peerCalls = 10;

} // namespace

QString Conversations::openAs() const
{
	return chatrows::afterLastSlash(openAsAddress_);
}

// An "sms:" id holds its own box; a pending text conversation uses the chosen box, else
// texts_.firstSender().
QString Conversations::openFrom() const
{
	if (open_.startsWith(QLatin1String("sms:")))
		return chatrows::boxOf(open_);
	if (open_.startsWith(QLatin1String("smsnew:")))
		return smsNewFrom_.isEmpty() ? texts_.firstSender() : smsNewFrom_;
	return {};
}

void Conversations::setOpen(const QString &conversation, const QString &peer,
			    const QString &asAddress, const QString &name)
{
	open_ = conversation;
	openPeer_ = peer;
	openAsAddress_ = asAddress;
	openName_ = name;
	openMembers_ = {};
	openOlder_ = false;
	openNewer_ = false;
	// No row count equals -1, so the first request in either direction passes the check in
	// threadAt.
	olderAskedAt_ = -1;
	newerAskedAt_ = -1;
	emit openChanged();
	messages_.reset({});
}

// Looks first among the listed rows, then among the texts and chats kept, because the filter or
// the search may hide the row. An id found nowhere still opens, with an empty name and peer.
void Conversations::openChat(const QString &conversation)
{
	const int listed = list_.indexOf(conversation);
	ConversationRow row = listed >= 0 ? list_.rows().at(listed) : nullptr;
	const QList<const QList<ConversationRow> *> kept{&texts_.rows(), &chatRows_};
	for (const QList<ConversationRow> *rows : kept)
		for (const ConversationRow &r : *rows)
			if (!row && r->id() == conversation)
				row = r;
	// Drops a search still running for the conversation being left; a caller that wants a message
	// sought must call seek after openChat.
	sought_.clear();
	const ConversationFields fields = row ? *row : ConversationFields();
	setOpen(conversation, fields.peer().toString(), fields.as().isEmpty() ? me_ : fields.as(),
		fields.name().toString());
	/* a text conversation opens on its newest messages, also when its
	 * window was left further back */
	if (openSms())
		link_.send("sms.more", {{"conversation", conversation}, {"newer", true}});
	refreshChat();
}

// Opens the listed direct chat between the two addresses, else a pending one under an id made
// here. With me_ "ext:co/201" and filter_ "ext:co/300", the address "ext:co/205" gives
// "new:ext:co/205|ext:co/300"; when written as me_, the id ends after the address.
void Conversations::openChatWithAddress(const QString &address)
{
	const QString as = filter_.isEmpty() ? me_ : filter_;
	for (const ConversationRow &row : list_.rows())
		if (row->kind() == QLatin1String("direct") && row->peer() == address && row->as() == as) {
			openChat(row->id().toString());
			return;
		}
	QString id = QStringLiteral("new:") + address;
	if (as != me_)
		id += QLatin1Char('|') + as;
	setOpen(id, address, as, chatName(address));
}

void Conversations::openChatWith(const QString &extension)
{
	openChatWithAddress(QStringLiteral("ext:") + chatrows::companyOf(me_) + QLatin1Char('/') +
			    extension);
}

void Conversations::openSmsWith(const QString &number, const QString &from)
{
	const QString n = numberforms::withCountryCode(chatrows::digitsOf(number));
	if (n.size() < 7)
		return;
	for (const ConversationRow &row : texts_.rows())
		if (row->peer() == n && (from.isEmpty() || row->as() == from)) {
			openChat(row->id().toString());
			return;
		}
	const QString shown = texts_.shown();
	smsNewFrom_ = from;
	// No box was asked for, so the one texts_ shows is taken, unless it is "chats". With neither,
	// smsNewFrom_ stays empty and openFrom falls back to the first sender.
	if (from.isEmpty() && !shown.isEmpty() && shown != QLatin1String("chats"))
		smsNewFrom_ = shown;
	const QString name = contacts_.lookupName(n.mid(1));
	setOpen(QStringLiteral("smsnew:") + n, n, QString(),
		name.isEmpty() ? numberforms::prettyNumber(n) : name);
}

// Changing the box goes back through openSmsWith, which opens the conversation that box already
// has with the number, else a pending one.
void Conversations::chooseFrom(const QString &did)
{
	if (!openSms() || openFrom() == did)
		return;
	const QString number = open_.startsWith(QLatin1String("smsnew:"))
				       ? open_.mid(7)
				       : chatrows::afterLastSlash(open_);
	openSmsWith(number, did);
}

void Conversations::close()
{
	open_.clear();
	openName_.clear();
	openPeer_.clear();
	openAsAddress_.clear();
	emit openChanged();
	messages_.reset({});
}

void Conversations::hideResent(const QString &message)
{
	if (message.isEmpty() || resent_.contains(message))
		return;
	resent_.append(message);
	while (resent_.size() > resentKept)
		resent_.removeFirst();
	link_.setPref(QLatin1String(resentKey), resent_);
	messages_.remove(message);
}

// Only the id changes, so the peer, the name and the messages shown stay; setOpen would empty the
// messages.
void Conversations::adopt(const QString &conversation)
{
	open_ = conversation;
	emit openChanged();
}

// The id is taken at the time of asking and travels with the reply, so onMessages can tell an
// answer for a conversation left since.
void Conversations::loadMessages()
{
	const QString id = open_;
	if (id.startsWith(QLatin1String("smsnew:")))
		return;
	const bool sms = id.startsWith(QLatin1String("sms:"));
	QJsonObject args{{"conversation", id}};
	if (!sms)
		args.insert("limit", chatWindow);
	link_.send(sms ? "sms.messages" : "chat.messages", args,
		   [this, id, sms](const QJsonObject &r) { onMessages(r, id, sms); });
}

void Conversations::onMessages(const QJsonObject &reply, const QString &asked, bool sms)
{
	if (asked != open_ || !reply.value("ok").toBool())
		return;
	const QJsonObject data = reply.value("data").toObject();
	const qint64 readUpTo = chatrows::peersRead(openMembers_, me_);
	QList<QJsonObject> rows;
	for (const QJsonValue &v : data.value("messages").toArray()) {
		const QJsonObject m = v.toObject();
		if (sms && resent_.contains(m.value("id").toString()))
			continue;
		rows.append(sms ? chatrows::smsMessage(m) : chatrows::chatMessage(m, readUpTo));
	}
	messages_.reset(rows);
	if (!sms)
		return;
	openOlder_ = data.value("more").toBool();
	openNewer_ = data.value("newer").toBool();
	// Must follow the reset, since the sought message is looked up among the new rows.
	seekTarget(openOlder_);
}

void Conversations::threadAt(bool atTop, bool atEnd, bool moved)
{
	// During a search seekTarget itself asks for older messages, so scrolling must not ask as
	// well.
	if (!open_.startsWith(QLatin1String("sms:")) || !sought_.isEmpty())
		return;
	/* rows that do not fill the view: as if the user went up */
	const bool fits = atTop && atEnd;
	const qsizetype rows = messages_.count();
	// askedAt names olderAskedAt_ or newerAskedAt_, not a local, so the reply can still write to
	// it. The row count marks the request: once asked with 50 rows, reaching the top again asks
	// nothing until the count differs from 50.
	const auto ask = [this, rows](qsizetype &askedAt, bool newer) {
		askedAt = rows;
		QJsonObject args{{"conversation", open_}};
		if (newer)
			args.insert("newer", true);
		/* not sent (the channel down): asked again at the next move */
		link_.send("sms.more", args, [this, &askedAt, asked = open_](const QJsonObject &r) {
			// A refusal permits another try at the same count, but only while the conversation
			// that asked is still open, so another one's mark stays.
			if (asked == open_ && !r.value("ok").toBool())
				askedAt = -1;
		});
	};
	if (atTop && openOlder_ && (moved || fits) && olderAskedAt_ != rows)
		ask(olderAskedAt_, false);
	else if (atEnd && openNewer_ && moved && newerAskedAt_ != rows)
		ask(newerAskedAt_, true);
}

void Conversations::seek(const QString &message)
{
	sought_ = message;
	seekAttempts_ = 0;
	loadMessages();
}

void Conversations::seekTarget(bool more)
{
	if (sought_.isEmpty())
		return;
	const int row = messages_.indexOf(sought_);
	if (row >= 0) {
		const QString id = sought_;
		sought_.clear();
		emit targetFound(row, id);
		return;
	}
	// Counts 0 to 39 pass, so at most 40 requests go out. The reply is not handled here: the next
	// look comes when onMessages runs again. After the last request, or with nothing older, the
	// search ends without a signal.
	if (more && seekAttempts_++ < maxSeekAttempts) {
		link_.send("sms.more", {{"conversation", open_}});
		return;
	}
	sought_.clear();
}

QVariantMap Conversations::peerDetails() const
{
	if (open_.isEmpty())
		return {};
	QString number;
	if (openPeer_.startsWith(QLatin1String("ext:")))
		number = chatrows::afterLastSlash(openPeer_);
	else if (openSms())
		number = chatrows::peerDigits(openPeer_);
	else
		return {};
	const QString key = chatrows::peerDigits(number);
	QVariantMap details{{"number", number},
			    {"pretty", openSms() ? numberforms::prettyNumber(openPeer_) : number},
			    {"name", openName_}};
	for (const ContactRow &row : contacts_.model().rows()) {
		const QStringList numbers = row.allNumbers();
		if (std::any_of(numbers.begin(), numbers.end(), [&key](const QString &n) {
			    return chatrows::peerDigits(n) == key;
		    })) {
			details.insert("contact", row.toJson().value("contact").toVariant());
			details.insert("name", row.name);
			break;
		}
	}
	QVariantList calls;
	// Takes the first 10 matches in the order of history_.shown(), so calls outside that model do
	// not appear.
	for (const QJsonObject &row : history_.shown().rows()) {
		if (calls.size() >= peerCalls)
			break;
		if (chatrows::peerDigits(row.value("number").toString()) == key)
			calls.append(row.toVariantMap());
	}
	details.insert("calls", calls);
	return details;
}
