/*
 * Hands the headsets' requests on to the bridge unchanged, keeping no state of its own. The rows
 * are read from the same model that callsModel() exposes. The bridge is held by reference and must
 * outlive this object.
 */
#include "corebridgelink.h"

#include "corebridge.h"

const QAbstractItemModel *CoreBridgeLink::callsModel() const
{
	return core_.calls();
}

QList<QJsonObject> CoreBridgeLink::callRows() const
{
	return core_.calls()->rows();
}

void CoreBridgeLink::answer(const QString &call)
{
	core_.answer(call);
}

void CoreBridgeLink::hangup(const QString &call)
{
	core_.hangup(call);
}

void CoreBridgeLink::setHold(const QString &call, bool hold)
{
	core_.setHold(call, hold);
}

void CoreBridgeLink::setMute(const QString &call, bool mute)
{
	core_.setMute(call, mute);
}

void CoreBridgeLink::endConference()
{
	core_.endConference();
}

void CoreBridgeLink::probe(const QString &tag, const QVariantMap &data)
{
	core_.probe(tag, data);
}
