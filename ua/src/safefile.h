// Opening files in folders that other programs of the user can write to
// (the logs, the data folder, the downloads): never through a symbolic
// link, never blocking on a FIFO or a device, and only regular files. The
// checks are made on the open descriptor, which is then the one used.
#pragma once

#include <cstdint>

/* Opens the regular file at path for reading, without blocking. With own
 * set the file must be one of the program's own: a symbolic link at path
 * is refused (ELOOP), and so is a file with other hard links (EMLINK);
 * without it links are followed (a file the user chose). 0 with the
 * descriptor in *fdp (the caller closes it) and the file's size in *sizep
 * (may be NULL), or the error: the system's, EINVAL for a file that is not
 * a regular one. */
int safe_open_read(int *fdp, const char *path, bool own, uint64_t *sizep);

/* Opens the file at path for appending with mode 0600, creating it when
 * missing. Anything else found there (a symbolic link, a file with other
 * hard links, a FIFO, a socket, a device) is removed and replaced by a
 * new empty file, never opened through, and *replaced (may be NULL) is
 * set; a folder is refused (EISDIR). 0 with the descriptor in *fdp and the
 * file's size in *sizep (may be NULL), or the error: the system's, EEXIST
 * when something took the name again between the removal and the
 * creation. */
int safe_open_append(int *fdp, const char *path, uint64_t *sizep,
		     bool *replaced);

/* Creates an empty file at path with mode 0600 for writing, removing first
 * whatever is there (an earlier file, or a link, is never opened); a
 * folder is refused (EISDIR). 0 with the descriptor in *fdp, or the
 * error. */
int safe_create(int *fdp, const char *path);
