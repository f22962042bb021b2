// The "coreaudio" driver: a player and a source on audio queues, on any
// device of the sound system named by the caller.
#pragma once

#include "auplay.h"
#include "ausrc.h"
#include "caqueue.h"

/* The player's queue: one buffer, filled again in the server's request
 * that played it (more would only add delay); the source's queue: three
 * buffers, so that a slow read handler does not lose captured audio. */
enum {
	COREAUDIO_PLAY_BUFFERS = 1,
	COREAUDIO_REC_BUFFERS = 3,
};

/* Format flags of a sample format: signed integer for 16 and 24 bits,
 * float for float, none for the others. */
uint32_t coreaudio_aufmt_to_formatflags(enum sample_fmt fmt);

/* Lists the names of the devices with streams in that direction into
 * dev_list, or, with uidp, finds the device named name (any case) and
 * gives its unique id (NULL when none; the caller releases it). */
int coreaudio_enum_devices(const char *name, struct list *dev_list,
			   char **uidp, bool is_input);

int coreaudio_player_alloc(void **stp, const struct auplay *ap,
			   struct auplay_prm *prm, const char *device,
			   auplay_write_h *wh, void *arg);
int coreaudio_recorder_alloc(void **stp, const struct ausrc *as,
			     struct ausrc_prm *prm, const char *device,
			     ausrc_read_h *rh, ausrc_error_h *errh,
			     void *arg);

/* A started audio queue of n buffers of one packet time on the named
 * device (none or "default": the system's own): a player's, its buffers
 * full of silence, or a source's, empty. ENODEV when the sound system
 * refuses the queue or its start. */
int coreaudio_queue_open(struct caq **qp, enum cab_dir dir,
			 const struct cab_desc *desc, const char *device,
			 struct caq_buf **bufv, size_t n, uint32_t ptime,
			 caq_h *h, void *arg);
