// Figures of a process from /proc, for the benchmarks and for bounds that
// only a fault misses.
#pragma once

#include <sys/types.h>

/* Resident memory (VmRSS) in KiB; 0 when it can't be read. */
long proc_rss_kib(void);

/* The memory this process holds, in KiB: its resident memory, or, under
 * AddressSanitizer, what is allocated (freed memory waits there in a
 * quarantine of some 256 MB before it is used again). */
long proc_held_kib(void);

/* The highest resident memory (VmHWM) of the process pid so far, in KiB;
 * 0 when it can't be read. */
long proc_peak_rss_kib(pid_t pid);
