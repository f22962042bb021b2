/*
 * Sends the accessibility focus event for an item from a later pass of the event loop, checking
 * everything again there, as the item may be hidden by then or the reader gone.
 */
#include "readerfocus.h"

#include <QAccessible>
#include <QPointer>
#include <QTimer>

namespace {

bool readsAsFocused(QQuickItem *item)
{
	if (!item->isVisible() || !item->window() || !item->window()->isVisible())
		return false;
	QAccessibleInterface *object = QAccessible::queryAccessibleInterface(item);
	return object && object->state().focused;
}

} // namespace

ReaderFocus::ReaderFocus(QObject *parent) : QObject(parent) {}

void ReaderFocus::tell(QQuickItem *item)
{
	if (!item || !QAccessible::isActive())
		return;
	// The QPointer turns null if the item is destroyed before the timer fires.
	QTimer::singleShot(0, this, [item = QPointer<QQuickItem>(item)] {
		if (!item || !QAccessible::isActive() || !readsAsFocused(item))
			return;
		QAccessibleEvent focus(item.data(), QAccessible::Focus);
		QAccessible::updateAccessibility(&focus);
	});
}
