// A tick at each turn of a minute of the wall clock (wallclock.h), for the
// texts that read "now" ("just now", "3 min ago", "Today"), so that they
// move on as the clock does: only while they are on screen, and at once
// when they come back on screen after a turn. A text that counts the
// minutes since a moment ("3 min ago") turns when that count does, which
// is seldom at a turn of the clock's minute: the tick comes then too, for
// the moments it is given. Nothing runs while they are not shown.
// Interface thread only.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class MinuteTick : public QObject
{
	Q_OBJECT

public:
	explicit MinuteTick(QObject *parent = nullptr);

	/* The texts are on screen, or no longer. */
	void setShown(bool shown);
	bool shown() const { return shown_; }

	/* The moments (seconds since the epoch) that the texts count the
	 * minutes from, asked for at each tick. */
	using Moments = std::function<QList<qint64>()>;
	void countFrom(Moments moments);
	/* The moments changed (a call came): the next tick is worked out
	 * again. */
	void recount();

signals:
	/* A minute turned since the texts were last told (or they never
	 * were); newDay: the day may have turned too. */
	void turned(bool newDay);

private:
	/* Tells of a turn since the last, and waits for the next. */
	void check();
	/* A count of minutes from one of the moments turned after from and
	 * by to. */
	bool countTurned(const QDateTime &from, const QDateTime &to) const;
	/* The next turn of a count of minutes after now, in ms since the
	 * epoch; 0 when none comes. */
	qint64 nextCountMs(const QDateTime &now) const;

	QTimer *const timer_;
	Moments moments_;
	/* When the texts were last told; invalid: never. */
	QDateTime told_;
	bool shown_ = false;
};
