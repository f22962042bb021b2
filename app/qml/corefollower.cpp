/*
 * componentComplete() hands the engine's Core, or null, to follow(), which drives the subclass's
 * hooks.
 */
#include "corefollower.h"

#include "corebridge.h"
#include "screensingletons.h"

#include <QQmlEngine>

CoreFollower::CoreFollower(QObject *parent) : QObject(parent) {}

void CoreFollower::componentComplete()
{
	QQmlEngine *engine = qmlEngine(this);
	CoreBridge *core = engine ? screenSingleton<CoreBridge>(engine, "Core") : nullptr;
	if (!core)
		qWarning("svilo: a %s made where the screens have no Core: its values stay empty",
			 metaObject()->className());
	follow(core);
}

void CoreFollower::follow(CoreBridge *core)
{
	Q_ASSERT(!core_);
	core_ = core;
	if (core)
		connectTo(core);
	// Read last: core_ must be set for core(), and later changes are already connected.
	readAll();
}
