// Date, time and duration texts for the screens, in the language in force
// (the language argument is kept for the screens' calls and not read), and
// the clock that running times are counted on.
#include "corebridge.h"

#include "graphemes.h"
#include "isolate.h"
#include "monoclock.h"
#include "timetexts.h"
#include "wallclock.h"

QString CoreBridge::formatDay(double epochSec, const QString &) const
{
	return TimeTexts::day(TimeTexts::wholeSeconds(epochSec),
			      wallclock::now(), locale());
}

QString CoreBridge::formatTime(double epochSec, const QString &) const
{
	return TimeTexts::time(TimeTexts::wholeSeconds(epochSec),
			       wallclock::now(), locale());
}

QString CoreBridge::formatWhen(double epochSec, const QString &) const
{
	return TimeTexts::when(TimeTexts::wholeSeconds(epochSec),
			       wallclock::now(), locale());
}

QString CoreBridge::formatUntil(double epochSec, const QString &) const
{
	return TimeTexts::until(TimeTexts::wholeSeconds(epochSec),
				wallclock::now(), locale());
}

QString CoreBridge::formatMoment(double epochSec, bool withDate, const QString &) const
{
	return TimeTexts::moment(TimeTexts::wholeSeconds(epochSec),
				 wallclock::now(), locale(), withDate);
}

QString CoreBridge::formatDuration(int seconds, const QString &) const
{
	return TimeTexts::duration(seconds);
}

QString CoreBridge::formatClock(int minuteOfDay) const
{
	return TimeTexts::clock(QTime(minuteOfDay / 60 % 24, minuteOfDay % 60), locale());
}

double CoreBridge::monotonicMs() const
{
	return double(::monotonicMs());
}

QString CoreBridge::isolated(const QString &text) const
{
	return bidi::isolated(text);
}

QStringList CoreBridge::graphemes(const QString &text) const
{
	return graphemes::split(text);
}
