// Writing in the open conversation: sending (chat, or a text whose pictures
// are made ready for an MMS off the interface thread), sending again a text
// that could not go, editing and deleting the user's own chat messages, the
// draft that survives a refused send and a restart, the files that may be
// attached, opening the files of messages and why a picture did not load.
// Interface thread only.
//
// A message has one way back: a send the core refuses, or a chat message
// it gives up on (and drops), returns to the draft; a text it took and
// could not send stays in the thread, "Not sent", and is sent again from
// there.
#pragma once

#include "corelink.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

class Conversations;

class Composer : public QObject
{
	Q_OBJECT

public:
	/* conversations: the open conversation written into. */
	Composer(CoreLink &link, Conversations &conversations);

	void send(const QString &body, const QVariantList &files);
	/* Sends the open text conversation's message that could not go once
	 * more, its words and files as they were; once the core takes it,
	 * the copy that failed leaves the thread. */
	void resend(const QString &message);
	void edit(const QString &message, const QString &body);
	void remove(const QString &message);

	/* What the user is writing: {"text", "files"}, kept in the
	 * preferences at once so that it outlives the program. */
	QVariantMap draft() const;
	void setDraft(const QString &text, const QStringList &files);
	/* Pictures being made ready for an MMS. */
	bool preparing() const { return preparing_ > 0; }

	void openAttachment(const QString &url, const QString &path);
	/* Why the picture at link did not load, in a few words. */
	QString pictureProblem(const QUrl &link) const;
	QUrl attachFolder() const;
	QStringList attachableFiles(const QVariantList &urls);

signals:
	/* The draft was given back a message that could not go. */
	void draftChanged();
	void preparingChanged();

private:
	struct Sent {
		QString body;
		QStringList files;
	};

	void sendChat(const QString &text, const QStringList &paths);
	/* replacing: the id of the failed text this sends again, else
	 * empty. */
	void sendSms(const QString &text, const QStringList &paths, const QString &replacing = {});
	/* Puts a message that could not go back into the draft, before what
	 * the user wrote since. */
	void giveBack(const Sent &message);
	/* Remembers an accepted message until it is delivered or fails. */
	void keep(const QJsonObject &reply, const Sent &message);
	/* A chat message the core could not send after it took it. */
	void chatFailed(const QJsonObject &ev);

	CoreLink &link_;
	Conversations &conversations_;
	/* Accepted messages by their id, oldest first in order_. */
	QHash<QString, Sent> sent_;
	QStringList order_;
	/* Failed texts being sent again, until the core answers. */
	QSet<QString> resending_;
	int preparing_ = 0;
};
