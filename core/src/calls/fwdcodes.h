// Changes of a line's forward made with the desk phones' feature codes
// (**100, **101, **102): short hidden calls, one after the other, each of
// which the server must answer. The first code that the server refuses,
// or leaves unanswered, ends the change as failed. One change at a time;
// core thread only.
#pragma once

#include "compat.h"
#include "bevent.h"
#include "fwddoc.h"

struct call;
struct ua;

/* How a change ended: done (error NULL), or the error word "refused"
 * (the server answered scode), "unreachable" (no answer from the server
 * at all) or "failed" (the call could not be made, or was not answered
 * in time). */
struct fwd_outcome {
	const char *error;
	uint16_t scode;
};

/* The end of a change: its line and the state it was to set. */
typedef void (fwdcodes_done_h)(struct ua *ua, const struct fwd_state *st,
			       const struct fwd_outcome *out);

/* Dials the codes that set st on ua's line (taking a reference to ua);
 * doneh reports the end, later, never from inside this call. EBUSY while
 * a change is under way, ENOMEM. */
int  fwdcodes_start(struct ua *ua, const struct fwd_state *st,
		    fwdcodes_done_h *doneh);
bool fwdcodes_busy(void);
/* The call is the current feature-code call, or one is being placed. */
bool fwdcodes_is_code_call(const struct call *call);
/* Takes an agent event of a feature-code call: true when it was one. */
bool fwdcodes_event(enum bevent_ev ev, struct call *call);
/* Drops the change under way without reporting it. */
void fwdcodes_close(void);

/* A code that the user dialled as a call to uri (its user part: "**100",
 * "**101" or "**102", then "#" as is or written "%23", then digits or
 * nothing), once the server took it: changes st as the code does and
 * returns true; false for any other address, or when the code clears a
 * forward that st does not hold. */
bool fwdcodes_dialled(struct fwd_state *st, const char *uri);
