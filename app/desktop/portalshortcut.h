// One global shortcut as the desktop portal's GlobalShortcuts interface
// exchanges it (D-Bus signature (sa{sv})), and the two translations between
// Qt's key texts ("Ctrl+Alt+A") and the portal's ("CTRL+ALT+a" asked for,
// "<Control><Alt>a" described back).
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

struct PortalShortcut {
	QString id;
	QVariantMap options;
};
Q_DECLARE_METATYPE(PortalShortcut)

QDBusArgument &operator<<(QDBusArgument &arg, const PortalShortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &arg, PortalShortcut &shortcut);

/* Registers the marshalling of PortalShortcut and of its list; idempotent. */
void registerPortalShortcutTypes();

/* Qt's key text to the portal's preferred trigger: "Ctrl+Alt+A" gives
 * "CTRL+ALT+a", "Meta+Shift+F9" gives "LOGO+SHIFT+F9". */
QString portalTrigger(const QString &keyText);

/* The portal's description of a bound trigger to a key text for the
 * screens: "<Control><Alt>a" gives "Ctrl+Alt+A"; a description without
 * modifiers in angle brackets is returned as it is. */
QString keyTextOfTrigger(const QString &description);
