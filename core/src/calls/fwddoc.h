// Forwarding state of a line: the destination forms "forward.set" takes
// and the as-feature-event documents the server sends.
#pragma once

#include "compat.h"

enum {
	FWD_TO_MAX = 31,
	FWD_MODE_MAX = 9,
};

struct fwd_state {
	char mode[FWD_MODE_MAX + 1];  /* "off", "internal", "external" */
	char to[FWD_TO_MAX + 1];      /* digits */
	bool confirm;
};

/* The destination of "forward.set" for mode "internal" or "external":
 * digits, with blanks, brackets, '+', '-' and '.' skipped. 0, or EINVAL
 * with *error "invalid_number" or "self" (internal to own_user). */
int fwd_number_parse(struct fwd_state *st, const char *mode, const char *to,
		     bool confirm, const char *own_user, const char **error);

/* A NOTIFY body (multipart: the Content-Type's type is "multipart"):
 * true when it sets the state, false when the state stays as it was. */
bool fwddoc_read(struct fwd_state *st, const struct pl *body,
		 bool multipart);
