// The engine's levelled log.
#include "log.h"

#include <atomic>
#include <cstdarg>

namespace {

std::atomic<int> log_min{LEVEL_INFO};
bool log_stdout = true;
bool log_color = true;
struct list log_handlers = LIST_INIT;

void vlog(enum log_level level, const char *fmt, va_list ap)
{
	char buf[8192];

	if ((int)level < log_min.load(std::memory_order_relaxed))
		return;
	if (re_vsnprintf(buf, sizeof(buf), fmt, ap) < 0)
		return;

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
