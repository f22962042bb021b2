// Commands split from a stream, each bounded.
#include "commandlines.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

bool ends_command(char c)
{
	return c == '\n' || c == '\0';
}

/* One command being gathered: its bytes up to the bound, and whether it
 * went past it. */
struct gathered {
	std::string text;
	bool over = false;
};

void take(gathered &g, const char *p, size_t n, size_t max)
{
	const size_t room = max - g.text.size();
	if (n > room)
		g.over = true;
	g.text.append(p, std::min(n, room));
}

void hand_over(gathered &g, const command_lines &lines)
{
	if (g.over)
		lines.too_long(g.text);
	else if (!g.text.empty())
		lines.command(g.text);
	g.text.clear();
	g.over = false;
}

} // namespace

int command_lines_read(int fd, const command_lines &lines)
{
	char buf[65536];
	gathered g;
	/* Room for the longest command at once: a long one never has its
	 * text copied while it grows, and pages it never reaches are never
	 * touched. */
	g.text.reserve(lines.max);
	for (;;) {
		const ssize_t n = read(fd, buf, sizeof(buf));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			const int err = n < 0 ? errno : 0;
			hand_over(g, lines);
			return err;
		}
		const char *p = buf, *end = buf + n;
		while (p < end) {
			const char *stop = std::find_if(p, end, ends_command);
			take(g, p, (size_t)(stop - p), lines.max);
			if (stop == end)
				break;
			hand_over(g, lines);
			p = stop + 1;
		}
	}
}
