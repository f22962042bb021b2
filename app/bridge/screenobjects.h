// The area objects that the screens reach by a name of their own, beside
// Core (a QML context property each). An area object the screens use adds
// its row in screenobjects.cpp.
#pragma once

#include <QObject>

#include <vector>

struct Areas;

struct ScreenObject {
	const char *name;
	QObject *object;
};

std::vector<ScreenObject> screenObjects(Areas &areas);
