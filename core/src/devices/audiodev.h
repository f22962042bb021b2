// The audio device list and choice, and what the device modules share.
#pragma once

#include "compat.h"

struct mixer_info;
struct mixer_dev;

/* The microphone in use among the mixer's inputs: the configured source
 * device when the configured source driver is the mixer's driver, else the
 * mixer's default input; NULL when none of that name (or uid) is listed. */
const struct mixer_dev *audiodev_mic(const struct mixer_info *info);

/* Calls h for every device of every driver in the list of sources or
 * players; the first error of h ends the walk. */
typedef int (audiodev_h)(const char *driver, const char *name, void *arg);
int audiodev_each(const struct list *drivers, audiodev_h *h, void *arg);

/* {"source", "player", "alert"}, each {"driver", "name"}, from the
 * configuration, added to o under "selected". */
int audiodev_selected_add(struct odict *o);

/* Stops a playback without its finish handler and clears the handle. */
struct play;
void audiodev_play_stop(struct play **playp);

/* The device watch queries the mixer at its next tick (devwatch.cpp). */
void devwatch_recheck(void);
