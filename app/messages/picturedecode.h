// Decoding a picture straight at a smaller size, where that is sound.
#pragma once

#include <QImage>
#include <QImageReader>
#include <QSize>

#include <functional>

/* The size a picture of the given size is wanted at. It must not depend on
 * which way round the picture is (a turned picture wants its sides
 * turned), and must keep a size it gave. */
using SizeRule = std::function<QSize(const QSize &)>;

/* The picture of reader (with its orientation applied when the reader is
 * told to) decoded at the size the rule gives. A JPEG is decoded at that
 * size from its data, so that a large photo never takes its full size in
 * memory; other kinds are decoded whole and scaled smoothly, since the
 * readers' own scaling blends the colour of transparent pixels in (a dark
 * fringe around transparency). A null image when it can't be decoded. */
QImage decodeAt(QImageReader &reader, const SizeRule &rule);
