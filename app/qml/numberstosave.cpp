#include "numberstosave.h"

#include "corebridge.h"
#include "followrows.h"
#include "jsonlistmodel.h"

NumbersToSave::NumbersToSave(QObject *parent) : CoreFollower(parent) {}

void NumbersToSave::connectTo(CoreBridge *core)
{
	connect(core, &CoreBridge::memoChanged, this, &NumbersToSave::readAll);
	followRows(core->history(), this, [this] { readAll(); });
	followRows(core->contacts(), this, [this] { readAll(); });
}

void NumbersToSave::readAll()
{
	if (takeValue(numbers_, core() ? core()->memoToSave() : QStringList()))
		emit numbersChanged();
}
