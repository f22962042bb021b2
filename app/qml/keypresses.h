// The keys pressed in the window of the item it stands in, whichever item
// of the window takes them (a field, a list, Tab moving the focus): news
// that the user works in the window with the keys, as the pointer over it
// tells that they work with the mouse. An item that draws nothing and
// takes no room. Interface thread only.
#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class KeyPresses : public QQuickItem
{
	Q_OBJECT
	QML_ELEMENT

public:
	explicit KeyPresses(QQuickItem *parent = nullptr);
	~KeyPresses() override;

signals:
	/* A key went down in the window (a held key repeating too). */
	void pressed();

protected:
	void itemChange(ItemChange change, const ItemChangeData &value) override;
	bool eventFilter(QObject *watched, QEvent *event) override;

private:
	/* Hears the key presses of window, and no longer those of the last
	 * one. */
	void watch(QQuickWindow *window);

	QPointer<QQuickWindow> window_;
};
