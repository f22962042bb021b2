// The audio source registry: capture drivers, allocated by driver name.
#pragma once

#include "compat.h"

struct ausrc;

struct ausrc_prm {
	uint32_t srate;
	uint8_t ch;
	uint32_t ptime;       /* ms */
	enum sample_fmt fmt;
	size_t duration;      /* ms */
};

/* Called on the driver's thread with every captured frame. */
typedef void (ausrc_read_h)(struct auframe *af, void *arg);
/* A driver failure, or err 0 when the source ended (a file played out). */
typedef void (ausrc_error_h)(int err, const char *str, void *arg);
/* The state is a reference-counted object; releasing it stops capture.
 * The driver may change prm to what it really delivers. */
typedef int (ausrc_alloc_h)(void **stp, const struct ausrc *as,
			    struct ausrc_prm *prm, const char *device,
			    ausrc_read_h *rh, ausrc_error_h *errh, void *arg);

struct ausrc {
	struct le le;
	const char *name;
	struct list dev_list;   /* struct mediadev */
	ausrc_alloc_h *alloch;
};

/* The module owns the record; releasing it unregisters it. */
int ausrc_register(struct ausrc **asp, struct list *ausrcl, const char *name,
		   ausrc_alloc_h *alloch);
/* The first source for a NULL or empty name, else the first of that name
 * (any case). */
const struct ausrc *ausrc_find(const struct list *ausrcl, const char *name);
/* ENOENT when no source matches, else the driver's result. */
int ausrc_alloc(void **stp, const struct list *ausrcl, const char *name,
		struct ausrc_prm *prm, const char *device, ausrc_read_h *rh,
		ausrc_error_h *errh, void *arg);
