// The frame handler of a driver's stream, shared by the "coreaudio" and
// "audiounit" drivers: the sound system's thread takes it with its
// argument under the lock, and the driver's destructor clears it first,
// so a callback that starts after that calls nothing.
#pragma once

#include "compat.h"

#include <mutex>

struct auframe;

/* The player's write handler and the source's read handler alike. */
typedef void (ca_frame_h)(struct auframe *af, void *arg);

struct ca_handler {
	std::mutex lock;
	ca_frame_h *h;
	void *arg;
};

void ca_handler_set(struct ca_handler *ch, ca_frame_h *h, void *arg);
void ca_handler_clear(struct ca_handler *ch);
/* The handler with its argument in *argp; NULL once cleared. */
ca_frame_h *ca_handler_get(struct ca_handler *ch, void **argp);
