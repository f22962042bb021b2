#include "corefollower.h"

#include "corebridge.h"
#include "screensingletons.h"

#include <QQmlEngine>

CoreFollower::CoreFollower(QObject *parent) : QObject(parent) {}

void CoreFollower::componentComplete()
{
	if (QQmlEngine *engine = qmlEngine(this))
		follow(screenSingleton<CoreBridge>(engine, "Core"));
}

void CoreFollower::follow(CoreBridge *core)
{
	Q_ASSERT(!core_);
	core_ = core;
	if (core)
		connectTo(core);
	readAll();
}
