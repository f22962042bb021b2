// The engine's levelled log: every part of the engine and the core writes
// its lines here; registered handlers (the core's log file and "log"
// events) receive them on the logging thread.
#pragma once

#include "compat.h"

enum log_level {
	LEVEL_DEBUG = 0,
	LEVEL_INFO,
	LEVEL_WARN,
	LEVEL_ERROR,
};

typedef void (log_h)(uint32_t level, const char *msg);

struct log {
	struct le le;
	log_h *h;
};

void log_register_handler(struct log *logh);
void log_unregister_handler(struct log *logh);
void log_level_set(enum log_level level);
enum log_level log_level_get(void);
void log_enable_stdout(bool enable);
void log_enable_color(bool enable);

void _debug(const char *fmt, ...);
void _info(const char *fmt, ...);
void _warning(const char *fmt, ...);
