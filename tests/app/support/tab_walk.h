// Walking a window with Tab, as a keyboard user does: the next item that
// takes the focus, whether it shows in the window, and whether it shows
// that it has the focus. Interface thread only.
#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

/* Presses Tab: the item that has the focus then; null once the walk is
 * back at its first item (which the first step sets), or when nothing
 * has the focus. */
inline QQuickItem *tabToNext(QQuickWindow *window, QQuickItem *&first)
{
	QTest::keyClick(window, Qt::Key_Tab);
	QQuickItem *focused = window->activeFocusItem();
	if (!focused || focused == first)
		return nullptr;
	if (!first)
		first = focused;
	return focused;
}

/* Whether item is ancestor or lies under it in the item tree. */
inline bool isUnder(const QQuickItem *item, const QQuickItem *ancestor)
{
	for (; item; item = item->parentItem())
		if (item == ancestor)
			return true;
	return false;
}

/* Whether the whole height of the item lies inside its window. */
inline bool inWindowHeight(const QQuickItem *item)
{
	const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
	return box.top() >= 0 && box.bottom() <= item->window()->height();
}

/* The shown focus ring of the item, depth first; null for none. */
inline QQuickItem *shownFocusRing(const QQuickItem *item)
{
	for (QQuickItem *child : item->childItems()) {
		if (child->objectName() == QLatin1String("focusRing") && child->isVisible())
			return child;
		if (QQuickItem *ring = shownFocusRing(child))
			return ring;
	}
	return nullptr;
}

/* Whether the focused item shows that it has the focus: a text field by
 * its caret and border, any other item by its focus ring. */
inline bool showsFocus(const QQuickItem *item)
{
	return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit") || shownFocusRing(item);
}

/* A stop of a Tab walk: the item, and whether it showed whole in the
 * window and showed that it had the focus while it had it. */
struct TabStop {
	QQuickItem *item;
	bool inView;
	bool ringShown;
};

/* The stops of Tab from the item that has the focus now, once round the
 * window (at most max stops); none where nothing but the window's own
 * items (which Tab does not stop on) takes the focus. */
inline QList<TabStop> tabStops(QQuickWindow *window, int max = 60)
{
	QList<TabStop> stops;
	QQuickItem *first = nullptr;
	for (int i = 0; i < max; ++i) {
		QQuickItem *focused = tabToNext(window, first);
		if (!focused || !focused->activeFocusOnTab())
			break;
		QQuickTest::qWaitForPolish(window);
		stops.append({focused, inWindowHeight(focused), showsFocus(focused)});
	}
	return stops;
}

/* The object names of the stops (the class for an item without one). */
inline QString stopNames(const QList<TabStop> &stops)
{
	QStringList names;
	for (const TabStop &stop : stops)
		names << (stop.item->objectName().isEmpty() ? QString(stop.item->metaObject()->className())
							     : stop.item->objectName());
	return names.join(", ");
}
