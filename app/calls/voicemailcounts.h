// The voicemail message counters of the lines as the core reports them,
// their sums, and the news of messages that arrived since the last total
// seen (kept across runs in "voicemail/last_new"). A message heard, made
// new again or deleted here moves the counts at once, before the line's
// server tells it (which may take minutes): until the line's next report,
// which holds the server's own word. Interface thread only.
#pragma once

#include "corelink.h"

#include <QHash>
#include <QObject>
#include <QString>

class VoicemailCounts : public QObject
{
	Q_OBJECT

public:
	explicit VoicemailCounts(CoreLink &link);

	int newMessages() const { return sum(&Moved::fresh, "new"); }
	int oldMessages() const { return sum(&Moved::old, "old"); }
	bool known() const { return !lines_.isEmpty(); }

	/* Asks the core for every line's counters ("voicemail.get"). */
	void refresh();
	/* One line's report; one without "account" is ignored. */
	void take(const QJsonObject &report);
	/* The message of that id, of that line (empty: the one line reported,
	 * when there is one), was changed here: it adds fresh to the line's
	 * new messages and old to its others (-1, 0 or 1 each). A later
	 * change of the same message replaces this one. A line never
	 * reported is left as it is. */
	void expect(const QString &message, const QString &account, int fresh, int old);
	/* The change of that message did not happen (the service refused
	 * it): the counts as reported. */
	void drop(const QString &message);
	/* A change whose message is not told did not happen: every line's
	 * counts as reported. */
	void dropAll();

signals:
	void changed();
	/* A line's counters came from the core (not a change made here). */
	void reported();
	/* More new messages than the last total seen. */
	void arrived(int newMessages);

private:
	/* What a change made here moves, on the line it belongs to. */
	struct Moved {
		QString account;
		int fresh = 0;
		int old = 0;
	};

	/* Each reported line's count (the report's key) with the changes made
	 * here since, never below 0, summed over the lines. */
	int sum(int Moved::*delta, const char *key) const;
	/* Keeps the total seen, so that a change made here is no news. */
	void remember();

	CoreLink &link_;
	QHash<QString, QJsonObject> lines_;
	/* By message id. */
	QHash<QString, Moved> moved_;
};
