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

/* ---- re-INVITE outcomes (compat_sipsess_reinvite.cpp) --------------------
 * libre 1.1.0 retries a re-INVITE refused with 491 after a fixed 3 s (owner
 * of the dialog's Call-ID) or 1 s, where RFC 3261 14.1 asks for a random
 * wait, so that two sides whose re-INVITEs crossed do not cross again. The
 * re-INVITEs of established sessions pass through here (the link wraps
 * sip_drequestf): a watcher sees each final response first and may take
 * it. libre then never hears of that response: the request is over, and
 * the session may send another. */

/* The final response msg (or the error err, without one) to a re-INVITE
 * of sess; true when the watcher takes it. */
typedef bool (sipsess_reinvite_h)(const struct sipsess *sess, int err,
				  const struct sip_msg *msg);
/* Installs the one watcher (NULL: none). */
void sipsess_reinvite_watch(sipsess_reinvite_h *h);

/* The wait before a re-INVITE refused with 491 goes again: 2.1 to 4 s for
 * the owner of the dialog's Call-ID, else 0 to 2 s, in steps of 10 ms,
 * chosen by rnd (a random 32-bit value). */
uint32_t sipsess_glare_wait_ms(bool owner, uint32_t rnd);
