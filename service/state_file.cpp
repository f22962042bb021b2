/*
 * Reads and replaces a state file as a whole. New text goes to a temporary file beside it, which
 * is renamed over the old one only after a full write and a good close, so a failed write leaves
 * the old state in place.
 */
#include "state_file.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace svc {

std::string read_state_file(const std::string &path, bool &exists)
{
	std::ifstream in(path, std::ios::binary);
	// Tells a file that can't be opened from an empty one, as both give "".
	exists = in.good();
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

bool write_state_file(const std::string &path, const std::string &text)
{
	const std::string tmp = path + ".tmp";
	const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	if (fd < 0)
		return false;
	const bool written = write(fd, text.data(), text.size()) == (ssize_t)text.size();
	const bool closed = close(fd) == 0;
	return written && closed && rename(tmp.c_str(), path.c_str()) == 0;
}

} // namespace svc
