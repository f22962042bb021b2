// The recorder's per-call tap state and the module parts the hooks use.
#pragma once

#include "callrec.h"

/* Per call (a mem_ object released with the call's audio): one reference
 * to the call's recording, in the module's list of open recordings. Core
 * thread, except that the hooks read rec. */
struct callrec_tap_state {
	struct le le;
	struct recording *rec;
	char call_id[128];
};

int  callrec_tap_alloc(void **statep, struct audio *au, void *arg);
/* Queues a record of kind with a copy of data. */
void callrec_queue_bytes(struct recording *rec, uint8_t kind,
			 const void *data, size_t len);
