// Dates, times and durations as the screens show them, in the language of
// the given locale, measured against the given "now". Every time of day
// the screens show comes from clock().
#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QString>

class TimeTexts
{
	Q_DECLARE_TR_FUNCTIONS(CoreBridge)

public:
	/* when() counts the minutes since a moment for this many seconds. */
	static constexpr qint64 countedSeconds = 3600;

	/* Times are whole seconds since the epoch, taken in local time. */
	static QString day(qint64 t, const QDateTime &now, const QLocale &loc);
	static QString time(qint64 t, const QDateTime &now, const QLocale &loc);
	static QString when(qint64 t, const QDateTime &now, const QLocale &loc);
	/* when() as short as a list's column needs it: the time within the
	 * day, else the day alone ("Yesterday", a weekday, the date in
	 * words without its weekday). */
	static QString listWhen(qint64 t, const QDateTime &now, const QLocale &loc);
	static QString until(qint64 t, const QDateTime &now, const QLocale &loc);
	/* A call as when() writes a moment, one rule wherever a call shows:
	 * counted from its end while that is within the hour ("just now",
	 * "3 min ago"), else its start ("9:15 AM", "yesterday, 9:15 AM"). */
	static QString callWhen(qint64 started, qint64 ended, const QDateTime &now, const QLocale &loc);
	/* The same as time() writes a moment, for a list under day headers:
	 * a start of another day is its time of day alone. */
	static QString callTime(qint64 started, qint64 ended, const QDateTime &now, const QLocale &loc);
	/* The first moment after now (seconds since the epoch) at which
	 * when(t) counts another minute ("1 min ago" becomes "2 min ago",
	 * "59 min ago" a time of day), or starts counting (t, a time to
	 * come); 0 when it counts none. Its other changes come at turns of
	 * the wall clock's minutes. */
	static qint64 nextCount(qint64 t, const QDateTime &now);
	/* One moment of a list without day headers: the time of day for a
	 * time of today, else the day as day() writes it and the time of day
	 * ("9 h 15", "Hier, 9 h 15", "mercredi 14 janvier, 9 h 15"); with
	 * withDate, always the short date and the time of day ("26-01-14,
	 * 9 h 15"). */
	static QString moment(qint64 t, const QDateTime &now, const QLocale &loc,
			      bool withDate);
	static QString duration(int seconds);
	/* A time of day, written one way per language wherever the screens
	 * show one: "4:15 AM" in English, "4 h 15" in French. */
	static QString clock(const QTime &time, const QLocale &loc);
	/* Whatever the screens or the rows hold as a time: a fraction is cut
	 * off, and a value that is no time at all reads as the epoch. */
	static qint64 wholeSeconds(double epochSec);
};
