// Call forwarding per line: the state the core last reported for each line
// and a change asked through the core, whose outcome is signalled once the
// server took it or turned it down (or the core refused it at once).
// Interface thread only.
#pragma once

#include "corelink.h"

#include <QHash>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

class Lines;

class Forwarding : public QObject
{
	Q_OBJECT

public:
	/* lines: the order and names of the lines. */
	Forwarding(CoreLink &link, const Lines &lines);

	/* One entry per line of the lines model that has a state, in that
	 * model's order, with the line's name as "label". */
	QVariantList list() const;

	/* "forward.state": the line's state replaces the one it had. */
	void take(const QJsonObject &ev);
	/* account empty: the core takes its first line. */
	void set(const QString &account, const QString &mode, const QString &to,
		 bool confirm);

signals:
	/* A line's state, or the lines themselves, changed. */
	void changed();
	/* The end of a change: done, or the core's error word ("busy",
	 * "refused" by the server, "unreachable" server, ...). */
	void result(bool ok, const QString &error);

private:
	/* "forward.result": the end of a change the core took on. */
	void finish(const QJsonObject &ev);

	CoreLink &link_;
	const Lines &lines_;
	QHash<QString, QVariantMap> states_;
	/* Per line, the changes the core took on and hasn't ended. */
	QHash<QString, int> pending_;
};
