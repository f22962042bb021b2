/*
 * Hands reports to Core when probing is on, and gives items' places as whole-pixel lists that a
 * report can carry. centreOf and discOf choose a height and leave the mapping to at(), while boxOf
 * maps two corners itself.
 */
#include "screenprobe.h"

#include "corebridge.h"
#include "screensingletons.h"


#include <cmath>

namespace {

/* As the screens' script rounds (Math.round: halves up). */
int roundedWhole(qreal v)
{
	// Halves go up below zero too: -2.5 gives -2, where std::round would give -3.
	return int(std::floor(v + 0.5));
}

QVariantList windowPoint(const QPointF &p)
{
	return {roundedWhole(p.x()), roundedWhole(p.y())};
}

} // namespace

// Whether reports are on is settled once, here, as the constant property needs; Core may go later,
// so report() tests core_ as well.
ScreenProbe::ScreenProbe(CoreBridge *core) : core_(core), on_(core && core->probing())
{
}

ScreenProbe *ScreenProbe::create(QQmlEngine *engine, QJSEngine *)
{
	/* The engine owns it; the incoming-call window's engine has no Core,
	 * and so no reports. */
	return new ScreenProbe(screenSingleton<CoreBridge>(engine, "Core"));
}

void ScreenProbe::report(const QString &tag, const QVariantMap &fields)
{
	if (on_ && core_)
		core_->probe(tag, fields);
}

QVariant ScreenProbe::centreOf(QQuickItem *item) const
{
	// A null pointer in the variant reaches the script as null; an empty QVariant would be
	// undefined.
	return item && item->isVisible() ? QVariant(at(item, item->height() / 2))
					 : QVariant::fromValue(nullptr);
}

QVariant ScreenProbe::discOf(QQuickItem *button) const
{
	return button && button->isVisible()
		       ? QVariant(at(button, button->property("diameter").toReal() / 2))
		       : QVariant::fromValue(nullptr);
}

QVariantList ScreenProbe::boxOf(QQuickItem *item) const
{
	if (!item)
		return {};
	const QPointF p = item->mapToScene(QPointF(0, 0));
	const QPointF q = item->mapToScene(QPointF(item->width(), item->height()));
	// The size is rounded from the exact corners, not taken between rounded ones: from 0.4 to 10.6
	// is 10.2, so 10, where the rounded corners 0 and 11 would give 11.
	return {roundedWhole(p.x()), roundedWhole(p.y()), roundedWhole(q.x() - p.x()), roundedWhole(q.y() - p.y())};
}

QVariantList ScreenProbe::at(QQuickItem *item, qreal y) const
{
	return item ? windowPoint(item->mapToScene(QPointF(item->width() / 2, y))) : QVariantList();
}
