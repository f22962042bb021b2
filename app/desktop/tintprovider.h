// Monochrome pictures of the module drawn in a colour: "image://tint/
// <colour>/<resource path>" renders the SVG at that resource path with its
// black ("#000") strokes and fills in the colour (#rrggbb or #aarrggbb,
// written without "#"). Qt 6.4 has no MultiEffect to colourise an image in
// the scene; this does it once per picture and size instead.
#pragma once

#include <QQuickImageProvider>

class QQmlEngine;

class TintProvider : public QQuickImageProvider
{
public:
	TintProvider();
	QImage requestImage(const QString &id, QSize *size,
			    const QSize &requestedSize) override;
};

/* What every engine that loads the module's screens needs: the module's
 * import path (Qt 6.4 does not search ":/qt/qml" by itself), the picture
 * provider and the network of the service's trust (screennetwork.h). */
void prepareEngine(QQmlEngine &engine);
