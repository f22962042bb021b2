// The core's log level and SIP trace as the settings "logs.level" and
// "logs.sip_trace" ask.
#pragma once

#include "log.h"

/* The level a word names ("debug", "info", "warn", "error", any case);
 * "info" for any other. */
enum log_level core_log_level_of(const char *word);

/* Both follow their settings from here on (until the unfollow). */
void core_log_follow(void);
void core_log_unfollow(void);
