#include "conversations.h"

#include "contacts.h"
#include "notbuilt.h"

Conversations::Conversations(CoreLink &link, const Contacts &contacts)
	: link_(link), contacts_(contacts),
	  list_("id", {"id", "kind", "peer", "name", "last_body", "last_at",
		       "last_mine", "last_pending", "unread", "as", "as_ext"}),
	  messages_("id", {"id", "seq", "from", "body", "mine", "pending",
			   "deleted", "edited", "created_at", "seen",
			   "attachments", "failed"})
{
	static const EventRow<Conversations> events[] = {
		{"chat.changed", [](Conversations &c, const QJsonObject &) { c.refreshChat(); }},
		{"sms.state", [](Conversations &c, const QJsonObject &) { c.refreshSms(); }},
		{"sms.changed", [](Conversations &c, const QJsonObject &) { c.refreshSms(); }},
		{"sms.failed", [](Conversations &c, const QJsonObject &) { c.refreshSms(); }},
		{"sms.message",
		 [](Conversations &c, const QJsonObject &ev) { c.onMessage(ev, false); }},
		{"chat.message",
		 [](Conversations &c, const QJsonObject &ev) { c.onMessage(ev, true); }},
	};
	routeEvents(link_, *this, events);
}

void Conversations::setFilter(const QString &filter)
{
	if (filter == filter_)
		return;
	filter_ = filter;
	emit changed();
}

QString Conversations::openAs() const
{
	return openFromAddress_.mid(openFromAddress_.lastIndexOf(QLatin1Char('/')) + 1);
}

void Conversations::rebuild()
{
	list_.reset(chatRows_ + smsRows_);
	emit changed();
}

void Conversations::refreshChat()
{
	link_.send("chat.list", {}, [this](const QJsonObject &r) {
		chatRows_ = JsonListModel::rowsOf(r.value("data").toObject().value("conversations"));
		rebuild();
	});
}

void Conversations::refreshSms()
{
	link_.send("sms.list", {}, [this](const QJsonObject &r) {
		smsRows_ = JsonListModel::rowsOf(r.value("data").toObject().value("conversations"));
		rebuild();
	});
}

QString Conversations::chatName(const QString &address) const
{
	const QString name = contacts_.lookupName(address);
	return name.isEmpty() ? address : name;
}

void Conversations::onMessage(const QJsonObject &ev, bool chat)
{
	const QString conversation = ev.value("conversation").toString();
	if (visible_ && conversation == open_)
		return;
	const QJsonObject message = ev.value("message").toObject();
	const QString body = message.value("body").toString();
	if (chat) {
		emit arrived(chatName(message.value("from").toString()), body);
		return;
	}
	const QString peer = conversation.mid(conversation.lastIndexOf('/') + 1);
	emit arrived(contacts_.displayFor(peer, QString()), body);
}

void Conversations::openChat(const QString &)
{
	NotBuilt::answer(link_, "openChat");
}

void Conversations::openChatWith(const QString &)
{
	NotBuilt::answer(link_, "openChatWith");
}

void Conversations::openChatWithAddress(const QString &)
{
	NotBuilt::answer(link_, "openChatWithAddress");
}

void Conversations::close()
{
	NotBuilt::answer(link_, "closeChat");
}

QVariantMap Conversations::peerDetails() const
{
	return {};
}
