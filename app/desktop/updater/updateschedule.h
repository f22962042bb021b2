// When the updater looks at the feed by itself: once in this computer's
// minute of the night window, or after a day (plus the window) without
// any check.
#pragma once

#include <QSettings>
#include <QString>

namespace release {

/* The computer's minute of the night: "update/night_minute" when it lies
 * in [start, start + length); otherwise a new one drawn uniformly in the
 * window, stored, and returned. */
int nightMinute(QSettings &settings, int start, int length);

/* The check a tick makes at now (ms since the epoch, local time zone):
 * "nightly" inside tonight's window [local midnight + minute, + length
 * minutes) when the last check came before the window's start; else
 * "daily" when now - lastCheck >= intervalMs + the window's length; else
 * empty. */
QString scheduledCheck(qint64 now, qint64 lastCheck, int minute, int lengthMinutes,
		       qint64 intervalMs);

} // namespace release
