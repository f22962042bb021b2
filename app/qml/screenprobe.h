// The screens' probe reports, which the screens' and the whole program's
// tests read (to follow a screen and to click its controls), in one place:
// whether they are written, the writing, and where controls are (window
// positions rounded to whole pixels). Only the program's test build and the
// screen tests have a report writer: in the shipped program "on" is false
// and a report goes nowhere.
//
// A C++ singleton rather than a file of the module: a singleton file that
// imports the module (for Core) and the module's other singleton files
// that import it too (Theme) would wait for each other when loaded.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class CoreBridge;
class QJSEngine;
class QQmlEngine;

class ScreenProbe : public QObject {
	Q_OBJECT
	QML_NAMED_ELEMENT(Probe)
	QML_SINGLETON
	Q_PROPERTY(bool on READ on CONSTANT)

public:
	explicit ScreenProbe(CoreBridge *core);
	static ScreenProbe *create(QQmlEngine *engine, QJSEngine *);

	bool on() const { return on_; }
	/* Writes a report under its tag: an object of its fields. */
	Q_INVOKABLE void report(const QString &tag, const QVariantMap &fields);
	/* The centre of an item in window coordinates as [x, y], or null
	 * when there is no item or it is hidden. */
	Q_INVOKABLE QVariant centreOf(QQuickItem *item) const;
	/* The same for a round IconButton: the centre of its disc, above its
	 * caption. */
	Q_INVOKABLE QVariant discOf(QQuickItem *button) const;
	/* An item's box in window coordinates, as [x, y, width, height]. */
	Q_INVOKABLE QVariantList boxOf(QQuickItem *item) const;
	/* The point at the item's horizontal centre, y down from its top, in
	 * window coordinates as [x, y]. */
	Q_INVOKABLE QVariantList at(QQuickItem *item, qreal y) const;

private:
	QPointer<CoreBridge> core_;
	bool on_ = false;
};
