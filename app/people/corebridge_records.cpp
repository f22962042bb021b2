// Call memos, spam marks and the places of numbers.
#include "corebridge.h"

void CoreBridge::refreshMemo()
{
	send("memo.list", {}, [this](const QJsonObject &r) {
		memo_ = r.value("data").toObject().toVariantMap();
		emit memoChanged();
	});
}

void CoreBridge::refreshSpam()
{
	send("spam.list", {}, [this](const QJsonObject &) {
		++spamRevision_;
		emit spamChanged();
	});
}

void CoreBridge::placesArrived(bool all)
{
	if (!all)
		return;
	++placesRevision_;
	emit placesChanged();
}
