// Text messages: whether the user's account may send them, its boxes (the
// numbers it writes from), the box the list shows, the text conversations
// of all boxes as rows of the list with their unread counts, and marking a
// box read. Opening them is Conversations'. Interface thread only.
#pragma once

#include "conversationrow.h"
#include "corelink.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVariantList>

#include <vector>

class Contacts;

class TextMessages : public QObject
{
	Q_OBJECT

public:
	/* contacts: the names of the other parties. */
	TextMessages(CoreLink &link, const Contacts &contacts);

	bool enabled() const { return enabled_; }
	QVariantList boxes() const { return boxes_; }
	QString shown() const { return shown_; }
	void setShown(const QString &did);
	/* The rows of the last "sms.list", the newest first. They are made
	 * a chunk a turn: a long first list shows its first chunk until
	 * the rest is made. */
	const QList<ConversationRow> &rows() const { return rows_; }
	/* The unread total of the last "sms.list". */
	int unread() const { return unread_; }
	/* The first box that can send; empty when none. */
	QString firstSender() const;

	/* Asks the core for the boxes ("sms.state") and the conversations
	 * ("sms.list"). While a list is asked for, one more list is kept
	 * for after its answer, however many refreshes come meanwhile. */
	void refresh();

	/* Unread texts of one box; of all boxes when did is empty. */
	int unreadOf(const QString &did) const;
	/* Sends the read mark of every unread conversation of the box shown. */
	void markAllRead();

	/* The name of a number: its contact's, else its display form. */
	QString nameOf(const QString &number) const;

signals:
	/* enabled, the boxes or the box shown changed; also after every
	 * "sms.list". */
	void changed();
	/* The rows of a new "sms.list" are in (or, for a long first list,
	 * its first chunk). */
	void rowsChanged();
	/* The list should show the rows again (the box shown changed). */
	void shownChanged();
	/* Rows of the list took a new name (a contact of their number came,
	 * went or changed): their new names, by conversation id. */
	void renamed(const QHash<QString, QString> &names);

private:
	/* Asks for the list, or keeps one more round for after the one in
	 * flight. */
	void askList();
	/* The round asked for is over (answered or dropped); the one kept
	 * for after it goes out. */
	void roundOver();
	void onList(const QJsonObject &data);
	/* Makes the next chunk of rows; the rows are shown once all are
	 * made, and after the first chunk when the list was empty. */
	void makeChunk();
	/* The row of a conversation of the list, with its name. */
	ConversationRow rowOf(const QJsonObject &conversation);
	/* The row with its name: the row of the list before when it comes
	 * out the same (one copy, shared with the list), else a new one. */
	ConversationRow named(ConversationFields &&row) const;
	/* The rows of numbers of those keys take their names again. */
	void rename(const QSet<QString> &keys);
	/* A text message the core could not send ("sms.failed"). */
	void failed(const QJsonObject &ev);
	/* What the service sent could not be taken ("sms.error"): the core
	 * tells it once. */
	void refused(const QJsonObject &ev);
	QString boxLabel(const QString &did) const;

	CoreLink &link_;
	const Contacts &contacts_;
	/* An "sms.list" is asked for; another round is due after it. */
	bool asking_ = false;
	bool askAgain_ = false;
	bool enabled_ = false;
	QVariantList boxes_;
	QString shown_;
	QList<ConversationRow> rows_;
	int unread_ = 0;
	/* The conversations of the last "sms.list" (its parsed text, kept
	 * until their rows are made), their places in it newest first, the
	 * rows made so far, and whether the first chunk is shown. */
	QJsonArray listed_;
	std::vector<qsizetype> order_;
	QList<ConversationRow> making_;
	bool showChunks_ = false;
	QTimer nextChunk_;
	/* The rows of the list before, by conversation id (a view of the
	 * row's own), while a list is made. A renamed number's rows take the
	 * new name here too. */
	QHash<QStringView, ConversationRow> before_;
	/* The unread texts of the rows, by box. */
	QHash<QString, int> unreadByBox_;
	/* The place of each box's rows (the box and its label), for this
	 * list: one that the rows of the box share. */
	QHash<QString, ConversationPlaceRef> places_;
};
