// Figures of this process from /proc.
#include "proc_stats.h"

#include <cstdio>

long proc_rss_kib(void)
{
	long kib = 0;
	FILE *f = fopen("/proc/self/status", "r");
	char line[256];
	while (f && fgets(line, sizeof(line), f))
		if (sscanf(line, "VmRSS: %ld", &kib) == 1)
			break;
	if (f)
		fclose(f);
	return kib;
}
