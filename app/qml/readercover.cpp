#include "readercover.h"

#include "disabledcontrols.h"
#include "itemtreeparent.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QCoreApplication>
#include <QQuickWindow>
#include <QSet>

namespace {

/* The items hidden from the tree now. */
QSet<const QObject *> &hiddenItems()
{
	static QSet<const QObject *> items;
	return items;
}

/* A hidden item as the tree has it: no name, not shown, nothing under it. */
class HiddenItem : public QAccessibleObject
{
public:
	explicit HiddenItem(QQuickItem *item) : QAccessibleObject(item) {}

	QAccessibleInterface *parent() const override
	{
		return itemTreeParent(static_cast<const QQuickItem *>(object()));
	}
	QAccessibleInterface *child(int) const override { return nullptr; }
	int childCount() const override { return 0; }
	int indexOfChild(const QAccessibleInterface *) const override { return -1; }
	QString text(QAccessible::Text) const override { return {}; }
	QAccessible::Role role() const override { return QAccessible::Pane; }
	QAccessible::State state() const override
	{
		QAccessible::State state;
		state.invisible = true;
		state.offscreen = true;
		return state;
	}
};

/* Asked first for every object the tree wants (installed when the
 * application starts, before Qt Quick installs its own): a hidden item's
 * stand-in; none for every other object, which Qt Quick's makes. */
QAccessibleInterface *hiddenItemFactory(const QString &, QObject *object)
{
	if (!hiddenItems().contains(object))
		return nullptr;
	return new HiddenItem(static_cast<QQuickItem *>(object));
}

void installFactory()
{
	/* Asked after the hidden items' (a factory installed later is asked
	 * first): a covered control stays out of the tree, disabled or not. */
	installDisabledControls();
	QAccessible::installFactory(hiddenItemFactory);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installFactory)

ReaderCover::ReaderCover(QObject *parent) : QObject(parent) {}

ReaderCover::~ReaderCover()
{
	if (item_)
		hiddenItems().remove(item_);
}

void ReaderCover::setItem(QQuickItem *item)
{
	if (item == item_)
		return;
	if (item_) {
		hiddenItems().remove(item_);
		disconnect(item_, nullptr, this, nullptr);
	}
	hidden_ = false;
	item_ = item;
	if (item_)
		connect(item_, &QQuickItem::windowChanged, this, &ReaderCover::watchWindow);
	watchWindow();
	emit itemChanged();
}

void ReaderCover::setCovered(bool covered)
{
	if (covered == covered_)
		return;
	covered_ = covered;
	emit coveredChanged();
	update();
}

void ReaderCover::watchWindow()
{
	QQuickItem *overlay = nullptr;
	if (QQuickWindow *window = item_ ? item_->window() : nullptr)
		for (QQuickItem *child : window->contentItem()->childItems())
			if (child->inherits("QQuickOverlay"))
				overlay = child;
	if (overlay != overlay_) {
		disconnect(windowLink_);
		overlay_ = overlay;
		if (overlay_)
			windowLink_ = connect(overlay_, &QQuickItem::childrenChanged, this, &ReaderCover::watchOverlay);
	}
	watchOverlay();
}

void ReaderCover::watchOverlay()
{
	for (const QMetaObject::Connection &link : overlayLinks_)
		disconnect(link);
	overlayLinks_.clear();
	if (overlay_)
		for (QQuickItem *child : overlay_->childItems())
			overlayLinks_ << connect(child, &QQuickItem::visibleChanged, this, &ReaderCover::update);
	update();
}

bool ReaderCover::modalShown() const
{
	if (!overlay_)
		return false;
	/* A dialog's item on the overlay belongs to the dialog. */
	for (QQuickItem *child : overlay_->childItems())
		if (child->isVisible() && child->parent() && child->parent()->property("modal").toBool())
			return true;
	return false;
}

void ReaderCover::update()
{
	const bool hidden = item_ && (covered_ || modalShown());
	if (hidden == hidden_)
		return;
	hidden_ = hidden;
	if (hidden)
		hiddenItems().insert(item_);
	else
		hiddenItems().remove(item_);
	emit hiddenChanged();
	/* The item's object, made as the item stood (Qt may make it before
	 * a reader comes), is made anew when next asked for. */
	if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item_))
		QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
	if (!QAccessible::isActive())
		return;
	QAccessibleEvent event(item_, hidden ? QAccessible::ObjectHide : QAccessible::ObjectShow);
	QAccessible::updateAccessibility(&event);
}
