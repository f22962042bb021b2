#include "itemtreeparent.h"

#include <QAccessible>
#include <QQuickWindow>

QAccessibleInterface *itemTreeParent(const QQuickItem *item)
{
	QQuickWindow *window = item->window();
	for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
		if (window && up == window->contentItem())
			break;
		if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(up))
			return iface;
	}
	return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
}
