#include "screen_host.h"

#include "corebridge.h"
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
	engine_ = std::make_unique<QQmlEngine>();
	prepareEngine(*engine_);
	setContext("Core", core);
	if (core)
		core->exposeAreas(*engine_->rootContext());
	setContext("AppTheme", theme_.get());
	setContext("startMinimized", false);
	setContext("manualSetupOffered", false);
}

void ScreenHost::close()
{
	dropRoot();
	engine_.reset();
	theme_.reset();
}

void ScreenHost::dropRoot()
{
	if (window_)
		window_->close();
	window_ = nullptr;
	root_.reset();
}

void ScreenHost::setContext(const QString &name, QObject *object)
{
	engine_->rootContext()->setContextProperty(name, object);
}

void ScreenHost::setContext(const QString &name, const QVariant &value)
{
	engine_->rootContext()->setContextProperty(name, value);
}

QObject *ScreenHost::create(const QByteArray &qml)
{
	dropRoot();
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
	window_ = qobject_cast<QQuickWindow *>(root_.get());
	return root_.get();
}
