// An action of an item's accessibility interface done as an assistive
// technology does it ("Press", "Toggle"...).
#pragma once

#include <QAccessible>
#include <QQuickItem>
#include <QString>

/* Does the action on the item; false, with nothing done, when the item
 * offers no such action. */
inline bool doAccessibleAction(QQuickItem *item, const QString &action)
{
	QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
	QAccessibleActionInterface *actions = iface ? iface->actionInterface() : nullptr;
	if (!actions || !actions->actionNames().contains(action))
		return false;
	actions->doAction(action);
	return true;
}
