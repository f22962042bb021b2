// Inside the sign-in client: the redirect handling that the loopback
// listener and "iam.callback" share.
#pragma once

#include "compat.h"

/* Handles the query of a redirect to the pending sign-in: 0 when the code
 * exchange started; EALREADY none pending, EACCES the server reported an
 * error (the sign-in ended), EPROTO no code or another state (it stays
 * pending), else the exchange's start error. */
int iam_redirect(const struct pl *query);
