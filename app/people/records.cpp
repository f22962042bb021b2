#include "records.h"

#include "corebridge.h"

Records::Records(CoreBridge &bridge) : bridge_(bridge)
{
	connect(&places_, &Places::changed, this, &Records::placesChanged);
}

void Records::registerEvents()
{
	static const EventRoute table[] = {
		{"memo.changed",
		 [](CoreBridge &b, const QJsonObject &) { b.records().refreshMemo(); }},
		{"memo.clip",
		 [](CoreBridge &b, const QJsonObject &) { b.records().refreshMemo(); }},
		{"memo.playback",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 Records &r = b.records();
			 r.memoPlaying_ = ev.value("state").toString() ==
						  QLatin1String("playing")
						  ? ev.value("clip").toString()
						  : QString();
			 emit r.memoPlayingChanged();
		 }},
		{"spam.changed",
		 [](CoreBridge &b, const QJsonObject &) { b.records().refreshSpam(); }},
		{"places.changed",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 b.records().placesArrived(ev.value("key").toString().isEmpty());
		 }},
		{"call.place",
		 [](CoreBridge &b, const QJsonObject &) { b.records().placesArrived(false); }},
	};
	bridge_.addRoutes(table);
}

void Records::refreshMemo()
{
	bridge_.send("memo.list", {}, [this](const QJsonObject &r) {
		memo_ = r.value("data").toObject().toVariantMap();
		emit memoChanged();
	});
}

void Records::refreshSpam()
{
	bridge_.send("spam.list", {}, [this](const QJsonObject &r) {
		spam_.take(r.value("data").toObject());
		emit spamChanged();
	});
}
