#include "minutetick.h"

#include "wallclock.h"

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

void MinuteTick::check()
{
	const QDateTime now = wallclock::now();
	if (!told_.isValid() || minuteOf(now) != minuteOf(told_)) {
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
	timer_->start(int((minuteOf(now) + 1) * minuteMs - ms) + 1);
}
