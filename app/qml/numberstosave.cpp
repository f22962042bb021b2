#include "numberstosave.h"

#include "corebridge.h"
#include "followrows.h"
#include "jsonlistmodel.h"
#include "screensingletons.h"

#include <QQmlEngine>

NumbersToSave::NumbersToSave(QObject *parent) : QObject(parent) {}

void NumbersToSave::componentComplete()
{
	if (QQmlEngine *engine = qmlEngine(this))
		follow(screenSingleton<CoreBridge>(engine, "Core"));
}

void NumbersToSave::follow(CoreBridge *core)
{
	if (core_)
		disconnect(core_, nullptr, this, nullptr);
	core_ = core;
	if (core) {
		connect(core, &CoreBridge::memoChanged, this, &NumbersToSave::read);
		followRows(core->history(), this, [this] { read(); });
		followRows(core->contacts(), this, [this] { read(); });
	}
	read();
}

void NumbersToSave::read()
{
	const QStringList numbers = core_ ? core_->memoToSave() : QStringList();
	if (numbers == numbers_)
		return;
	numbers_ = numbers;
	emit numbersChanged();
}
