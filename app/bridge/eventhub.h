// The event table: the rows that the areas hand over ({event name or
// family, handler}) and the delivery of one event to the rows that take
// it. An event with rows of its exact name goes to them, in the order they
// were added; any other goes to every family row whose prefix it starts
// with; one that no row takes is dropped. Interface thread only.
#pragma once

#include "corelink.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class EventHub
{
public:
	void add(const char *name, CoreLink::Handler handler);
	/* Delivers the event; false when no row took it. */
	bool dispatch(const QString &name, const QJsonObject &ev) const;

private:
	QHash<QString, QList<CoreLink::Handler>> exact_;
	QList<QPair<QString, CoreLink::Handler>> families_;
};
