// Start at login: an XDG autostart entry that starts the program hidden in
// the tray, kept in step with the core setting "ui.auto_start"; and the
// desktop integration of an AppImage run (icons and desktop entry copied
// into the user's data folder). Interface thread only.
#pragma once

#include <QByteArray>
#include <QString>

class CoreBridge;

namespace AutoStart {

/* APPIMAGE when set and non-empty, else the executable's path. */
QString program();
/* <user config folder>/autostart/com.sulvan.ilo.desktop */
QString entry();
/* The program path as one argument of a desktop entry's Exec line: quoted
 * when it holds a character the Exec syntax reserves, and escaped for the
 * entry's string value. */
QString execArgument(const QString &path);
/* The whole entry for the current program. */
QByteArray content();
/* on: writes the entry atomically; off: removes it (true when absent). */
bool set(bool on);
/* The entry exists and starts the current program. */
bool isSet();

} // namespace AutoStart

/* Brings the entry in line with "ui.auto_start" once the core has reported
 * its settings, and logs each change. */
void syncAutoStart(CoreBridge *core);

/* syncAutoStart now and at every report of the core's settings, whichever
 * keys it changes: an entry left by another program path, or one that
 * could not be written, is mended at the next report rather than at the
 * next start. */
void followAutoStart(CoreBridge *core);

/* Writes bytes to path only when its content differs; true when written. */
bool writeIfChanged(const QString &path, const QByteArray &bytes);

/* With APPIMAGE and APPDIR set: the AppImage's icons and desktop entry
 * into the user's data folder, the entry pointed at the AppImage. */
void integrateAppImage();
