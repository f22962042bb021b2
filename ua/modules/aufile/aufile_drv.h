// The file drivers of the "aufile" module.
#pragma once

#include "auplay.h"
#include "ausrc.h"

/* The sources' message queue to the main loop: made and released with the
 * module, on the main loop's thread. */
int  aufile_src_start(void);
void aufile_src_stop(void);

/* Plays the WAV file named by device as the microphone. Without a read
 * handler it only fills in the file's rate and channels. */
int aufile_src_alloc(void **stp, const struct ausrc *as,
		     struct ausrc_prm *prm, const char *device,
		     ausrc_read_h *rh, ausrc_error_h *errh, void *arg);

/* Writes everything played into the WAV file named by device
 * ("speaker.wav" when empty). */
int aufile_play_alloc(void **stp, const struct auplay *ap,
		      struct auplay_prm *prm, const char *device,
		      auplay_write_h *wh, void *arg);
