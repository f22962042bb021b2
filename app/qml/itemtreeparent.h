// Where an item of its own making stands in the accessibility tree: under
// its nearest ancestor that the tree holds, or its window.
#pragma once

#include <QAccessibleInterface>
#include <QQuickItem>

/* The object of the nearest ancestor item that the tree holds, the
 * window's when there is none up to the window's content; null when the
 * item is in no window. */
QAccessibleInterface *itemTreeParent(const QQuickItem *item);
