// Crash-safe JSON state files under the core's data directory.
#pragma once

#include "compat.h"

int store_read(const char *name, struct odict **out);
int store_write(const char *name, const struct odict *obj);
int store_remove(const char *name);

int json_print(char **out, const struct odict *obj);
int odict_dup(struct odict **out, const struct odict *src);
int odict_copy_entry(struct odict *dst, const char *key,
		     const struct odict_entry *e);
