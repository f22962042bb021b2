#include "minutetick.h"

#include "timetexts.h"
#include "wallclock.h"

#include <algorithm>

namespace {

constexpr qint64 minuteMs = 60000;

qint64 minuteOf(const QDateTime &t)
{
	const qint64 ms = t.toMSecsSinceEpoch();
	return ms / minuteMs - (ms % minuteMs < 0 ? 1 : 0);
}

} // namespace

MinuteTick::MinuteTick(QObject *parent) : QObject(parent), timer_(new QTimer(this))
{
	timer_->setSingleShot(true);
	/* A count turns at its second, which two texts of one call on two
	 * screens read alike only if both are told then. */
	timer_->setTimerType(Qt::PreciseTimer);
	connect(timer_, &QTimer::timeout, this, &MinuteTick::check);
}

void MinuteTick::setShown(bool shown)
{
	if (shown == shown_)
		return;
	shown_ = shown;
	if (shown)
		check();
	else
		timer_->stop();
}

void MinuteTick::countFrom(Moments moments)
{
	moments_ = std::move(moments);
	recount();
}

void MinuteTick::recount()
{
	if (shown_)
		check();
}

bool MinuteTick::countTurned(const QDateTime &from, const QDateTime &to) const
{
	if (!moments_)
		return false;
	const QList<qint64> moments = moments_();
	return std::any_of(moments.begin(), moments.end(), [&](qint64 t) {
		const qint64 next = TimeTexts::nextCount(t, from);
		return next > 0 && next * 1000 <= to.toMSecsSinceEpoch();
	});
}

qint64 MinuteTick::nextCountMs(const QDateTime &now) const
{
	qint64 soonest = 0;
	if (moments_)
		for (const qint64 t : moments_()) {
			const qint64 next = TimeTexts::nextCount(t, now);
			if (next > 0 && (soonest == 0 || next < soonest))
				soonest = next;
		}
	return soonest * 1000;
}

void MinuteTick::check()
{
	const QDateTime now = wallclock::now();
	if (!told_.isValid() || minuteOf(now) != minuteOf(told_) || countTurned(told_, now)) {
		/* Any other date is a new day, one that the clock was set back
		 * to as well. */
		const bool newDay = !told_.isValid() || now.date() != told_.date();
		told_ = now;
		emit turned(newDay);
		if (!shown_)
			return;
	}
	/* Just past the next turn; a timer that fires early finds the same
	 * minute and waits again. */
	const qint64 ms = now.toMSecsSinceEpoch();
	qint64 next = (minuteOf(now) + 1) * minuteMs;
	if (const qint64 count = nextCountMs(now); count > 0)
		next = std::min(next, count);
	timer_->start(int(next - ms) + 1);
}
