// The audio player registry: playback drivers, allocated by driver name.
#pragma once

#include "compat.h"

struct auplay;

struct auplay_prm {
	uint32_t srate;
	uint8_t ch;
	uint32_t ptime;       /* ms */
	enum sample_fmt fmt;
};

/* Called on the driver's thread with a frame to fill for playing. */
typedef void (auplay_write_h)(struct auframe *af, void *arg);
/* The state is a reference-counted object; releasing it stops playback. */
typedef int (auplay_alloc_h)(void **stp, const struct auplay *ap,
			     struct auplay_prm *prm, const char *device,
			     auplay_write_h *wh, void *arg);

struct auplay {
	struct le le;
	const char *name;
	struct list dev_list;   /* struct mediadev */
	auplay_alloc_h *alloch;
};

/* The module owns the record; releasing it unregisters it. */
int auplay_register(struct auplay **app, struct list *auplayl,
		    const char *name, auplay_alloc_h *alloch);
/* The first player for a NULL or empty name, else the first of that name
 * (any case). */
const struct auplay *auplay_find(const struct list *auplayl, const char *name);
/* ENOENT when no player matches, EINVAL without a rate or channels, else
 * the driver's result. */
int auplay_alloc(void **stp, const struct list *auplayl, const char *name,
		 struct auplay_prm *prm, const char *device,
		 auplay_write_h *wh, void *arg);
