// A call that do-not-disturb held back becomes a missed entry of the local
// history.
#include "corebridge.h"

#include <QDateTime>

void CoreBridge::addHeldBack(const QJsonObject &ev)
{
	const qint64 at = ev.contains("at") ? ev.value("at").toInteger()
					    : QDateTime::currentSecsSinceEpoch();
	const QString peer = ev.value("peer").toString();
	const QString number = numberOf(peer);
	localHistory_.upsert(
		{{"id", QStringLiteral("dnd:%1:%2").arg(at).arg(number)},
		 {"number", number},
		 {"name", displayFor(peer, ev.value("peer_name").toString())},
		 {"dir", "in"},
		 {"missed", true},
		 {"dnd", true},
		 {"started", at},
		 {"duration", 0},
		 {"account", ev.value("account")}},
		true);
	saveHistory();
	countMissedCall();
}
