// The turn of each minute of the wall clock (MinuteTick) for the texts of
// the item it stands in that read "now" ("just now", "3 min ago"): it
// ticks only while it is on screen (visible, in a window neither hidden
// nor minimised), and at once when it comes back on screen after a turn.
// An item that draws nothing and takes no room; a screen puts it inside
// what shows those texts (a page, a text). Interface thread only.
#pragma once

#include "minutetick.h"

#include <QMetaObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class MinuteTicker : public QQuickItem
{
	Q_OBJECT
	QML_ELEMENT
	Q_PROPERTY(bool onScreen READ onScreen NOTIFY onScreenChanged)

public:
	explicit MinuteTicker(QQuickItem *parent = nullptr);

	bool onScreen() const { return tick_.shown(); }

signals:
	/* A minute turned since the texts were last told (or they never
	 * were); newDay: the day may have turned too. */
	void turned(bool newDay);
	void onScreenChanged();

protected:
	void itemChange(ItemChange change, const ItemChangeData &value) override;
	/* The moments its texts count the minutes from (MinuteTick). */
	void countFrom(MinuteTick::Moments moments) { tick_.countFrom(std::move(moments)); }
	void recount() { tick_.recount(); }

private:
	/* Follows the window's visibility. */
	void watchWindow(QQuickWindow *window);
	/* Takes whether the item is on screen now. */
	void follow();

	MinuteTick tick_;
	QMetaObject::Connection windowLink_;
};
