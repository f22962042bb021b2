/*
 * A changed property or contact row leads to readAll(), which builds the whole list anew instead
 * of patching it.
 */
#include "contactmatches.h"

#include "corebridge.h"
#include "followrows.h"
#include "jsonlistmodel.h"

ContactMatches::ContactMatches(QObject *parent) : CoreFollower(parent) {}

void ContactMatches::connectTo(CoreBridge *core)
{
	followRows(core->contacts(), this, [this] { readAll(); });
}

void ContactMatches::setQuery(const QString &query)
{
	if (!takeValue(query_, query))
		return;
	emit queryChanged();
	readAll();
}

void ContactMatches::setMax(int max)
{
	if (!takeValue(max_, max))
		return;
	emit maxChanged();
	readAll();
}

void ContactMatches::readAll()
{
	// Null too while no core has been given: properties set that early leave the list empty until
	// follow() reads again.
	CoreBridge *core = query_.isEmpty() ? nullptr : this->core();
	if (takeValue(matches_, core ? core->searchContacts(query_, max_) : QVariantList()))
		emit matchesChanged();
}
