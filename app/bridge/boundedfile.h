// Files read whole by the interface, judged before they are read: only a
// regular file, of at most a given size, opened so that a FIFO or a device
// in its place never makes the open wait, and read through the descriptor
// that was judged. What is judged unfit can be kept aside under a name of
// its own. Any thread.
#pragma once

#include <QByteArray>
#include <QString>

namespace boundedfile {

enum class Links {
	Follow, /* a file the user named (a CA bundle behind a link) */
	Refuse, /* a file of the program's own in a folder others can change */
};

/* Opens path and judges what was opened: 0 with its descriptor (the
 * caller closes it) and size, or the error: ELOOP for a link that links
 * refuses, EISDIR for a folder, EINVAL for anything else that is no
 * regular file, EFBIG for one larger than max. fd is -1 only when nothing
 * was opened. */
int openJudged(const QString &path, qint64 max, Links links, int &fd, qint64 &size);

/* The whole of the file open at fd (as openJudged judged it, size its
 * size then), stopped at max when it grows while it is read: 0, or the
 * error (out empty). fd stays open. */
int readOpen(int fd, qint64 size, qint64 max, QByteArray &out);

/* The whole of the file at path, judged by openJudged first and stopped
 * at max when it grows while it is read: 0, or the error (out empty). */
int readAll(const QString &path, qint64 max, Links links, QByteArray &out);

/* Moves whatever is at path (a link itself, never its target) aside to
 * "<path>.unreadable-<UTC time>" (a number added when that name is taken),
 * never over another file: 0 with aside set, or with aside empty when
 * there is nothing at path; else the error. */
int keepAside(const QString &path, QString &aside);

} // namespace boundedfile
