// The engine's levelled log.
#include "log.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

namespace {

enum { LOG_LINE_SIZE = 8192 };

std::atomic<int> log_min{LEVEL_INFO};
bool log_stdout = true;
bool log_color = true;
struct list log_handlers = LIST_INIT;

/* A line buffer that keeps what fits and drops the rest: a long line is
 * cut, not lost (libre's snprintf gives up on the whole line instead). */
struct line_buf {
	char *p;
	size_t size;
	size_t len;
};

int line_put(const char *p, size_t size, void *arg)
{
	struct line_buf *lb = (struct line_buf *)arg;
	const size_t room = lb->size - 1 - lb->len;
	const size_t n = size < room ? size : room;

	memcpy(lb->p + lb->len, p, n);
	lb->len += n;
	return 0;
}

void vlog(enum log_level level, const char *fmt, va_list ap)
{
	char buf[LOG_LINE_SIZE];
	struct line_buf lb = {buf, sizeof(buf), 0};

	if ((int)level < log_min.load(std::memory_order_relaxed))
		return;
	if (re_vhprintf(fmt, ap, line_put, &lb))
		return;
	buf[lb.len] = '\0';

	if (log_stdout) {
		const bool red = log_color && level >= LEVEL_WARN;
		(void)re_fprintf(stdout, "%s%s%s", red ? "\033[31m" : "", buf,
				 red ? "\033[;m" : "");
	}

	/* The next record is taken first: a handler may unregister itself. */
	struct le *le = log_handlers.head;
	while (le) {
		struct log *lg = (struct log *)le->data;
		le = le->next;
		if (lg->h)
			lg->h(level, buf);
	}
}

} // namespace

void log_register_handler(struct log *logh)
{
	if (!logh)
		return;
	list_append(&log_handlers, &logh->le, logh);
}

void log_unregister_handler(struct log *logh)
{
	if (!logh)
		return;
	list_unlink(&logh->le);
}

void log_level_set(enum log_level level)
{
	log_min.store(level, std::memory_order_relaxed);
}

enum log_level log_level_get(void)
{
	return (enum log_level)log_min.load(std::memory_order_relaxed);
}

void log_enable_stdout(bool enable)
{
	log_stdout = enable;
}

void log_enable_color(bool enable)
{
	log_color = enable;
}

void _debug(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vlog(LEVEL_DEBUG, fmt, ap);
	va_end(ap);
}

void _info(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vlog(LEVEL_INFO, fmt, ap);
	va_end(ap);
}

void _warning(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vlog(LEVEL_WARN, fmt, ap);
	va_end(ap);
}
