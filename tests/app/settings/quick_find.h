// Finding a screen's items by name, and scrolling a page's view so that
// one of them shows, as a user does before clicking it. Interface thread
// only.
#pragma once

#include <QQuickItem>

#include <algorithm>

/* The first shown item of that object name under from, depth first;
 * null when there is none. */
inline QQuickItem *shownItem(QQuickItem *from, const QString &name)
{
	if (!from)
		return nullptr;
	for (QQuickItem *child : from->childItems()) {
		if (child->objectName() == name && child->isVisible())
			return child;
		if (QQuickItem *found = shownItem(child, name))
			return found;
	}
	return nullptr;
}

/* Every shown item of that object name under from, depth first. */
inline QList<QQuickItem *> shownItems(QQuickItem *from, const QString &name)
{
	QList<QQuickItem *> out;
	for (QQuickItem *child : from->childItems()) {
		if (child->objectName() == name && child->isVisible())
			out << child;
		out << shownItems(child, name);
	}
	return out;
}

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
