// The small pictures of the user's shared links: one JPEG per link, its
// first picture with the shorter side brought down to 160 pixels, written
// off the interface thread.
#pragma once

#include <QFuture>
#include <QString>

namespace sharethumbs {

/* The shorter side of a thumbnail, in pixels; smaller pictures keep their
 * size. */
constexpr int side = 160;
/* The JPEG quality of thumbnails. */
constexpr int quality = 80;

/* Where the thumbnail of a link goes: folder + "/" + id + ".jpg". Empty
 * when the id is no plain file name (empty, "." or "..", longer than 64
 * characters, or holding "/", "\", "?", "#", "%" or a control character):
 * such a link gets no thumbnail. */
QString thumbPath(const QString &folder, const QString &id);

/* Writes the thumbnail of the picture source to target: decoded with its
 * stored orientation applied and, when both sides are longer than side,
 * at the size where the shorter one is side (proportions kept, rounded
 * down), transparency shown on white. Writes nothing when source can't be decoded or target is empty;
 * a thumbnail is never seen half written. Returns whether it was written.
 * Safe on any thread. */
bool save(const QString &source, const QString &target);

/* save() on Qt's global thread pool; the future carries its result. */
QFuture<bool> saveLater(const QString &source, const QString &target);

} // namespace sharethumbs
