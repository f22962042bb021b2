// Floods of one log line, collapsed into a count.
#include "logrepeat.h"

#include <algorithm>
#include <new>

void LogRepeats::tell(const Line &l, Say say, void *arg)
{
	if (!l.left_out)
		return;
	try {
		say(l.level,
		    l.text + " [repeated " + std::to_string(l.left_out) +
			    " more times]",
		    arg);
	}
	catch (const std::bad_alloc &) {
		/* The count is lost, never the log. */
	}
}

bool LogRepeats::admit(std::string_view level, std::string_view text,
		       uint64_t now_ms, Say say, void *arg)
{
	const auto ended = [now_ms](const Line &l) {
		return now_ms - l.since >= LOGREPEAT_WINDOW_MS;
	};
	for (const Line &l : lines_)
		if (ended(l))
			tell(l, say, arg);
	std::erase_if(lines_, ended);

	const auto same = std::find_if(lines_.begin(), lines_.end(),
				       [&](const Line &l) {
					       return l.text == text &&
						      l.level == level;
				       });
	if (same != lines_.end()) {
		if (same->written < LOGREPEAT_BURST) {
			++same->written;
			return true;
		}
		++same->left_out;
		return false;
	}

	/* A new line: the oldest one followed makes room. */
	if (lines_.size() >= LOGREPEAT_LINES) {
		const auto oldest = std::min_element(
			lines_.begin(), lines_.end(),
			[](const Line &a, const Line &b) {
				return a.since < b.since;
			});
		tell(*oldest, say, arg);
		lines_.erase(oldest);
	}
	try {
		lines_.push_back({std::string(level), std::string(text), now_ms,
				  1, 0});
	}
	catch (const std::bad_alloc &) {
		/* Not followed: written all the same. */
	}
	return true;
}

void LogRepeats::flush(Say say, void *arg)
{
	for (const Line &l : lines_)
		tell(l, say, arg);
	lines_.clear();
}
