// The device names that an audio driver offers.
#pragma once

#include "compat.h"

struct mediadev {
	struct le le;
	char *name;
};

/* Adds a device unless one of that name (any case) is listed. */
int mediadev_add(struct list *dev_list, const char *name);
