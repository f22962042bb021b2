#include "maskedpasswordfield.h"

#include "itemtreeparent.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

/* TextInput.Normal, the echo mode that shows what is typed. */
constexpr int normalEcho = 0;

/* A password field as the tree reads it: the name and description given
 * in QML (Accessible.name), the field's box, focus and cursor; its text
 * only as it shows. */
class MaskedPasswordField : public ItemTreeLeaf, public QAccessibleTextInterface,
			    public QAccessibleActionInterface
{
public:
	explicit MaskedPasswordField(QQuickItem *item) : ItemTreeLeaf(item) {}

	QAccessible::Role role() const override { return QAccessible::EditableText; }

	using ItemTreeLeaf::text;

	QAccessible::State state() const override
	{
		QAccessible::State state = shownState();
		state.focusable = true;
		state.passwordEdit = true;
		state.focused = item()->hasActiveFocus();
		state.disabled = !item()->isEnabled();
		state.readOnly = item()->property("readOnly").toBool();
		return state;
	}

	void *interface_cast(QAccessible::InterfaceType type) override
	{
		if (type == QAccessible::TextInterface)
			return static_cast<QAccessibleTextInterface *>(this);
		if (type == QAccessible::ActionInterface)
			return static_cast<QAccessibleActionInterface *>(this);
		return ItemTreeLeaf::interface_cast(type);
	}

	/* The text, as it shows. */
	QString text(int startOffset, int endOffset) const override
	{
		return masked().mid(startOffset, endOffset - startOffset);
	}
	int characterCount() const override { return item()->property("length").toInt(); }
	int cursorPosition() const override { return item()->property("cursorPosition").toInt(); }
	void setCursorPosition(int position) override { item()->setProperty("cursorPosition", position); }
	int selectionCount() const override { return selectionStart() == selectionEnd() ? 0 : 1; }
	void selection(int index, int *startOffset, int *endOffset) const override
	{
		const bool one = index == 0 && selectionCount() == 1;
		*startOffset = one ? selectionStart() : 0;
		*endOffset = one ? selectionEnd() : 0;
	}
	void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
	void removeSelection(int) override { QMetaObject::invokeMethod(item(), "deselect"); }
	void setSelection(int, int startOffset, int endOffset) override
	{
		QMetaObject::invokeMethod(item(), "select", Q_ARG(int, startOffset), Q_ARG(int, endOffset));
	}
	QRect characterRect(int offset) const override
	{
		QRectF box;
		QMetaObject::invokeMethod(item(), "positionToRectangle", Q_RETURN_ARG(QRectF, box), Q_ARG(int, offset));
		return onScreen(box);
	}
	int offsetAtPoint(const QPoint &point) const override
	{
		const QPointF local = item()->mapFromGlobal(QPointF(point));
		int offset = -1;
		QMetaObject::invokeMethod(item(), "positionAt", Q_RETURN_ARG(int, offset), Q_ARG(qreal, local.x()),
					  Q_ARG(qreal, local.y()));
		return offset;
	}
	/* By character, or the whole: a masked text has no words or lines
	 * (Qt's own search for their bounds never ends in one). */
	QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
			     int *endOffset) const override
	{
		const int count = characterCount();
		*startOffset = type == QAccessible::CharBoundary ? qBound(0, offset, count) : 0;
		*endOffset = type == QAccessible::CharBoundary ? qMin(*startOffset + 1, count) : count;
		return text(*startOffset, *endOffset);
	}
	QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
				 int *endOffset) const override
	{
		if (type != QAccessible::CharBoundary || offset <= 0) {
			*startOffset = *endOffset = -1;
			return {};
		}
		return textAtOffset(offset - 1, type, startOffset, endOffset);
	}
	QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
				int *endOffset) const override
	{
		if (type != QAccessible::CharBoundary || offset + 1 >= characterCount()) {
			*startOffset = *endOffset = -1;
			return {};
		}
		return textAtOffset(offset + 1, type, startOffset, endOffset);
	}
	void scrollToSubstring(int, int) override {}
	QString attributes(int offset, int *startOffset, int *endOffset) const override
	{
		*startOffset = offset;
		*endOffset = offset;
		return {};
	}

	QStringList actionNames() const override { return {setFocusAction()}; }
	void doAction(const QString &action) override
	{
		if (action == setFocusAction())
			item()->forceActiveFocus();
	}
	QStringList keyBindingsForAction(const QString &) const override { return {}; }

protected:
	QString value() const override { return masked(); }

private:
	/* One mask character for each character typed. */
	QString masked() const
	{
		const QString mask = item()->property("passwordCharacter").toString();
		return QString(characterCount(), mask.isEmpty() ? QChar(u'*') : mask.front());
	}
	int selectionStart() const { return item()->property("selectionStart").toInt(); }
	int selectionEnd() const { return item()->property("selectionEnd").toInt(); }
};

/* Follows a text field's echo mode, set after the field is made (and
 * perhaps already given to the tree as one that shows what is typed):
 * the field's object in the tree is made anew when next asked for, as
 * the mode now says. */
class EchoWatch : public QObject
{
	Q_OBJECT

public:
	static void follow(QQuickItem *field)
	{
		if (field->findChild<EchoWatch *>(QString(), Qt::FindDirectChildrenOnly))
			return;
		auto *watch = new EchoWatch(field);
		QQmlProperty(field, QStringLiteral("echoMode")).connectNotifySignal(watch, SLOT(remake()));
	}

private:
	explicit EchoWatch(QQuickItem *field) : QObject(field) {}

private slots:
	void remake()
	{
		if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(parent()))
			QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
	}
};

/* Asked before Qt Quick's (which answers for the class QQuickItem, met
 * last as the tree climbs an item's classes): the masked field for a
 * text field that hides what is typed; Qt Quick's for the others. */
QAccessibleInterface *maskedPasswordFieldFactory(const QString &, QObject *object)
{
	if (!object || !object->isQuickItemType() || !object->inherits("QQuickTextInput"))
		return nullptr;
	auto *field = static_cast<QQuickItem *>(object);
	EchoWatch::follow(field);
	if (field->property("echoMode").toInt() == normalEcho)
		return nullptr;
	return new MaskedPasswordField(field);
}

} // namespace

void installMaskedPasswordFields()
{
	QAccessible::installFactory(maskedPasswordFieldFactory);
}

#include "maskedpasswordfield.moc"
