// The user's conversations: chat with colleagues and text messages, in one
// list (chat first, as the core lists them), the conversation open on the
// screen, and the news of a message that arrived anywhere else. Interface
// thread only.
#pragma once

#include "corelink.h"
#include "jsonlistmodel.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

class Contacts;

class Conversations : public QObject
{
	Q_OBJECT

public:
	/* contacts: the names of the people who write. */
	Conversations(CoreLink &link, const Contacts &contacts);

	JsonListModel *list() { return &list_; }
	JsonListModel *messages() { return &messages_; }
	bool chatEnabled() const { return chatEnabled_; }
	bool chatFiles() const { return chatFiles_; }
	int chatUnread() const { return chatUnread_; }
	QVariantList chatMine() const { return chatMine_; }
	QVariantList chatPartners() const { return chatPartners_; }
	QString filter() const { return filter_; }
	void setFilter(const QString &filter);

	QString open() const { return open_; }
	QString openName() const { return openName_; }
	bool openSms() const { return open_.startsWith(QLatin1String("sms")); }
	/* The extension or number the open conversation is written from. */
	QString openAs() const;
	QString openFrom() const { return openFrom_; }
	/* The conversation list is on screen: its open conversation's
	 * messages make no news. */
	void setVisible(bool visible) { visible_ = visible; }

	/* Asks the core for the chat conversations, or the text ones. */
	void refreshChat();
	void refreshSms();

	/* The name of a chat address: its contact's, else the address. */
	QString chatName(const QString &address) const;

	void openChat(const QString &conversation);
	void openChatWith(const QString &extension);
	void openChatWithAddress(const QString &address);
	void close();
	QVariantMap peerDetails() const;

signals:
	/* The list, the unread count or the chat's flags changed. */
	void changed();
	void openChanged();
	/* A message arrived in a conversation that is not on screen. */
	void arrived(const QString &from, const QString &body);

private:
	void rebuild();
	void onMessage(const QJsonObject &ev, bool chat);

	CoreLink &link_;
	const Contacts &contacts_;
	JsonListModel list_;
	JsonListModel messages_;
	QList<QJsonObject> chatRows_;
	QList<QJsonObject> smsRows_;
	bool chatEnabled_ = false;
	bool chatFiles_ = false;
	int chatUnread_ = 0;
	QVariantList chatMine_;
	QVariantList chatPartners_;
	QString filter_;
	QString open_;
	QString openName_;
	QString openFromAddress_;
	QString openFrom_;
	bool visible_ = false;
};
