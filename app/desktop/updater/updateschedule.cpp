/*
 * Decides from stored times whether an automatic feed check is due, and keeps the minute at which
 * the night window opens.
 */
#include "updateschedule.h"

#include "settingsfile.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace release {

namespace {

constexpr qint64 minuteMs = 60000;

} // namespace

int nightMinute(SettingsFile &settings, int start, int length)
{
	const QString key = QStringLiteral("update/night_minute");
	const int stored = settings.value(key, -1).toInt();
	if (start <= stored && stored < start + length)
		return stored;
	// The bound is exclusive: start 120 and length 60 give 120 to 179, so the stored value passes
	// the test above next time.
	const int drawn = start + int(QRandomGenerator::system()->bounded(quint32(length)));
	settings.setValue(key, drawn);
	return drawn;
}

QString scheduledCheck(qint64 now, qint64 lastCheck, int minute, int lengthMinutes,
		       qint64 intervalMs)
{
	const qint64 midnight =
		QDateTime::fromMSecsSinceEpoch(now).date().startOfDay().toMSecsSinceEpoch();
	const qint64 nightStart = midnight + minute * minuteMs;
	const qint64 window = lengthMinutes * minuteMs;
	if (lastCheck > now)
		lastCheck = 0;
	// A check made since the window opened blocks a second nightly one.
	if (nightStart <= now && now < nightStart + window && lastCheck < nightStart)
		return QStringLiteral("nightly");
	// With a 24 h interval and a 60 min window, this falls due after 25 h.
	if (now - lastCheck >= intervalMs + window)
		return QStringLiteral("daily");
	return {};
}

bool recent(qint64 now, qint64 at, qint64 spanMs)
{
	return at <= now && now - at < spanMs;
}

} // namespace release
