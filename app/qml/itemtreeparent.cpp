/*
 * Places an item in the accessibility tree: its parent is found by climbing its ancestors, and its
 * texts, state and box are read from the live item at each call.
 */
#include "itemtreeparent.h"

#include <QAccessible>
#include <QQuickWindow>

QAccessibleInterface *itemTreeParent(const QQuickItem *item)
{
	QQuickWindow *window = item->window();
	for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
		// The content item stands for the window itself, so the climb ends here and the window's
		// object is returned below.
		if (window && up == window->contentItem())
			break;
		if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(up))
			return iface;
	}
	return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
}

QWindow *ItemTreeLeaf::window() const
{
	return item()->window();
}

QString ItemTreeLeaf::text(QAccessible::Text kind) const
{
	switch (kind) {
	case QAccessible::Name:
		return described("name").toString();
	case QAccessible::Description:
		return described("description").toString();
	case QAccessible::Value:
		return value();
	default:
		return {};
	}
}

QRect ItemTreeLeaf::onScreen(const QRectF &local) const
{
	const QRectF scene = item()->mapRectToScene(local);
	const QQuickWindow *window = item()->window();
	const QPoint at = window ? window->mapToGlobal(scene.topLeft().toPoint()) : scene.topLeft().toPoint();
	return QRect(at, scene.size().toSize());
}

QAccessible::State ItemTreeLeaf::shownState() const
{
	QAccessible::State state;
	const QQuickWindow *window = item()->window();
	const QRect box = rect();
	// An item of no size, or with its own opacity at zero, counts as invisible even when
	// isVisible() is true.
	state.invisible = !window || !window->isVisible() || !item()->isVisible() || box.isEmpty() ||
			  qFuzzyIsNull(item()->opacity());
	// Both are in screen coordinates: a window from x 100 to 500 and a box starting at x 600 don't
	// meet, so the item is offscreen.
	state.offscreen = !window || !window->geometry().intersects(box);
	return state;
}

QObject *accessibleAttachedOf(const QQuickItem *item)
{
	QObject *first = nullptr;
	for (QObject *child : item->children()) {
		if (!child->inherits("QQuickAccessibleAttached"))
			continue;
		if (child->property("role").toInt() != QAccessible::NoRole)
			return child;
		// Kept as a fallback: of two children, NoRole then Button, the second is returned; of a
		// lone NoRole one, that one.
		if (!first)
			first = child;
	}
	return first;
}

QVariant ItemTreeLeaf::described(const char *property) const
{
	const QObject *accessible = accessibleAttachedOf(item());
	return accessible ? accessible->property(property) : QVariant();
}
