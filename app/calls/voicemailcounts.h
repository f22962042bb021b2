// The voicemail message counters of the lines as the core reports them,
// their sums, and the news of messages that arrived since the last total
// seen (kept across runs in "voicemail/last_new"). Interface thread only.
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

	int newMessages() const { return sum("new"); }
	int oldMessages() const { return sum("old"); }
	bool known() const { return !lines_.isEmpty(); }

	/* Asks the core for every line's counters ("voicemail.get"). */
	void refresh();
	/* One line's report; one without "account" is ignored. */
	void take(const QJsonObject &report);

signals:
	void changed();
	/* More new messages than the last total seen. */
	void arrived(int newMessages);

private:
	int sum(const char *key) const;

	CoreLink &link_;
	QHash<QString, QJsonObject> lines_;
};
