// The driver's commands as they come on a stream: each ends at a line
// break or at a NUL byte (a NUL ends the command it is in, never the next
// one). A command longer than its bound is passed over as it arrives,
// never held whole: only its first bytes are kept, to say which it was.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct command_lines {
	/* Bytes of one command: far above any command's size. */
	size_t max = 4u << 20;
	/* Each command that fits, without its end; empty ones are skipped. */
	std::function<void(const std::string &command)> command;
	/* Each command longer than max, by its first max bytes. */
	std::function<void(const std::string &head)> too_long;
};

/* Reads fd to its end, handing over every command. 0 at the end of the
 * input, or the error of a read that failed. */
int command_lines_read(int fd, const command_lines &lines);
