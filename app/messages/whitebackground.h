// Pictures made opaque for JPEG, which keeps no transparency: what was
// transparent shows white, as on a page, rather than black.
#pragma once

#include <QImage>

/* The picture painted over opaque white when it has an alpha channel;
 * otherwise the picture itself. */
QImage onWhite(const QImage &image);
