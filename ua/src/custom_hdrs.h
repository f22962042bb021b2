// Custom header lists: ordered extra SIP header lines (name and value)
// that accounts, user agents, REGISTER clients and calls put into the
// requests they send.
#pragma once

#include "compat.h"

typedef int (custom_hdrs_h)(const struct pl *name, const struct pl *val,
			    void *arg);

/* Appends a header whose value is formatted from fmt (libre printf). */
int custom_hdrs_add(struct list *hdrs, const char *name, const char *fmt,
		    ...);
/* Calls h for each header in order until one returns non-zero. */
int custom_hdrs_apply(const struct list *hdrs, custom_hdrs_h *h, void *arg);
/* "%H" printer: every header as "name: value\r\n". */
int custom_hdrs_print(struct re_printf *pf, const struct list *hdrs);
/* Replaces dst with a copy of every header of src, in order. */
int custom_hdrs_copy(struct list *dst, const struct list *src);
