// The Timer of a QML item, found by its interval: a test reads whether it
// runs, where a clock that stopped is what the screen promises.
#pragma once

#include <QByteArray>
#include <QObject>

/* The timer of that interval among the item's own objects; null when it
 * has none or more than one. */
inline QObject *quickTimer(const QObject *item, int intervalMs)
{
	QObject *found = nullptr;
	for (QObject *child : item->findChildren<QObject *>(Qt::FindDirectChildrenOnly)) {
		if (QByteArray(child->metaObject()->className()) != "QQmlTimer" ||
		    child->property("interval").toInt() != intervalMs)
			continue;
		if (found)
			return nullptr;
		found = child;
	}
	return found;
}
