// A tick at each turn of a minute of the wall clock (wallclock.h), for the
// texts that read "now" ("just now", "3 min ago", "Today"), so that they
// move on as the clock does: only while they are on screen, and at once
// when they come back on screen after a turn. Nothing runs while they are
// not shown. Interface thread only.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

class MinuteTick : public QObject
{
	Q_OBJECT

public:
	explicit MinuteTick(QObject *parent = nullptr);

	/* The texts are on screen, or no longer. */
	void setShown(bool shown);
	bool shown() const { return shown_; }

signals:
	/* A minute turned since the texts were last told (or they never
	 * were); newDay: the day may have turned too. */
	void turned(bool newDay);

private:
	/* Tells of a turn since the last, and waits for the next. */
	void check();

	QTimer *const timer_;
	/* When the texts were last told; invalid: never. */
	QDateTime told_;
	bool shown_ = false;
};
