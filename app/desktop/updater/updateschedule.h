// When the updater looks at the feed by itself: once in this computer's
// minute of the night window, or after a day (plus the window) without
// any check. A time it stored that lies after now was stored before the
// clock was set back: it tells nothing of how long ago that was, and
// counts as no time at all (a check is due, a prompt or a "Later" is
// over), so that setting the clock back never stops the checks.
#pragma once

#include <QString>

class SettingsFile;

namespace release {

/* The computer's minute of the night: "update/night_minute" when it lies
 * in [start, start + length); otherwise a new one drawn uniformly in the
 * window, stored, and returned. */
int nightMinute(SettingsFile &settings, int start, int length);

/* The check a tick makes at now (ms since the epoch, local time zone):
 * "nightly" inside tonight's window [local midnight + minute, + length
 * minutes) when the last check came before the window's start; else
 * "daily" when now - lastCheck >= intervalMs + the window's length; else
 * empty. A last check after now counts as none. */
QString scheduledCheck(qint64 now, qint64 lastCheck, int minute, int lengthMinutes,
		       qint64 intervalMs);

/* Whether the stored time at (ms since the epoch) lies less than spanMs
 * before now: false for one after now. */
bool recent(qint64 now, qint64 at, qint64 spanMs);

} // namespace release
