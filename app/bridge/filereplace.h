// A file in a folder that others can change, its content replaced whole
// and never through what stands at its name: the content goes to a fresh
// temporary file beside it (created anew, so a link or a FIFO planted
// there is neither followed nor waited on), is synced, and that file is
// renamed over the name (which replaces a link or a FIFO there, never
// its target); then the folder is synced. Any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace filereplace {

/* Writes content as the file at path, readable and writable by the user
 * alone: 0 with written the new file's status, or the error (nothing at
 * path changed, no temporary file left). */
int replace(const QString &path, const QByteArray &content, struct stat &written);

/* Writes content to a new file open at fd, readable and writable by the
 * user alone, syncs it and closes fd: 0 or the error. st, when given,
 * gets the file's status. */
int fill(int fd, const QByteArray &content, struct stat *st = nullptr);

/* Syncs the folder of path, so that a rename in it lasts. */
void syncFolder(const QString &path);

} // namespace filereplace
