/*
 * Folds the item's own visibility, its scene and its window's visibility into the one on-screen
 * state kept in tick_, and passes the turns of tick_ on as the item's own signal.
 */
#include "minuteticker.h"

#include <QQuickWindow>

MinuteTicker::MinuteTicker(QQuickItem *parent) : QQuickItem(parent)
{
	connect(&tick_, &MinuteTick::turned, this, &MinuteTicker::turned);
}

void MinuteTicker::itemChange(ItemChange change, const ItemChangeData &value)
{
	QQuickItem::itemChange(change, value);
	if (change == ItemSceneChange)
		watchWindow(value.window);
	if (change == ItemSceneChange || change == ItemVisibleHasChanged)
		follow();
}

void MinuteTicker::watchWindow(QQuickWindow *window)
{
	// The former window's link goes first, so that an item moved to another window no longer
	// answers to the one it left.
	disconnect(windowLink_);
	if (window)
		windowLink_ = connect(window, &QWindow::visibilityChanged, this, &MinuteTicker::follow);
}

void MinuteTicker::follow()
{
	const QQuickWindow *shownIn = window();
	const bool onScreen = isVisible() && shownIn && shownIn->visibility() != QWindow::Hidden &&
			      shownIn->visibility() != QWindow::Minimized;
	if (onScreen == tick_.shown())
		return;
	tick_.setShown(onScreen);
	emit onScreenChanged();
}
