// A "message-summary" document (the body of a message-waiting NOTIFY):
// the lines the voicemail indicator reads, within the body's length.
#pragma once

#include "compat.h"

struct msgsummary {
	bool has_waiting;             /* a Messages-Waiting line was seen */
	bool waiting;
	struct pl message_account;    /* points into the body */
	uint32_t counts[4];           /* new, old, urgent new, urgent old */
};

void msgsummary_read(struct msgsummary *doc, const struct pl *body);
