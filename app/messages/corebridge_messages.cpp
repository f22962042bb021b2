// Chat and text-message conversations, and the message search.
#include "corebridge.h"

#include "areas.h"

#include <QJsonArray>

// Each half keeps its last answer, so a reply for the chats alone rebuilds the list with the texts
// known so far. Chats come first; nothing is sorted here.
void CoreBridge::rebuildConversations()
{
	conversations_.reset(chatRows_ + smsRows_);
	emit chatChanged();
}

void CoreBridge::refreshChat()
{
	send("chat.list", {}, [this](const QJsonObject &r) {
		chatRows_ = JsonListModel::rowsOf(r.value("data").toObject().value("conversations"));
		rebuildConversations();
	});
}

void CoreBridge::refreshSms()
{
	send("sms.state", {}, [this](const QJsonObject &r) {
		const QJsonObject data = r.value("data").toObject();
		const bool enabled = data.value("enabled").toBool();
		const QVariantList boxes = data.value("mailboxes").toArray().toVariantList();
		// The sms.changed and sms.failed events lead here too, so an answer with the same state
		// stops before smsChanged.
		if (enabled == smsEnabled_ && boxes == smsBoxes_)
			return;
		smsEnabled_ = enabled;
		smsBoxes_ = boxes;
		emit smsChanged();
	});
	// Sent without waiting for the state reply; neither answer depends on the other.
	send("sms.list", {}, [this](const QJsonObject &r) {
		smsRows_ = JsonListModel::rowsOf(r.value("data").toObject().value("conversations"));
		rebuildConversations();
	});
}

void CoreBridge::onSmsFound(const QJsonObject &ev)
{
	smsFound_.reset(JsonListModel::rowsOf(ev.value("results")));
}

void CoreBridge::setChatVisible(bool visible)
{
	chatVisible_ = visible;
}

QString CoreBridge::chatName(const QString &address) const
{
	const QString name = areas_->contacts.lookupName(address);
	return name.isEmpty() ? address : name;
}
