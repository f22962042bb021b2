// The words that a picture of the window really shows: a part of it is
// enlarged, turned into dark text on a light ground and read by Debian's
// tesseract (tesseract-ocr), as a person would read the screen. Reliable
// for words in the interface's font, even small ones; single large
// glyphs are better told by shot_glyph.h.
#pragma once

#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

/* The text read in part of the picture, each run of white space made one
 * blank; empty when the part is not in the picture or tesseract fails
 * (the reason goes to the test log). */
QString readShotText(const QImage &shot, const QRect &part);
/* Where the picture shows a word (one that starts with word, any case),
 * read by tesseract as above: its box in the picture; an empty box when
 * no word read matches. */
QRect findShotWord(const QImage &shot, const QString &word);
/* The same for several words at once, from one reading of the picture:
 * each word's box, empty for a word not read. */
QHash<QString, QRect> findShotWords(const QImage &shot, const QStringList &words);
