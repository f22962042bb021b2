// Where an item of its own making stands in the accessibility tree: under
// its nearest ancestor that the tree holds, or its window; and the object
// of our own making for an item with nothing under it there.
#pragma once

#include <QAccessibleInterface>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QVariant>

/* The item's Accessible attached (in QML, or by its control), which names
 * it and gives its role; null when it has none. A control may hold two
 * (one its own, made as a screen reader comes, one that an earlier reader
 * of its Accessible made): the one that gives a role is the one the tree
 * reads. */
QObject *accessibleAttachedOf(const QQuickItem *item);

/* The object of the nearest ancestor item that the tree holds, the
 * window's when there is none up to the window's content; null when the
 * item is in no window. */
QAccessibleInterface *itemTreeParent(const QQuickItem *item);

/* An item's object with nothing under it: under itemTreeParent(), in the
 * item's window, the item's box on screen. */
class ItemTreeLeaf : public QAccessibleObject
{
public:
	explicit ItemTreeLeaf(QQuickItem *item) : QAccessibleObject(item) {}

	QQuickItem *item() const { return static_cast<QQuickItem *>(object()); }

	QWindow *window() const override;
	QAccessibleInterface *parent() const override { return itemTreeParent(item()); }
	QAccessibleInterface *child(int) const override { return nullptr; }
	int childCount() const override { return 0; }
	int indexOfChild(const QAccessibleInterface *) const override { return -1; }
	QAccessibleInterface *childAt(int, int) const override { return nullptr; }
	QRect rect() const override { return onScreen(QRectF(0, 0, item()->width(), item()->height())); }
	/* Its name and description as the item's Accessible gives them, its
	 * value as value() says. */
	QString text(QAccessible::Text kind) const override;

protected:
	virtual QString value() const { return {}; }
	/* A box in the item's own coordinates, on screen. */
	QRect onScreen(const QRectF &local) const;
	/* A state whose invisible and offscreen say whether the item shows
	 * and where its box lies. */
	QAccessible::State shownState() const;
	/* A property of the item's Accessible attached (in QML, or by its
	 * control); null when it has none. */
	QVariant described(const char *property) const;
};
