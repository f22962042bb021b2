// How well what a window draws reads: the contrast of two colours as WCAG
// measures it, and of the ink of a picture against its ground.
#pragma once

#include <QColor>
#include <QHash>
#include <QImage>

#include <algorithm>
#include <cmath>

/* WCAG's contrast of two colours, 1 to 21. */
inline double contrast(const QColor &a, const QColor &b)
{
	const auto lum = [](const QColor &c) {
		const auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
		return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
	};
	const double la = lum(a), lb = lum(b);
	return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/* How far the ink of a picture stands out from its ground: the ground is
 * its most frequent colour, the ink the pixel that differs most from it. */
inline double inkContrast(const QImage &picture)
{
	QHash<QRgb, int> counts;
	for (int y = 0; y < picture.height(); ++y)
		for (int x = 0; x < picture.width(); ++x)
			++counts[picture.pixel(x, y)];
	QRgb ground = 0;
	int most = -1;
	for (auto it = counts.cbegin(); it != counts.cend(); ++it)
		if (it.value() > most) {
			most = it.value();
			ground = it.key();
		}
	double best = 1;
	for (auto it = counts.cbegin(); it != counts.cend(); ++it)
		best = std::max(best, contrast(QColor(ground), QColor(it.key())));
	return best;
}
