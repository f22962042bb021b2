// The places of numbers (a city and region under a caller's number): a
// cache in front of the core's place tables. A screen's question is
// answered at once from the cache; the numbers never asked about go to the
// core together, in one "places.lookup" on the next turn of the event
// loop, and every arrival of labels raises the revision that the screens'
// bindings read. Interface thread only.
#pragma once

#include "corelink.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

class Places : public QObject
{
	Q_OBJECT

public:
	explicit Places(CoreLink &link);

	/* The label known for the number (as written), empty while unknown
	 * or when it has none; a number never asked about is queued. */
	QString placeOf(const QString &number);
	int revision() const { return revision_; }

	/* The core's place index changed (invalidate: every label may be
	 * stale, as after a change of language) or one of its tables
	 * arrived: the numbers still waiting are asked again. */
	void arrived(bool invalidate);

signals:
	void changed();

private:
	void lookup();
	void settle(const QStringList &asked, int generation, const QJsonObject &reply);
	void raise();

	CoreLink &link_;
	/* Number -> label; an empty label: asked, and the number has none. */
	QHash<QString, QString> cache_;
	/* Asked about, not answered yet. */
	QSet<QString> pending_;
	/* Raised when every label went stale: an answer to a question of
	 * before is not kept (its numbers are asked again). */
	int generation_ = 0;
	/* Single shot, 0 ms: one command for all the questions of a turn. */
	QTimer queued_;
	int revision_ = 0;
};
