// The line-key layout.
#include "corebridge.h"

#include <QJsonArray>

// Replaces the whole key layout and its placed flag, then signals once.
void CoreBridge::setKeys(const QJsonObject &keys)
{
	keys_ = keys.value("keys").toArray().toVariantList();
	keysPlaced_ = keys.value("placed").toBool();
	emit keysChanged();
}
