// Scrolling a page's view so that one of its items shows, as a user does
// before clicking it. Interface thread only.
#pragma once

#include <QQuickItem>

#include <algorithm>

/* Scrolls the nearest view around target so that target's top shows,
 * 100 px below the view's top where it can; returns target. */
inline QQuickItem *scrolledTo(QQuickItem *target)
{
	QQuickItem *flick = target;
	while (flick && !flick->inherits("QQuickFlickable"))
		flick = flick->parentItem();
	if (!target || !flick)
		return target;
	auto *content = flick->property("contentItem").value<QQuickItem *>();
	const QPointF at = target->mapToItem(content, QPointF(0, 0));
	flick->setProperty("contentY", std::max(0.0, at.y() - 100));
	return target;
}
