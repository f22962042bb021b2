// The search of the messages page: the words the user typed narrow the
// conversation list and, with text messages on, search what the texts say;
// whether the core is still searching, why it could not search, the hits
// it reported, and opening a hit at its message. Interface thread only.
#pragma once

#include "corelink.h"
#include "timedrows.h"

#include <QObject>

class Contacts;
class Conversations;
class TextMessages;

class SmsSearch : public QObject
{
	Q_OBJECT

public:
	SmsSearch(CoreLink &link, const Contacts &contacts, const TextMessages &texts,
		  Conversations &conversations);

	QString text() const { return text_; }
	/* Starts, changes or ends the search (text is trimmed first). */
	void setText(const QString &text);
	bool searching() const { return searching_; }
	/* Why the texts could not be searched, in words; empty while they
	 * could (or no search of the texts is under way). */
	QString problem() const { return problem_; }
	JsonListModel *found() { return &found_; }
	/* The language in force changed: the hits' times follow it now. */
	void retranslate() { found_.retranslate(); }
	/* A minute of the wall clock turned: the hits' times follow it. */
	void clockTurned() { found_.clockTurned(); }

	void openHit(const QString &conversation, const QString &id);

signals:
	/* The text, the searching state or the hits changed. */
	void changed();

private:
	void onFound(const QJsonObject &ev);
	/* Whether the core's "q" answers the current text: the core keeps at
	 * most the first 127 bytes of it. */
	bool current(const QString &q) const;

	CoreLink &link_;
	const Contacts &contacts_;
	const TextMessages &texts_;
	Conversations &conversations_;
	QString text_;
	bool searching_ = false;
	QString problem_;
	TimedRows found_;
};
