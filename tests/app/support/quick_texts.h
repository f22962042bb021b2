// What a screen shows, as a person reads it: the texts of the visible
// items of a Qt Quick tree.
#pragma once

#include <QStringList>

class QQuickItem;

/* The "text" of every visible item under from that has one, depth first. */
QStringList visibleTexts(QQuickItem *from);
