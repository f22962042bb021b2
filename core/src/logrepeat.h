// Floods of one log line: of the identical lines (same level, same text)
// within a window, the first few are written and the rest only counted;
// when the window has passed, one line tells how many were left out, so
// that a flood cannot push the older history out of the rotated files.
// Not locked: its owner (the log file's lock) serialises the calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum {
	LOGREPEAT_WINDOW_MS = 10000,
	LOGREPEAT_BURST = 10,   /* identical lines written per window */
	LOGREPEAT_LINES = 32,   /* distinct lines followed at once */
};

class LogRepeats {
public:
	/* Receives a line that tells of the lines left out:
	 * (level, "<text> [repeated N more times]"). */
	using Say = void (*)(const std::string &level, const std::string &text,
			     void *arg);

	/* Whether the line is to be written, at now_ms on a monotonic clock;
	 * windows that ended by then are told of first. */
	bool admit(std::string_view level, std::string_view text,
		   uint64_t now_ms, Say say, void *arg);
	/* Tells of every line still counted and forgets them all. */
	void flush(Say say, void *arg);

private:
	struct Line {
		std::string level;
		std::string text;
		uint64_t since;     /* start of its window */
		uint32_t written;
		uint32_t left_out;
	};
	static void tell(const Line &l, Say say, void *arg);

	std::vector<Line> lines_;
};
