// Masking of credentials in text bound for log files, traces, events and
// support reports: authorization headers, bearer tokens, the values of
// secret-looking keys and media keys (SDES "inline:" keys, key-management
// data). Any thread; no state.
#pragma once

#include "compat.h"

/* "%H" printer of text with its credentials masked, the same for a
 * pointer-length text, and the same into a new string (ENOMEM, or EINVAL
 * without text). */
int redact(struct re_printf *pf, const char *text);
int redact_pl(struct re_printf *pf, const struct pl *text);
int redact_dup(char **out, const char *text);
