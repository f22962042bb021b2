// Pictures made ready for an MMS: a JPEG or PNG that is small enough goes
// as it is; any other picture but a GIF is re-encoded as a JPEG of at most
// 1280 pixels a side that weighs at most 600 KiB when it can, into the
// folder "mms" of the application's cache. Whatever can't be read, decoded
// or written goes as the given file, for the core's own checks to decide.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

namespace mms {

/* A picture goes unchanged at or under this many bytes... */
constexpr qint64 maxBytes = 614400;
/* ...and this many pixels a side; re-encoded ones are scaled to fit it. */
constexpr int maxSide = 1280;

/* Where re-encoded pictures go: the folder "mms" of the application's
 * writable cache location. */
QString cacheFolder();

/* The path of a picture ready for an MMS: path itself, or a new JPEG in
 * cacheFolder() named after the file ("<base>-<8 hex digits>.jpg").
 * Decodes and encodes on the calling thread: the interface thread uses
 * pictures() instead. */
QString picture(const QString &path);

/* The same, with re-encoded pictures written into folder (created when
 * missing). Safe on any thread. */
QString picture(const QString &path, const QString &folder);

/* picture() of each path, one after the other on Qt's global thread pool.
 * The future carries one result per path, at the path's index; its
 * progress counts the pictures done out of paths.size(). The cache folder
 * is found here, on the calling thread. */
QFuture<QString> pictures(const QStringList &paths);

} // namespace mms
