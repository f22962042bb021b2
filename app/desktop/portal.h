// Names of the freedesktop desktop portal and notification services, and
// the time-out of every call the interface thread makes to them: short, so
// that a missing or hung service never stalls the screens (the bus's own
// default is 25 s).
#pragma once

#include <QString>

namespace Portal {

constexpr int timeoutMs = 1000;

inline QString service() { return QStringLiteral("org.freedesktop.portal.Desktop"); }
inline QString path() { return QStringLiteral("/org/freedesktop/portal/desktop"); }
inline QString settingsInterface() { return QStringLiteral("org.freedesktop.portal.Settings"); }

inline QString notifyService() { return QStringLiteral("org.freedesktop.Notifications"); }
inline QString notifyPath() { return QStringLiteral("/org/freedesktop/Notifications"); }
inline QString notifyInterface() { return QStringLiteral("org.freedesktop.Notifications"); }

} // namespace Portal
