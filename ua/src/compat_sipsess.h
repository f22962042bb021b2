// What libre 1.1.0's INVITE sessions leave to their user, done beside them
// (compat_sipsess_*.cpp).
#pragma once

#include "compat.h"

/* ---- answers from other forks (compat_sipsess_fork.cpp) -----------------
 * A proxy that forks an INVITE passes on every 2xx: libre 1.1.0 keeps the
 * first and drops the others unacknowledged, so that a second phone that
 * answered stays in a dialog until its own time-out. RFC 3261 13.2.2.4:
 * each is acknowledged and its dialog ended with a BYE. */

enum {
	/* Other forks of one INVITE whose dialogs are ended. */
	SIPSESS_FORKS_MAX = 4,
};

/* The dialogs of an INVITE's other forks, being ended: at most
 * SIPSESS_FORKS_MAX; the 2xx of any further fork is ignored, and that
 * is said once. */
struct sipsess_forks {
	struct list dialogs;
	unsigned ignored;            /* forks past the bound */
};

void sipsess_forks_init(struct sipsess_forks *forks);
/* Forgets every dialog: their requests under way stop. */
void sipsess_forks_flush(struct sipsess_forks *forks);

/* msg: a 2xx to a session's INVITE from another fork than the session's
 * own (another To tag). The first time, it is acknowledged and its dialog
 * ended with a BYE (a challenge answered with authh and arg); a
 * retransmission is acknowledged again until that BYE is answered. forks
 * keeps those dialogs: the caller flushes it when its session ends. */
int sipsess_fork_answer(struct sipsess_forks *forks,
			const struct sip_msg *msg, sip_auth_h *authh,
			void *arg);

/* The session of an INVITE ended, while the INVITE's other forks may still
 * answer: a 2xx of any of them that comes within wait_ms (a proxy passes
 * them on while its INVITE transaction lasts) is acknowledged and its
 * dialog ended as sipsess_fork_answer does, found by the INVITE's Call-ID
 * and our From tag ltag. rtag: the To tag of the dialog the session kept,
 * whose 2xx stays libre's; NULL when it kept none. forks: the dialogs of
 * other forks already ended, moved here (it is left empty). arg is a mem
 * object, referenced meanwhile. */
int sipsess_fork_linger(struct sipsess_forks *forks, const char *callid,
			const char *ltag, const char *rtag, sip_auth_h *authh,
			void *arg, uint32_t wait_ms);
/* True when msg is a 2xx to the INVITE of an ended session (it was then
 * acknowledged, and its dialog ended). */
bool sipsess_fork_late_answer(const struct sip_msg *msg);
/* Forgets every ended session: before the SIP stack goes. */
void sipsess_fork_flush(void);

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

/* ---- redirects (compat_sipsess_reinvite.cpp) -----------------------------
 * libre 1.1.0 follows a 3xx to the INVITE that opens a session: it sends
 * the INVITE again to the first Contact, through the same route (an
 * outbound proxy that redirects gets it back, up to 16 times), and has no
 * handler to stop it. The INVITEs that open sessions pass through the same
 * place as re-INVITEs: a watcher sees each 3xx first and may take it.
 * libre then never hears of it: the session waits for nothing more, and
 * its owner ends it. */

/* A 3xx msg to the INVITE that opens sess; true when the watcher takes it.
 */
typedef bool (sipsess_redirect_h)(const struct sipsess *sess,
				  const struct sip_msg *msg);
/* Installs the one watcher (NULL: none). */
void sipsess_redirect_watch(sipsess_redirect_h *h);

/* The wait before a re-INVITE refused with 491 goes again: 2.1 to 4 s for
 * the owner of the dialog's Call-ID, else 0 to 2 s, in steps of 10 ms,
 * chosen by rnd (a random 32-bit value). */
uint32_t sipsess_glare_wait_ms(bool owner, uint32_t rnd);

/* ---- UPDATE (compat_sipsess_update.cpp) ----------------------------------
 * libre 1.1.0's sessions leave an UPDATE (RFC 3311) to the SIP stack,
 * which answers 501 although the Allow header names it. It is answered
 * here in the session's dialog, early or confirmed: without a body it
 * refreshes the session and gets 200; its Contact refreshes the dialog's
 * target. An offer gets 491 while one of ours waits for its answer, 500
 * with a Retry-After of 0 to 10 s while one of the peer's waits for ours,
 * else the answer of the session's offer handler (488 when that fails). */

/* What waits for its answer in a session when an UPDATE comes. */
enum sipsess_offers {
	SIPSESS_OFFERS_DONE,         /* nothing */
	SIPSESS_OFFER_OURS,          /* an offer of ours */
	SIPSESS_OFFER_THEIRS,        /* an offer of the peer */
};

/* The session of an UPDATE: its dialog, and its tags as its messages
 * carried them (libre makes a caller's dialog only with the 2xx, so that
 * an early dialog is known by them alone), its offers, its offer handler
 * (offerh, arg), the contact user and the headers of its answers (hdrh
 * with harg: Allow and Supported lines). */
struct sipsess_update_prm {
	struct sip_dialog *dlg;
	const char *ltag;
	const char *rtag;
	enum sipsess_offers offers;
	sipsess_offer_h *offerh;
	void *arg;
	const char *cuser;
	re_printf_h *hdrh;
	void *harg;
};

/* True when msg (an UPDATE whose Require tags and body type were
 * checked) belongs to the session's dialog; it is then answered. */
bool sipsess_update(const struct sipsess_update_prm *prm,
		    const struct sip_msg *msg);
