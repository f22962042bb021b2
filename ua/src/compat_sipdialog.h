// A dialog made again for the same request keeps what the first one drew.
// libre 1.1.0's sip_dialog_alloc draws a new dialog's From tag, first CSeq
// and Call-ID itself and takes none of them from its caller: an INVITE
// sent again through another server (RFC 3261 8.1.3.5: the same Call-ID,
// From and To, a CSeq one higher) would go out as another call. The draws
// that sip_dialog_alloc makes are kept here, and the next dialog may take
// those of an earlier one instead (compat_sipdialog.cpp).
#pragma once

#include "compat.h"

/* What sip_dialog_alloc drew for one dialog: its 64-bit draws in order
 * (the From tag and the Call-ID) and its 16-bit one (the CSeq before its
 * first request). */
struct sip_dialog_draws {
	uint64_t wide[2];
	uint16_t cseq;
	bool valid;                  /* a whole dialog's draws */
};

/* The draws of the last dialog this thread made. */
struct sip_dialog_draws sip_dialog_last_draws(void);
/* The next dialog this thread makes takes d's draws (when d is valid). */
void sip_dialog_redraw(const struct sip_dialog_draws *d);
