/*
 * Hands an opaque picture back as it is; others are blended onto white RGB32.
 */
#include "whitebackground.h"

#include <QPainter>

QImage onWhite(const QImage &image)
{
	if (!image.hasAlphaChannel())
		return image;
	QImage out(image.size(), QImage::Format_RGB32);
	out.fill(Qt::white);
	QPainter painter(&out);
	painter.drawImage(0, 0, image);
	return out;
}
