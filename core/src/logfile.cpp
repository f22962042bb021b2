// Placeholder log files.
#include "logfile.h"

int logfile_init(void)
{
	return 0;
}

void logfile_close(void)
{
}

void logfile_log(const char *level, const char *text)
{
}

int logfile_set_trace(const char *path)
{
	return path ? ENOSYS : 0;
}

bool logfile_trace_on(void)
{
	return false;
}

void logfile_trace(bool tx, const char *transport, const char *src,
		   const char *dst, const struct pl *msg)
{
}
