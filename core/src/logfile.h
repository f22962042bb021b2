// The core log and the SIP trace: rotating files with credentials masked.
#pragma once

#include "compat.h"

int  logfile_init(void);
void logfile_close(void);
void logfile_log(const char *level, const char *text);
int  logfile_set_trace(const char *path);
bool logfile_trace_on(void);
void logfile_trace(bool tx, const char *transport, const char *src,
		   const char *dst, const struct pl *msg);

int redact(struct re_printf *pf, const char *text);
int redact_dup(char **out, const char *text);
