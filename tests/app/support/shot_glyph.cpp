#include "shot_glyph.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

/* Every ink is compared on a grid of this size. */
const QSize grid(24, 32);

/* The ink of a picture as a mask: the pixels beyond half the way from
 * the commonest grey (the ground) to the grey farthest from it. Borders,
 * seams and shades of the ground drop out. */
QImage inkOf(const QImage &picture)
{
	QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
	std::array<qint64, 256> counts{};
	for (int y = 0; y < grey.height(); ++y) {
		const uchar *row = grey.constScanLine(y);
		for (int x = 0; x < grey.width(); ++x)
			++counts[row[x]];
	}
	const int ground = int(std::max_element(counts.begin(), counts.end()) - counts.begin());
	int far = ground;
	for (int v = 0; v < 256; ++v)
		if (counts[v] > 0 && std::abs(v - ground) > std::abs(far - ground))
			far = v;
	const int reach = std::abs(far - ground) / 2;
	for (int y = 0; y < grey.height(); ++y) {
		uchar *row = grey.scanLine(y);
		for (int x = 0; x < grey.width(); ++x)
			row[x] = std::abs(row[x] - ground) > reach ? 255 : 0;
	}
	return grey;
}

/* The mask cut to the box of its ink and brought to the grid. */
QImage normalised(const QImage &mask)
{
	QRect ink;
	for (int y = 0; y < mask.height(); ++y) {
		const uchar *row = mask.constScanLine(y);
		for (int x = 0; x < mask.width(); ++x)
			if (row[x])
				ink |= QRect(x, y, 1, 1);
	}
	if (ink.isEmpty())
		return {};
	return mask.copy(ink).scaled(grid, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

/* Shared ink over all ink of the two grids (1: the same shape). */
double agreement(const QImage &a, const QImage &b)
{
	if (a.isNull() || b.isNull())
		return 0;
	qint64 both = 0, either = 0;
	for (int y = 0; y < grid.height(); ++y) {
		const uchar *ra = a.constScanLine(y);
		const uchar *rb = b.constScanLine(y);
		for (int x = 0; x < grid.width(); ++x) {
			const bool ia = ra[x] > 127, ib = rb[x] > 127;
			both += ia && ib;
			either += ia || ib;
		}
	}
	return either ? double(both) / double(either) : 0;
}

QImage drawn(QChar c, const QFont &font, const QSize &size)
{
	QImage picture(size * 2, QImage::Format_RGB32);
	picture.fill(Qt::white);
	QPainter painter(&picture);
	painter.setFont(font);
	painter.setPen(Qt::black);
	painter.drawText(picture.rect(), Qt::AlignCenter, QString(c));
	painter.end();
	return picture;
}

} // namespace

GlyphMatch matchGlyph(const QImage &shot, const QRect &part, const QFont &font,
		      const QString &alphabet)
{
	GlyphMatch match;
	const QImage seen = normalised(inkOf(shot.copy(part)));
	for (const QChar c : alphabet) {
		const double score = agreement(seen, normalised(inkOf(drawn(c, font, part.size()))));
		if (score > match.score) {
			match.runnerUp = match.score;
			match.score = score;
			match.best = c;
		} else if (score > match.runnerUp) {
			match.runnerUp = score;
		}
	}
	return match;
}
