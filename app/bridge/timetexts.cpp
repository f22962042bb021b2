#include "timetexts.h"

#include <algorithm>
#include <cmath>

namespace {

/* Further than this many days, a date is shown as a date rather than as
 * a weekday. */
constexpr qint64 weekdayDays = 6;

QDateTime local(qint64 t)
{
	return QDateTime::fromSecsSinceEpoch(t);
}

QString shortTime(const QDateTime &dt, const QLocale &loc)
{
	return TimeTexts::clock(dt.time(), loc);
}

QString dateAndTime(const QString &date, const QDateTime &dt,
		    const QLocale &loc)
{
	return date + QStringLiteral(", ") + shortTime(dt, loc);
}

QString weekdayAndTime(const QDateTime &dt, const QLocale &loc)
{
	return dateAndTime(loc.toString(dt.date(), QStringLiteral("dddd")), dt,
			   loc);
}

QString shortDateAndTime(const QDateTime &dt, const QLocale &loc)
{
	return dateAndTime(loc.toString(dt.date(), QLocale::ShortFormat), dt,
			   loc);
}

/* Far beyond any calendar date, and still safe to subtract from now. */
constexpr double farSeconds = 1e15;

/* Seconds from t to now; a time in the future (unsigned on purpose) counts
 * as very far. */
quint64 since(qint64 t, const QDateTime &now)
{
	return quint64(now.toSecsSinceEpoch() - t);
}

/* A call's end as its texts count from it: never after now (its talk time
 * is the core's count, its start the wall clock's), unless it started
 * after now too (the clock set back since). */
qint64 endOf(qint64 started, qint64 ended, const QDateTime &now)
{
	return std::min(ended, std::max(started, now.toSecsSinceEpoch()));
}

} // namespace

qint64 TimeTexts::wholeSeconds(double epochSec)
{
	if (!std::isfinite(epochSec))
		return 0;
	return qint64(std::clamp(epochSec, -farSeconds, farSeconds));
}

QString TimeTexts::day(qint64 t, const QDateTime &now, const QLocale &loc)
{
	const QDate date = local(t).date();
	const QDate today = now.date();
	if (date == today)
		return tr("Today");
	if (date == today.addDays(-1))
		return tr("Yesterday");
	return loc.toString(date, date.year() == today.year()
					  ? QStringLiteral("dddd d MMMM")
					  : QStringLiteral("dddd d MMMM yyyy"));
}

QString TimeTexts::time(qint64 t, const QDateTime &now, const QLocale &loc)
{
	const QDateTime dt = local(t);
	return dt.date() == now.date() ? when(t, now, loc) : shortTime(dt, loc);
}

QString TimeTexts::when(qint64 t, const QDateTime &now, const QLocale &loc)
{
	const quint64 ago = since(t, now);
	if (ago < 60)
		return tr("just now");
	if (ago < quint64(countedSeconds))
		return tr("%n min ago", nullptr, int(ago / 60));

	const QDateTime dt = local(t);
	const QDate today = now.date();
	if (dt.date() == today)
		return shortTime(dt, loc);
	if (dt.date() == today.addDays(-1))
		return tr("yesterday, %1").arg(shortTime(dt, loc));
	/* Older than a week: the short date, as far ahead does. */
	if (dt.date().daysTo(today) > weekdayDays)
		return shortDateAndTime(dt, loc);
	return weekdayAndTime(dt, loc);
}

QString TimeTexts::callWhen(qint64 started, qint64 ended, const QDateTime &now, const QLocale &loc)
{
	const qint64 end = endOf(started, ended, now);
	return when(since(end, now) < quint64(countedSeconds) ? end : started, now, loc);
}

QString TimeTexts::callTime(qint64 started, qint64 ended, const QDateTime &now, const QLocale &loc)
{
	const qint64 end = endOf(started, ended, now);
	return since(end, now) < quint64(countedSeconds) ? when(end, now, loc) : time(started, now, loc);
}

qint64 TimeTexts::nextCount(qint64 t, const QDateTime &now)
{
	if (t > now.toSecsSinceEpoch())
		return t;
	const quint64 ago = since(t, now);
	return ago < quint64(countedSeconds) ? t + qint64(ago / 60 + 1) * 60 : 0;
}

QString TimeTexts::listWhen(qint64 t, const QDateTime &now, const QLocale &loc)
{
	const QDate date = local(t).date();
	const QDate today = now.date();
	if (date == today || date > today)
		return when(t, now, loc);
	if (date == today.addDays(-1))
		return tr("Yesterday");
	/* The date in words as the other lists write it, without its
	 * weekday ("29 December"); another year's with its month short
	 * ("29 Dec 2025"), so that the number beside it reads whole. */
	if (date.daysTo(today) > weekdayDays)
		return loc.toString(date, date.year() == today.year() ? QStringLiteral("d MMMM")
								       : QStringLiteral("d MMM yyyy"));
	return loc.toString(date, QStringLiteral("dddd"));
}

QString TimeTexts::until(qint64 t, const QDateTime &now, const QLocale &loc)
{
	const QDateTime dt = local(t);
	const QDate today = now.date();
	if (dt.date() == today)
		return shortTime(dt, loc);
	if (dt.date() == today.addDays(1))
		return tr("tomorrow, %1").arg(shortTime(dt, loc));
	if (today.daysTo(dt.date()) > weekdayDays)
		return shortDateAndTime(dt, loc);
	return weekdayAndTime(dt, loc);
}

QString TimeTexts::moment(qint64 t, const QDateTime &now, const QLocale &loc,
			  bool withDate)
{
	const QDateTime dt = local(t);
	if (withDate)
		return shortDateAndTime(dt, loc);
	return dt.date() == now.date() ? shortTime(dt, loc)
				       : dateAndTime(day(t, now, loc), dt, loc);
}

QString TimeTexts::clock(const QTime &time, const QLocale &loc)
{
	/* The patterns in the C locale: its "AM" and "PM" rather than the
	 * Canadian locale's "A.M." and "P.M.". */
	return time.toString(loc.language() == QLocale::English ? u"h:mm AP" : u"H 'h' mm");
}

QString TimeTexts::duration(int seconds)
{
	const int s = std::max(seconds, 0);
	const auto two = [](int v) {
		return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
	};
	if (s > 3599)
		return QStringLiteral("%1:%2:%3")
			.arg(QString::number(s / 3600), two(s / 60 % 60),
			     two(s % 60));
	return QStringLiteral("%1:%2").arg(QString::number(s / 60), two(s % 60));
}
