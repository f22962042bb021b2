/*
 * Hosts one QML screen at a time in an engine of its own, with the context names the screen
 * expects. open() must come first, since the other calls use its engine. Objects and plain values
 * are remembered separately, so that both can be set again when the engine is replaced.
 */
#include "screen_host.h"

#include "corebridge.h"
#include "screenobjects.h"
#include "tintprovider.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(SvIloPlugin)

void ScreenHost::open(CoreBridge *core, const QString &settingsFile)
{
	close();
	theme_ = std::make_unique<AppTheme>(settingsFile);
	Updater::Config updates;
	updates.settingsFile = settingsFile;
	updates.enabled = false;
	updater_ = std::make_unique<Updater>(updates);
	values_.clear();
	renewEngine();
	if (core)
		core->exposeAreas(*engine_->rootContext());
	else
		setContext("Core", nullptr);
	setContext("AppTheme", theme_.get());
	setContext("Updater", updater_.get());
	setContext("startMinimized", false);
	setContext("manualSetupOffered", false);
}

void ScreenHost::renewEngine()
{
	// Read before the old engine goes, as they are registered with it. On the first call there is
	// none, and the list is empty.
	const auto objects = engine_ ? screenObjectsOf(*engine_)
				     : QList<std::pair<QByteArray, QObject *>>();
	engine_ = std::make_unique<QQmlEngine>();
	prepareEngine(*engine_);
	madeWith_.reset();
	for (const auto &[name, object] : objects)
		setContext(QString::fromUtf8(name), object);
	for (auto v = values_.cbegin(); v != values_.cend(); ++v)
		engine_->rootContext()->setContextProperty(v.key(), v.value());
}

void ScreenHost::close()
{
	// The screen goes before its engine, and the engine before the objects that its context points
	// to.
	dropRoot();
	engine_.reset();
	madeWith_.reset();
	updater_.reset();
	theme_.reset();
}

void ScreenHost::dropRoot()
{
	if (window_)
		window_->close();
	// window_ only points to the object that root_ owns, so it is cleared before that is freed.
	window_ = nullptr;
	root_.reset();
}

void ScreenHost::setContext(const QString &name, QObject *object)
{
	setScreenObject(*engine_, name.toUtf8().constData(), object);
	engine_->rootContext()->setContextProperty(name, object);
}

void ScreenHost::exposeAreas(CoreBridge &core)
{
	core.exposeAreas(*engine_->rootContext());
}

void ScreenHost::setContext(const QString &name, const QVariant &value)
{
	values_.insert(name, value);
	engine_->rootContext()->setContextProperty(name, value);
}

QObject *ScreenHost::create(const QByteArray &qml)
{
	dropRoot();
	const auto objects = screenObjectsOf(*engine_);
	// A new engine is made only when the registered objects differ from those of the last
	// create(); a changed plain value keeps the engine.
	if (madeWith_ && *madeWith_ != objects)
		renewEngine();
	madeWith_ = objects;
	QQmlComponent c(engine_.get());
	if (qml.startsWith("qrc:"))
		c.loadUrl(QUrl(QString::fromLatin1(qml)));
	else if (qml.startsWith("import "))
		c.setData(qml, QUrl());
	else
		c.setData("import QtQuick\nimport QtQuick.Controls.Basic\nimport SvIlo\n" + qml, QUrl());
	root_.reset(c.create());
	if (!root_) {
		qWarning() << c.errors();
		return nullptr;
	}
	// Null when the root is an item and not a window.
	window_ = qobject_cast<QQuickWindow *>(root_.get());
	return root_.get();
}
