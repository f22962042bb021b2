// The user's conversations: chat with colleagues (and partner companies)
// and the text conversations of TextMessages, merged into one list under
// the user's choices (own extension, box, search), the conversation open on
// the screen with its messages, a message sought by the search, the other
// party's details, the read marks, and the news of a message that arrived
// anywhere else. Interface thread only.
#pragma once

#include "conversationrows.h"
#include "timedrows.h"
#include "corelink.h"
#include "jsonlistmodel.h"
#include "messagesearch.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <vector>

class Contacts;
class History;
class TextMessages;

class Conversations : public QObject
{
	Q_OBJECT

public:
	/* contacts: the names of the people who write; texts: the text
	 * conversations; history: the calls shown beside a conversation. */
	Conversations(CoreLink &link, const Contacts &contacts, TextMessages &texts,
		      const History &history);

	ConversationRows *list() { return &list_; }
	JsonListModel *messages() { return &messages_; }
	bool chatEnabled() const { return chatEnabled_; }
	bool chatFiles() const { return chatFiles_; }
	int chatUnread() const;
	QVariantList chatMine() const;
	QVariantList chatPartners() const { return partners_; }
	QString me() const { return me_; }
	QString filter() const { return filter_; }
	void setFilter(const QString &filter);
	/* The search text (already trimmed) that the list is narrowed by. */
	void setSearch(const QString &search);

	QString open() const { return open_; }
	QString openName() const { return openName_; }
	bool openSms() const { return open_.startsWith(QLatin1String("sms")); }
	/* The own extension or box the open conversation is written as. */
	QString openAs() const;
	/* The own address the open conversation is written as. */
	QString openAsAddress() const { return openAsAddress_; }
	/* The box chosen for a pending text conversation; empty when none. */
	QString smsNewFrom() const { return smsNewFrom_; }
	/* The box the open text conversation is written from. */
	QString openFrom() const;
	/* The page is on screen in the active window: the open conversation
	 * is read and its messages make no news. */
	void setVisible(bool visible);

	/* Asks the core for the chat conversations (and the open one's
	 * messages). */
	void refreshChat();
	/* Asks the core for the open conversation's messages. */
	void loadMessages();

	/* The name of a chat address: a colleague's name, else the extension;
	 * a partner's entry with its company. */
	QString chatName(const QString &address) const;

	void openChat(const QString &conversation);
	void openChatWith(const QString &extension);
	void openChatWithAddress(const QString &address);
	void openSmsWith(const QString &number, const QString &from);
	void chooseFrom(const QString &did);
	void close();
	/* A failed text was sent again: the copy that failed no longer
	 * shows, now and after a restart. */
	void hideResent(const QString &message);
	/* A pending text conversation got its id from the core. */
	void adopt(const QString &conversation);
	/* Brings the message into view once it is among the messages. */
	void seek(const QString &message);
	/* The thread of the open conversation shows its first message at the
	 * top (atTop) or its last at the bottom (atEnd); moved: the user put
	 * it there. A text conversation asks for older messages at the top,
	 * and, when its window went back, for the newest again at the
	 * bottom: each once for a given set of rows. */
	void threadAt(bool atTop, bool atEnd, bool moved);
	QVariantMap peerDetails() const;
	/* The language in force changed: the list's and the messages'
	 * texts follow it now. */
	void retranslate();
	/* A minute of the wall clock turned: the list's and the messages'
	 * times ("3 min ago") follow it now. */
	void clockTurned();

signals:
	/* The chat's flags, own addresses, partners or unread count changed. */
	void changed();
	void openChanged();
	/* A message arrived in a conversation that is not on screen. */
	void arrived(const QString &from, const QString &body);
	/* The sought message is row `row` of the messages. */
	void targetFound(int row, const QString &id);

private:
	void onChatList(const QJsonObject &data);
	void onSmsRows();
	/* The chat rows of numbers of those keys take their names again. */
	void renameChats(const QSet<QString> &keys);
	/* The rows of those ids take those names, in place. */
	void rename(const QHash<QString, QString> &names);
	/* The rows shown_ made again from the chats and the texts, then
	 * shown. */
	void merge();
	/* Shows the rows of shown_ that answer the search; newSearch: the
	 * search changed (else the rows did). */
	void show(bool newSearch);
	/* The rows of all that the user's choices show, newest first,
	 * before the search. */
	QList<ConversationRow> shownRows() const;
	/* The places in shown_ of the rows that answer the search, rising,
	 * by its index. */
	const std::vector<int> &found();
	void markRead();
	void onMessage(const QJsonObject &ev, bool chat);
	void onMessages(const QJsonObject &reply, const QString &asked, bool sms);
	void seekTarget(bool more);
	/* Makes conversation the open one, with its messages emptied. */
	void setOpen(const QString &conversation, const QString &peer, const QString &asAddress,
		     const QString &name);

	CoreLink &link_;
	const Contacts &contacts_;
	TextMessages &texts_;
	const History &history_;
	ConversationRows list_;
	TimedRows messages_;
	/* What the search reads, built once for the rows shown: those rows,
	 * their folded names and their peers (made at the first search), and
	 * the rows that answered the last search with that search. */
	QList<ConversationRow> shown_;
	std::vector<QString> foldedNames_;
	std::vector<QString> peers_;
	std::vector<int> answered_;
	std::optional<messagesearch::ConversationQuery> answeredQuery_;
	/* The places in shown_ of the rows of list_, in step with them. */
	std::vector<int> listed_;
	QJsonObject chatListData_;
	QList<ConversationRow> chatRows_;
	bool chatEnabled_ = false;
	bool chatFiles_ = false;
	int unreadChats_ = 0;
	int unreadSms_ = 0;
	QString me_;
	QStringList mine_;
	QVariantList partners_;
	QString filter_;
	QString search_;
	QString open_;
	QString openName_;
	QString openPeer_;
	QString openAsAddress_;
	QJsonArray openMembers_;
	QString smsNewFrom_;
	bool visible_ = false;
	QString sought_;
	int seekAttempts_ = 0;
	/* The open text conversation's last answer: older messages exist,
	 * newer ones were let go (its window went back); and the number of
	 * rows when either was last asked for (-1: not yet). */
	bool openOlder_ = false;
	bool openNewer_ = false;
	qsizetype olderAskedAt_ = -1;
	qsizetype newerAskedAt_ = -1;
	/* Failed texts sent again, the latest last, at most resentKept
	 * (kept in the preferences under resentKey). */
	static constexpr char resentKey[] = "messages/resent";
	static constexpr qsizetype resentKept = 100;
	QStringList resent_;
};
