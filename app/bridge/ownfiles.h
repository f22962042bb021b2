// The interface's files in folders that other programs of the user can
// write to (its log, the logs it lists for a report): never opened through
// a symbolic link, and only regular files of its own. Any thread.
#pragma once

#include <QString>

namespace ownfiles {

/* Whether path names a regular file that no other name leads to: not a
 * symbolic link, not a file with other hard links, not a FIFO, a socket,
 * a device or a folder. */
bool isOwnFile(const QString &path);

/* Opens path for appending with mode 0600, creating it when missing.
 * Anything else found there (a symbolic link, a file with other hard
 * links, a FIFO, a socket) is removed and replaced by a new empty file,
 * never opened through, and *replaced is set; a folder is refused. The
 * descriptor, or -1 with errno set. */
int openAppend(const QString &path, bool *replaced);

/* Renames from to to without following a link and without ever copying
 * (QFile::rename falls back to a copy that reads through links). */
bool rename(const QString &from, const QString &to);

} // namespace ownfiles
