// The core log and the SIP trace: rotating files with credentials masked
// (redact.h). A link or any other thing that is not the program's own
// file, found where a file is opened or rotated, is replaced by a new
// file and told in the core log. Records may come from any thread.
#pragma once

#include "compat.h"

int  logfile_init(void);
void logfile_close(void);

/* One record of the core log: level word and log line. Of a line repeated
 * in a flood only the first few are written, then their count
 * (logrepeat.h). */
void logfile_log(const char *level, const char *text);

/* Opens the SIP trace at path (8 MiB, 3 rotated files) or closes it. */
int  logfile_set_trace(const char *path);
/* The SIP trace as the setting "logs.sip_trace" asks: "sip-trace.log"
 * beside the core log, from the moment "log.file" names it. */
void logfile_trace_follow(bool on);
bool logfile_trace_on(void);
void logfile_trace(bool tx, const char *transport, const char *src,
		   const char *dst, const struct pl *msg);
