// What libre 1.1.0's INVITE sessions leave to their user, done beside them
// (compat_sipsess_*.cpp).
#pragma once

#include "compat.h"

/* ---- answers from other forks (compat_sipsess_fork.cpp) -----------------
 * A proxy that forks an INVITE passes on every 2xx: libre 1.1.0 keeps the
 * first and drops the others unacknowledged, so that a second phone that
 * answered stays in a dialog until its own time-out. RFC 3261 13.2.2.4:
 * each is acknowledged and its dialog ended with a BYE. */

/* msg: a 2xx to a session's INVITE from another fork than the session's
 * own (another To tag). The first time, it is acknowledged and its dialog
 * ended with a BYE (a challenge answered with authh and arg); a
 * retransmission is acknowledged again. forks keeps those dialogs: the
 * caller flushes it when its session ends. */
int sipsess_fork_answer(struct list *forks, const struct sip_msg *msg,
			sip_auth_h *authh, void *arg);
