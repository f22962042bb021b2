// An action of an item's accessibility interface done as an assistive
// technology does it ("Press", "Toggle"...): one is there, so the
// process's accessibility is on (the controls take their roles, and with
// them the actions that those offer).
#pragma once

#include <QAccessible>
#include <QQuickItem>
#include <QString>

/* Does the action on the item; false, with nothing done, when the item
 * offers no such action. */
inline bool doAccessibleAction(QQuickItem *item, const QString &action)
{
	QAccessible::setActive(true);
	QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
	QAccessibleActionInterface *actions = iface ? iface->actionInterface() : nullptr;
	if (!actions || !actions->actionNames().contains(action))
		return false;
	actions->doAction(action);
	return true;
}
