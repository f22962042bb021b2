/*
 * Draws an SVG resource in a colour taken from the image id, and prepares a QML engine to ask for
 * such images. The id is split at its first slash: the colour is on the left, and the rest, slash
 * included, becomes the resource path.
 */
#include "tintprovider.h"

#include "screennetwork.h"

#include <QColor>
#include <QFile>
#include <QPainter>
#include <QQmlEngine>
#include <QSvgRenderer>

namespace {

constexpr int defaultSide = 48;

} // namespace

TintProvider::TintProvider() : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage TintProvider::requestImage(const QString &id, QSize *size,
				  const QSize &requestedSize)
{
	const qsizetype slash = id.indexOf(QLatin1Char('/'));
	const QColor color =
		QColor::fromString(QLatin1Char('#') + id.left(slash));
	QFile file(QLatin1Char(':') + id.mid(slash));
	const QSize side(requestedSize.width() > 0 ? requestedSize.width()
						    : defaultSide,
			 requestedSize.height() > 0 ? requestedSize.height()
						     : defaultSide);
	QImage image(side, QImage::Format_ARGB32_Premultiplied);
	image.fill(Qt::transparent);
	if (size)
		*size = side;
	// An id without a slash, an unreadable colour or a resource that can't be opened gives the
	// transparent image, with its size already reported.
	if (slash < 0 || !color.isValid() || !file.open(QIODevice::ReadOnly))
		return image;
	QByteArray svg = file.readAll();
	svg.replace("#000", color.name(QColor::HexRgb).toLatin1());
	QPainter p(&image);
	p.setRenderHint(QPainter::Antialiasing);
	// The SVG text received only the RGB part, so the alpha is applied here: "80ff0000" draws in
	// #ff0000 at an opacity of 128/255.
	p.setOpacity(color.alphaF());
	QSvgRenderer(svg).render(&p, QRectF(QPointF(0, 0), side));
	return image;
}

void prepareEngine(QQmlEngine &engine)
{
	engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
	// The engine takes ownership of the provider, but not of the network factory set next, which
	// has to outlive the engine.
	engine.addImageProvider(QStringLiteral("tint"), new TintProvider);
	engine.setNetworkAccessManagerFactory(&ScreenNetwork::shared());
}
