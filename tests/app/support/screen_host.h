// The screens of the module "SvIlo" hosted as the program hosts them, for
// the tests and benchmarks that load them offscreen: the appearance on a
// settings file, an engine prepared as the program's with the bridge as
// "Core", the appearance as "AppTheme" and an updater that is off (as in
// a program that is not a single-file one) as "Updater", and one root
// object at a time (a window, the main window, or any object of the
// module). Interface thread only.
#pragma once

#include "apptheme.h"
#include "updater.h"

#include <QByteArray>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>

#include <QVariantMap>

#include <memory>
#include <optional>
#include <utility>

class CoreBridge;

class ScreenHost
{
public:
	ScreenHost() = default;
	~ScreenHost() { close(); }
	ScreenHost(const ScreenHost &) = delete;
	ScreenHost &operator=(const ScreenHost &) = delete;

	/* A fresh appearance on that settings file and a fresh engine whose
	 * screens see core as "Core"; a start that is not minimised and no
	 * manual setup offered, as a plain start of the program. */
	void open(CoreBridge *core, const QString &settingsFile);
	/* Closes the window (the software renderer frees its frame only with
	 * a closed window), then drops the root object, the engine and the
	 * appearance. */
	void close();
	/* Drops the root object only, its window closed first. */
	void dropRoot();

	/* Objects and values of the screens made from now on: an object goes
	 * to the screens as the module's singleton of that name (and to C++
	 * as a context property), a value as a context property. An engine
	 * keeps the objects its screens first used: a screen made after
	 * another object took a name is made by a fresh engine. */
	void setContext(const QString &name, QObject *object);
	/* The area objects that the screens reach by name (Shares, ...). */
	void exposeAreas(CoreBridge &core);
	void setContext(const QString &name, const QVariant &value);

	/* Makes the root object of a "qrc:" URL or of QML text, which gets
	 * the imports of QtQuick, QtQuick.Controls.Basic and SvIlo unless it
	 * has imports of its own; it replaces the previous root. Null, with
	 * the errors logged, when it can't be made. */
	QObject *create(const QByteArray &qml);

	QObject *root() const { return root_.get(); }
	/* The root object when it is a window; otherwise null. */
	QQuickWindow *window() const { return window_; }
	AppTheme *theme() const { return theme_.get(); }
	QQmlEngine *engine() const { return engine_.get(); }

protected:
	/* A fresh engine with the objects and values of the last one. */
	void renewEngine();

	std::unique_ptr<AppTheme> theme_;
	std::unique_ptr<Updater> updater_;
	std::unique_ptr<QQmlEngine> engine_;
	/* The engine's objects when it made a screen last; none before. */
	std::optional<QList<std::pair<QByteArray, QObject *>>> madeWith_;
	QVariantMap values_;
	std::unique_ptr<QObject> root_;
	QQuickWindow *window_ = nullptr;
};
