// Whether a Call-ID that a server reports (in a dialog-info document) is
// one of this computer's own calls: a call of any line, diagnostics' test
// calls included, or one that ended lately, whose end the server may
// report after the call is gone here. Core thread only.
#pragma once

#include "compat.h"

struct call;

/* A call of this computer closed: its ids are kept among the last few. */
void owncalls_closed(const struct call *call);
/* Whether the Call-ID names a call of this computer, live or closed
 * lately. */
bool owncalls_has(const char *wanted);
/* Forgets the closed calls. */
void owncalls_forget(void);
