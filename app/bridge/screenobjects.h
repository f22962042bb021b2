// The objects that the screens reach by name: Core, the area objects
// below, and those of the program (AppTheme, Alerts, ...). Each is a
// singleton of the module SvIlo (app/qml/screensingletons.h) whose
// instance is the one given to the engine here, before the engine makes
// its first screen that uses the name: an engine keeps the instance its
// screens first used. An area object the screens use adds its row in
// screenobjects.cpp and its singleton in screensingletons.h.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <utility>
#include <vector>

struct Areas;
class QQmlEngine;

struct ScreenObject {
	const char *name;
	QObject *object;
};

std::vector<ScreenObject> screenObjects(Areas &areas);

/* Gives the engine's screens object under name. */
void setScreenObject(QQmlEngine &engine, const char *name, QObject *object);
/* The object given under name, or null. */
QObject *screenObject(const QQmlEngine &engine, const char *name);
/* Every name given to the engine with its object. */
QList<std::pair<QByteArray, QObject *>> screenObjectsOf(const QQmlEngine &engine);
