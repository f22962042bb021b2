// The line-key layout: the keys placed for this computer, or the default
// keys made from the lines, the contacts marked for watching and one park
// key, each with the state of its lamp.
#pragma once

#include "corefeatures.h"

enum {
	KEY_NUMBER_MAX = 39,
};

struct keys_build {
	struct odict *keys;      /* array of key objects, in slot order */
	struct odict *targets;   /* array of the lamp targets the keys need */
	const char *account;     /* the key account (default line), or none */
	unsigned n;
};

/* The placements for this device or endpoint id, by slot (the first of
 * several with one slot); false when none is for this computer. */
bool keys_build_placed(struct keys_build *b, const struct odict *placements,
		       const char *device_id, const char *endpoint_id);
/* Line keys, watched contacts, and the park key of the key account. */
void keys_build_default(struct keys_build *b);
