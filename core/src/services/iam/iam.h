// The sign-in client as the other clients see it: the user's access token
// for the service, refreshed on demand. Core thread only.
#pragma once

#include "compat.h"

/* err 0 with the token (valid during the call only), or an error with
 * null: EACCES when signed out or the refresh was refused. */
typedef void (iam_token_h)(int err, const char *token, void *arg);

/* Hands a valid access token to h, inside the call or later from the
 * event loop. */
void iam_token(iam_token_h *h, void *arg);
bool iam_signed_in(void);
/* The service refused the token: the next iam_token refreshes it. */
void iam_token_rejected(void);
