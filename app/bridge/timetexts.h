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
	/* Times are whole seconds since the epoch, taken in local time. */
	static QString day(qint64 t, const QDateTime &now, const QLocale &loc);
	static QString time(qint64 t, const QDateTime &now, const QLocale &loc);
	static QString when(qint64 t, const QDateTime &now, const QLocale &loc);
	/* when() as short as a list's column needs it: the time within the
	 * day, else the day alone ("Yesterday", a weekday, a short date). */
	static QString listWhen(qint64 t, const QDateTime &now, const QLocale &loc);
	static QString until(qint64 t, const QDateTime &now, const QLocale &loc);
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
