// Date, time and duration texts for the screens, in the language in force
// (the language argument is kept for the screens' calls and not read).
#include "corebridge.h"

#include "graphemes.h"
#include "isolate.h"
#include "timetexts.h"

#include <algorithm>
#include <cmath>

namespace {

/* Far beyond any calendar date, and still safe to subtract from now. */
constexpr double farSeconds = 1e15;

/* The screens pass whatever they hold: a fraction is cut off, and a value
 * that is no time at all reads as the epoch. */
qint64 wholeSeconds(double epochSec)
{
	if (!std::isfinite(epochSec))
		return 0;
	return qint64(std::clamp(epochSec, -farSeconds, farSeconds));
}

} // namespace

QString CoreBridge::formatDay(double epochSec, const QString &) const
{
	return TimeTexts::day(wholeSeconds(epochSec),
			      QDateTime::currentDateTime(), locale());
}

QString CoreBridge::formatTime(double epochSec, const QString &) const
{
	return TimeTexts::time(wholeSeconds(epochSec),
			       QDateTime::currentDateTime(), locale());
}

QString CoreBridge::formatWhen(double epochSec, const QString &) const
{
	return TimeTexts::when(wholeSeconds(epochSec),
			       QDateTime::currentDateTime(), locale());
}

QString CoreBridge::formatUntil(double epochSec, const QString &) const
{
	return TimeTexts::until(wholeSeconds(epochSec),
				QDateTime::currentDateTime(), locale());
}

QString CoreBridge::formatDuration(int seconds, const QString &) const
{
	return TimeTexts::duration(seconds);
}

QString CoreBridge::isolated(const QString &text) const
{
	return bidi::isolated(text);
}

QStringList CoreBridge::graphemes(const QString &text) const
{
	return graphemes::split(text);
}
