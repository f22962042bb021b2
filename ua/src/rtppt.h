// The payload types a stream takes in: a number that either side's SDP
// gives a codec of the call is that codec, known by the number our own
// SDP gives it (an answer may renumber a codec, and some peers send
// under the answer's numbers). Numbers neither side gives a codec of the
// call are not the call's. Built after each offer or answer.
//
// Not locked: its owner serialises the calls.
#pragma once

#include "compat.h"

enum { RTPPT_COUNT = 128 };

struct rtppt {
	int8_t local[RTPPT_COUNT];    /* our number; -1: not the call's */
};

/* Maps the numbers of the media line's local formats, then those of its
 * remote formats that matched a local one; none without a media line. */
void rtppt_update(struct rtppt *p, const struct sdp_media *m);
/* Our number of the codec that pt stands for, -1 when none. */
int  rtppt_local(const struct rtppt *p, uint8_t pt);
