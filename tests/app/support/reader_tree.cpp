/*
 * Flattens a window's accessibility tree into a list, which the searches and the printed form then
 * go through. The tree is walked afresh on each call, so a result shows one moment only. The
 * interfaces belong to Qt and must not be deleted, or kept beyond the life of their objects.
 */
#include "reader_tree.h"

#include <QMetaEnum>
#include <QQuickWindow>

namespace {

void walk(QAccessibleInterface *iface, QList<QAccessibleInterface *> &out)
{
	for (int i = 0; i < iface->childCount(); ++i) {
		QAccessibleInterface *child = iface->child(i);
		// Skipping the child skips all that is under it as well.
		if (!child || child->state().invisible)
			continue;
		out << child;
		walk(child, out);
	}
}

} // namespace

void screenReaderStarts()
{
	QAccessible::setActive(true);
}

QList<QAccessibleInterface *> shownObjects(QQuickWindow *window)
{
	QList<QAccessibleInterface *> out;
	// A window without an interface gives an empty list.
	if (QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window))
		walk(root, out);
	return out;
}

QAccessibleInterface *shownObject(QQuickWindow *window, QAccessible::Role role, const QString &name)
{
	for (QAccessibleInterface *o : shownObjects(window))
		if (o->role() == role && o->text(QAccessible::Name) == name)
			return o;
	return nullptr;
}

QList<QAccessibleInterface *> shownOfRole(QQuickWindow *window, QAccessible::Role role)
{
	QList<QAccessibleInterface *> out;
	for (QAccessibleInterface *o : shownObjects(window))
		if (o->role() == role)
			out << o;
	return out;
}

QString spoken(const QString &drawn)
{
	// Only the dot with two spaces on each side is replaced: "Anna  ·  12:30" becomes "Anna,
	// 12:30".
	return QString(drawn).replace(QStringLiteral("  \u00B7  "), QStringLiteral(", "));
}

QString roleName(QAccessible::Role role)
{
	// A value that the enum doesn't name gives an empty string.
	return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

QString readOut(QQuickWindow *window)
{
	QStringList lines;
	for (QAccessibleInterface *o : shownObjects(window)) {
		// A full line reads "ListItem: Anna | Missed call [focused]".
		QString line = roleName(o->role()) + ": " + o->text(QAccessible::Name);
		const QString description = o->text(QAccessible::Description);
		if (!description.isEmpty())
			line += " | " + description;
		const QAccessible::State state = o->state();
		if (state.focused)
			line += " [focused]";
		if (state.checked)
			line += " [checked]";
		lines << line;
	}
	return lines.join('\n');
}
