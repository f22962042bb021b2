// Lists of JSON objects as the service clients keep them.
#pragma once

#include "compat.h"

#include <vector>

/* Adds to o, under key, an array of the objects of items, in order. */
int svc_add_objects(struct odict *o, const char *key,
		    const std::vector<struct odict *> &items);
