// Floods of one line in the interface log, collapsed into a count.
#include "logrepeats.h"

#include <algorithm>

void LogRepeats::tell(const Line &line, const Say &say)
{
	if (line.leftOut)
		say(line.level, QStringLiteral("%1 [repeated %2 more times]")
					.arg(line.text)
					.arg(line.leftOut));
}

bool LogRepeats::admit(const QString &level, const QString &text,
		       qint64 nowMs, const Say &say)
{
	// Repeats don't renew since, so a steady flood is told of window by window.
	const auto ended = [nowMs](const Line &line) {
		return nowMs - line.since >= windowMs;
	};
	for (const Line &line : std::as_const(lines_))
		if (ended(line))
			tell(line, say);
	lines_.removeIf(ended);
	for (Line &line : lines_) {
		if (line.text != text || line.level != level)
			continue;
		// The first line came in with written at 1, so nine more pass: of 13 within the window ten
		// are written and leftOut ends at 3.
		if (line.written < burst) {
			++line.written;
			return true;
		}
		++line.leftOut;
		return false;
	}
	// A 33rd distinct line pushes out the one whose window began first, whose count the erase
	// would otherwise lose.
	if (lines_.size() >= followed) {
		const auto oldest = std::min_element(
			lines_.begin(), lines_.end(),
			[](const Line &a, const Line &b) { return a.since < b.since; });
		tell(*oldest, say);
		lines_.erase(oldest);
	}
	lines_.append({level, text, nowMs, 1, 0});
	return true;
}

void LogRepeats::flush(const Say &say)
{
	for (const Line &line : std::as_const(lines_))
		tell(line, say);
	lines_.clear();
}
