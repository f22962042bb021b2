#include "disabledcontrols.h"

#include "itemtreeparent.h"

#include <QAccessible>
#include <QQuickItem>

namespace {

/* The roles of the controls that a user acts on and that Qt Quick's own
 * object gives nothing under (a list item or a menu's entry may hold
 * controls of their own, and stay Qt Quick's). */
bool isControlRole(int role)
{
	switch (role) {
	case QAccessible::Button:
	case QAccessible::CheckBox:
	case QAccessible::RadioButton:
	case QAccessible::ComboBox:
	case QAccessible::EditableText:
	case QAccessible::Slider:
	case QAccessible::SpinBox:
	case QAccessible::PageTab:
		return true;
	default:
		return false;
	}
}

class DisabledControl : public ItemTreeLeaf
{
public:
	explicit DisabledControl(QQuickItem *item) : ItemTreeLeaf(item) {}

	QAccessible::Role role() const override { return QAccessible::Role(described("role").toInt()); }

	QAccessible::State state() const override
	{
		QAccessible::State state = shownState();
		state.disabled = true;
		state.checkable = described("checkable").toBool();
		state.checked = described("checked").toBool();
		return state;
	}

protected:
	/* A field's text. */
	QString value() const override
	{
		return role() == QAccessible::EditableText ? item()->property("text").toString() : QString();
	}
};

/* Follows whether a control can be used: its object in the tree is made
 * anew when next asked for, as its state now says, and the tree is told
 * that the state changed. Its role too, which a control of Qt Quick
 * Controls gives its Accessible only once a reader comes (its object may
 * have been made before, without). */
class EnabledWatch : public QObject
{
	Q_OBJECT

public:
	static void follow(QQuickItem *control, QObject *accessible)
	{
		if (control->findChild<EnabledWatch *>(QString(), Qt::FindDirectChildrenOnly))
			return;
		auto *watch = new EnabledWatch(control);
		connect(control, &QQuickItem::enabledChanged, watch, &EnabledWatch::remake);
		connect(accessible, SIGNAL(roleChanged()), watch, SLOT(remake()));
	}

private:
	explicit EnabledWatch(QQuickItem *control) : QObject(control) {}

private slots:
	void remake()
	{
		if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(parent()))
			QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
		if (!QAccessible::isActive())
			return;
		QAccessible::State changed;
		changed.disabled = true;
		QAccessibleStateChangeEvent event(parent(), changed);
		QAccessible::updateAccessibility(&event);
	}
};

/* Asked before Qt Quick's (which answers for the class QQuickItem, met
 * last as the tree climbs an item's classes): ours for a control that is
 * disabled now; Qt Quick's for the others. */
QAccessibleInterface *disabledControlFactory(const QString &, QObject *object)
{
	if (!object || !object->isQuickItemType())
		return nullptr;
	auto *item = static_cast<QQuickItem *>(object);
	QObject *accessible = accessibleAttachedOf(item);
	if (!accessible)
		return nullptr;
	const bool control = isControlRole(accessible->property("role").toInt());
	if (!control && !item->inherits("QQuickControl") && !item->inherits("QQuickTextInput"))
		return nullptr;
	EnabledWatch::follow(item, accessible);
	return control && !item->isEnabled() ? new DisabledControl(item) : nullptr;
}

} // namespace

void installDisabledControls()
{
	QAccessible::installFactory(disabledControlFactory);
}

#include "disabledcontrols.moc"
