/*
 * Writes and reads one shortcut as a D-Bus structure and translates key texts in both directions.
 * The two stream operators must handle the same members in the same order, since the structure
 * carries no names. Qt D-Bus calls them only for types registered with it, so the registration has
 * to run before a shortcut travels in a message.
 */
#include "portalshortcut.h"

#include <QDBusMetaType>
#include <QRegularExpression>

QDBusArgument &operator<<(QDBusArgument &arg, const PortalShortcut &shortcut)
{
	arg.beginStructure();
	arg << shortcut.id << shortcut.options;
	arg.endStructure();
	return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, PortalShortcut &shortcut)
{
	arg.beginStructure();
	arg >> shortcut.id >> shortcut.options;
	arg.endStructure();
	return arg;
}

void registerPortalShortcutTypes()
{
	qDBusRegisterMetaType<PortalShortcut>();
	qDBusRegisterMetaType<QList<PortalShortcut>>();
}

QString portalTrigger(const QString &keyText)
{
	static const QList<std::pair<QString, QString>> modifiers = {
		{QStringLiteral("Ctrl"), QStringLiteral("CTRL")},
		{QStringLiteral("Alt"), QStringLiteral("ALT")},
		{QStringLiteral("Shift"), QStringLiteral("SHIFT")},
		{QStringLiteral("Meta"), QStringLiteral("LOGO")},
	};
	QStringList out;
	// Each piece is compared without regard to case, so "ctrl + A" gives "CTRL+a": a single
	// character is lowered, while a longer key name such as F9 stays as written.
	for (const QString &raw : keyText.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
		const QString piece = raw.trimmed();
		QString mapped = piece.size() == 1 ? piece.toLower() : piece;
		for (const auto &[qt, portal] : modifiers)
			if (piece.compare(qt, Qt::CaseInsensitive) == 0)
				mapped = portal;
		out << mapped;
	}
	return out.join(QLatin1Char('+'));
}

QString keyTextOfTrigger(const QString &description)
{
	// Group 1 takes the whole run of bracketed modifiers and group 2 the key up to the next blank
	// or angle bracket. Text around them is dropped: "Press <Control><Alt>a" gives
	// "<Control><Alt>" and "a".
	static const QRegularExpression trigger(
		QStringLiteral("((?:<[A-Za-z_]+>)+)([^\\s<>]+)"));
	static const QRegularExpression modifier(QStringLiteral("<([A-Za-z_]+)>"));
	static const QHash<QString, QString> names = {
		{QStringLiteral("control"), QStringLiteral("Ctrl")},
		{QStringLiteral("primary"), QStringLiteral("Ctrl")},
		{QStringLiteral("ctrl"), QStringLiteral("Ctrl")},
		{QStringLiteral("alt"), QStringLiteral("Alt")},
		{QStringLiteral("shift"), QStringLiteral("Shift")},
		{QStringLiteral("super"), QStringLiteral("Super")},
		{QStringLiteral("meta"), QStringLiteral("Meta")},
	};
	const QRegularExpressionMatch m = trigger.match(description);
	if (!m.hasMatch())
		return description;
	QStringList parts;
	auto it = modifier.globalMatch(m.captured(1));
	while (it.hasNext()) {
		const QString name = it.next().captured(1).toLower();
		// A modifier that the table lacks keeps its lowercased name: "<Hyper>x" gives "hyper+X".
		parts << names.value(name, name);
	}
	const QString key = m.captured(2);
	parts << (key.size() == 1 ? key.toUpper() : key);
	return parts.join(QLatin1Char('+'));
}
