/*
 * Reads the whole list from Core again at each change it follows, takes out the feature codes and
 * notifies if what remains differs from the list held. Without Core the list is empty.
 */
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
	QStringList numbers = core() ? core()->memoToSave() : QStringList();
	/* A feature code (such as **100#200) is no one's number to keep. */
	numbers.removeIf([](const QString &n) {
		// One such sign anywhere is enough: *72 goes, +15145550100 stays.
		return n.contains(QLatin1Char('*')) || n.contains(QLatin1Char('#'));
	});
	if (takeValue(numbers_, numbers))
		emit numbersChanged();
}
