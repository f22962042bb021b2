// Floods of one line in the interface log (a headset reporting without
// end): of the identical lines (same level, same text) within a window the
// first few are written and the rest only counted; once the window has
// passed one line tells how many were left out, so that a flood cannot
// push the older history out of the file. Interface thread only.
#pragma once

#include <QList>
#include <QString>

#include <functional>

class LogRepeats
{
public:
	static constexpr qint64 windowMs = 10000;
	static constexpr int burst = 10;     /* identical lines written per window */
	static constexpr int followed = 32;  /* distinct lines followed at once */

	/* Receives (level, "<text> [repeated N more times]"). */
	using Say = std::function<void(const QString &level, const QString &text)>;

	/* Whether the line is to be written, at nowMs on a monotonic clock;
	 * windows that ended by then are told of first. */
	bool admit(const QString &level, const QString &text, qint64 nowMs,
		   const Say &say);
	/* Tells of every line still counted and forgets them all. */
	void flush(const Say &say);

private:
	struct Line {
		QString level;
		QString text;
		qint64 since;
		int written;
		int leftOut;
	};
	static void tell(const Line &line, const Say &say);

	QList<Line> lines_;
};
