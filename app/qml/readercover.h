// What a covering screen hides is hidden from the accessibility tree as
// well: a screen reader's browse mode reads every object that shows, not
// only those that take the keys. The covered item (the window's content)
// stands in the tree, while covered, as one object that does not show and
// holds nothing: under the activation screen or the busy cover (covered,
// as the host says) and under a modal dialog of its window (watched
// here: the assistant, the person card, every dialog). The tree hears of
// the change only while a reader is there (the process's accessibility
// on).
#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class ReaderCover : public QObject
{
	Q_OBJECT
	QML_ELEMENT
	Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)
	Q_PROPERTY(bool covered READ covered WRITE setCovered NOTIFY coveredChanged)
	/* The item is hidden from the tree: covered, or a modal dialog of
	 * its window is open. */
	Q_PROPERTY(bool hidden READ hidden NOTIFY hiddenChanged)

public:
	explicit ReaderCover(QObject *parent = nullptr);
	~ReaderCover() override;

	QQuickItem *item() const { return item_; }
	void setItem(QQuickItem *item);
	bool covered() const { return covered_; }
	void setCovered(bool covered);
	bool hidden() const { return hidden_; }

signals:
	void itemChanged();
	void coveredChanged();
	void hiddenChanged();

private:
	/* Follows the window of the item: its overlay, where the dialogs
	 * show. */
	void watchWindow();
	/* Follows the overlay's items: each one's showing and hiding. */
	void watchOverlay();
	/* Whether a modal dialog shows on the overlay. */
	bool modalShown() const;
	/* Takes the new state, and tells the tree when it changed. */
	void update();

	QPointer<QQuickItem> item_;
	QPointer<QQuickItem> overlay_;
	QList<QMetaObject::Connection> overlayLinks_;
	QMetaObject::Connection windowLink_;
	bool covered_ = false;
	bool hidden_ = false;
};
