// Tells a screen reader that the focus it follows is now on an item that
// does not take the keys itself: the highlighted item of a chooser's open
// list, whose box keeps the keys while the arrow keys move the highlight
// (a reader hears each item as the keys reach it, as in a menu), and the
// box again once its list closed. The accessibility tree is told only
// while a reader is there (the process's accessibility on).
#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class ReaderFocus : public QObject
{
	Q_OBJECT
	QML_ELEMENT
	QML_SINGLETON

public:
	explicit ReaderFocus(QObject *parent = nullptr);

	/* The reader's focus is now on item: told once the events under
	 * way are handled (an item made for a list that opens is laid in
	 * it then), if the item still shows, in its window, and reads as
	 * focused (its own focus, or what the screen says of it). */
	Q_INVOKABLE void tell(QQuickItem *item);
};
