// Figures of this process from /proc, for the benchmarks.
#pragma once

/* Resident memory (VmRSS) in KiB; 0 when it can't be read. */
long proc_rss_kib(void);
