// Inside the state store: what its files share. Core thread only.
#pragma once

#include "compat.h"

enum {
	STORE_PATH_MAX = 1024,          /* characters of "<data dir>/<name>" */
	STORE_COMPANION_MAX = STORE_PATH_MAX + 32,
	STORE_HASH_SIZE = 32,
	STORE_DEPTH_MAX = 16,
};

/* "<data dir>/<name>" into buf; ENOENT for a refused name, ENAMETOOLONG. */
int  store_path(char *buf, size_t size, const char *name);
/* path followed by suffix, into buf of STORE_COMPANION_MAX characters. */
void store_companion(char *buf, const char *path, const char *suffix);

/* A new buffer with the whole of the regular file at path, opened
 * without following a link; ELOOP for a link, EISDIR for a folder,
 * EINVAL for anything else that is no regular file. */
int  store_load(const char *path, struct mbuf **out);

/* Moves the file at path aside to "<path>.unreadable-<UTC time>" (a
 * number added when that name is taken), whose name goes into aside; 0
 * with aside empty when there is no file. The store's record of what the
 * file holds is forgotten. */
int  store_keep_aside(const char *name, const char *path, char *aside,
		      size_t size);
