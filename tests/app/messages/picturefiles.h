// Real picture and document files for the tests of the messages area,
// made in the test: JPEGs of a chosen weight, with or without a stored
// orientation, PNGs with transparency, animated GIFs and a PDF; and the
// JPEG quality read back from a file's quantization table.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace picturefiles {

/* A picture of the given size: a smooth gradient with grain of the given
 * strength (0 for none, 255 for pure noise), the same for the same seed.
 * A red square of a tenth of the width marks its top-left corner. */
QImage photo(const QSize &size, int grain, quint32 seed = 1);

/* The picture encoded as JPEG at quality. */
QByteArray jpeg(const QImage &image, int quality);

/* The picture encoded as PNG (at the best compression). */
QByteArray png(const QImage &image);

/* A JPEG with an Exif orientation (1 to 8) stored after its JFIF header. */
QByteArray withOrientation(const QByteArray &jpeg, int orientation);

/* An animated GIF of frames frames, each in a colour of its own, looping
 * for ever. Its image data is written without compression, so that it
 * weighs about a byte and an eighth a pixel per frame. */
QByteArray animatedGif(const QSize &size, int frames);

/* A one-page PDF that shows the picture, embedded as its JPEG. */
QByteArray pdf(const QByteArray &jpeg, const QSize &size);

/* The quality (1 to 100) that a standard encoder gave the JPEG, read from
 * its luminance quantization table; -1 when none matches. */
int jpegQuality(const QByteArray &jpeg);

/* Writes bytes to path; false when that fails. */
bool write(const QString &path, const QByteArray &bytes);

/* Writes bytes to the file name of folder and returns its path. */
QString fileIn(const QString &folder, const QString &name, const QByteArray &bytes);

/* The bytes of the file at path; empty when it can't be read. */
QByteArray read(const QString &path);

/* The picture: the given size transparent, with a square of the given
 * colour in its middle, half as wide as the picture, and beside it, in the
 * top-left quarter, a patch of opaque columns of that colour between
 * transparent ones. */
QImage seeThrough(const QSize &size, QColor colour);

/* The mean colour of the pixels of the area. */
QColor mean(const QImage &image, const QRect &area);

/* Whether every channel of c is within tolerance of expected. */
bool near(QColor c, QColor expected, int tolerance = 12);

} // namespace picturefiles
