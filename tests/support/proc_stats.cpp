// Figures of a process from /proc.
#include "proc_stats.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef __SANITIZE_ADDRESS__
/* AddressSanitizer's runtime (GCC installs no header for it). */
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace {

/* The number after the field name of /proc/<who>/status, in KiB. */
long status_kib(const std::string &who, const char *field)
{
	long kib = 0;
	const std::string path = "/proc/" + who + "/status";
	const std::string name = std::string(field) + ":";
	FILE *f = fopen(path.c_str(), "r");
	char line[256];
	while (f && fgets(line, sizeof(line), f))
		if (!name.compare(0, name.size(), line, std::min(name.size(), strlen(line)))) {
			kib = strtol(line + name.size(), nullptr, 10);
			break;
		}
	if (f)
		fclose(f);
	return kib;
}

} // namespace

long proc_rss_kib(void)
{
	return status_kib("self", "VmRSS");
}

long proc_held_kib(void)
{
#ifdef __SANITIZE_ADDRESS__
	return (long)(__sanitizer_get_current_allocated_bytes() / 1024);
#else
	return proc_rss_kib();
#endif
}

long proc_peak_rss_kib(pid_t pid)
{
	return status_kib(std::to_string(pid), "VmHWM");
}
