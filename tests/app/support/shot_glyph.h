// Which character a tile of a picture of the window shows, told by its
// pixels: the tile's ink is laid over the ink of each candidate character
// drawn in the tile's font, and the closest one wins. Large single glyphs
// (the activation code's tiles) are read this way, where OCR guesses
// (a lone serifed "I" reads as "T").
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

struct GlyphMatch {
	QChar best;
	/* Share of ink pixels that agree, 0 to 1, for the best candidate and
	 * for the runner-up. */
	double score = 0, runnerUp = 0;
};

/* The candidate of alphabet whose drawing in font best matches the ink
 * in the part of the picture (dark or light ink on a plain ground). Needs
 * a QGuiApplication. */
GlyphMatch matchGlyph(const QImage &shot, const QRect &part, const QFont &font,
		      const QString &alphabet);
