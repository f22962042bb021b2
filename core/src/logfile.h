// The core log and the SIP trace: rotating files with credentials masked.
// Records may come from any thread.
#pragma once

#include "compat.h"

int  logfile_init(void);
void logfile_close(void);

/* One record of the core log: level word and log line. */
void logfile_log(const char *level, const char *text);

/* Opens the SIP trace at path (8 MiB, 3 rotated files) or closes it. */
int  logfile_set_trace(const char *path);
/* The SIP trace as the setting "logs.sip_trace" asks: "sip-trace.log"
 * beside the core log, from the moment "log.file" names it. */
void logfile_trace_follow(bool on);
bool logfile_trace_on(void);
void logfile_trace(bool tx, const char *transport, const char *src,
		   const char *dst, const struct pl *msg);

/* "%H" printer of text with passwords, tokens and authorization headers
 * masked, and the same into a new string. */
int redact(struct re_printf *pf, const char *text);
int redact_dup(char **out, const char *text);
