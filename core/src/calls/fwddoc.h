// Forwarding state of a line: the destination forms "forward.set" takes
// and the as-feature-event documents the server sends.
#pragma once

#include "compat.h"

enum {
	FWD_TO_MAX = 31,
	FWD_MODE_MAX = 9,
};

/* The feature code whose forward is in force: the outside number's
 * (**100, **101) or the extension's (**102); none when the forward is
 * off or the server told it. Each code alone clears its own forward. */
enum fwd_code {
	FWD_CODE_NONE = 0,
	FWD_CODE_OUTSIDE,
	FWD_CODE_EXTENSION,
};

struct fwd_state {
	char mode[FWD_MODE_MAX + 1];  /* "off", "internal", "external" */
	char to[FWD_TO_MAX + 1];      /* digits */
	bool confirm;
	enum fwd_code code;
};

/* The destination of "forward.set" for mode "internal" or "external":
 * digits, with blanks, brackets, '+', '-' and '.' skipped. 0, or EINVAL
 * with *error "invalid_number" or "self" (internal to own_user). */
int fwd_number_parse(struct fwd_state *st, const char *mode, const char *to,
		     bool confirm, const char *own_user, const char **error);

/* A NOTIFY body (multipart: the Content-Type's type is "multipart"):
 * true when the state is to be told, false for a forward of another kind
 * than "forwardImmediate" (the state stays as it was). A body without a
 * forwarding document (one of do-not-disturb alone) sets "off" when it
 * is multipart and leaves the state as it was otherwise; both are told. */
bool fwddoc_read(struct fwd_state *st, const struct pl *body,
		 bool multipart);

/* A forward to the digits, as the server tells one: "external" for 10
 * digits (11 with a leading "1", which is dropped), else "internal"
 * without confirmation. */
void fwd_state_to(struct fwd_state *st, const struct pl *digits,
		  bool confirm);
