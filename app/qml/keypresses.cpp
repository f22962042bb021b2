/*
 * An event filter on the item's current window turns key presses into pressed(), and itemChange()
 * moves the filter when the item changes windows.
 */
#include "keypresses.h"

#include <QEvent>
#include <QQuickWindow>

KeyPresses::KeyPresses(QQuickItem *parent) : QQuickItem(parent) {}

KeyPresses::~KeyPresses()
{
	watch(nullptr);
}

void KeyPresses::itemChange(ItemChange change, const ItemChangeData &value)
{
	QQuickItem::itemChange(change, value);
	if (change == ItemSceneChange)
		watch(value.window);
}

void KeyPresses::watch(QQuickWindow *window)
{
	if (window_)
		window_->removeEventFilter(this);
	window_ = window;
	if (window_)
		window_->installEventFilter(this);
}

bool KeyPresses::eventFilter(QObject *watched, QEvent *event)
{
	if (watched == window_ && event->type() == QEvent::KeyPress)
		emit pressed();
	// The base returns false, so the key still reaches its item.
	return QQuickItem::eventFilter(watched, event);
}
