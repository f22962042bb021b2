#include "records.h"

#include "corebridge.h"

Records::Records(CoreBridge &bridge) : bridge_(bridge)
{
	connect(&memos_, &Memos::changed, this, &Records::memoChanged);
	connect(&memos_, &Memos::playingChanged, this, &Records::memoPlayingChanged);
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
		 [](CoreBridge &b, const QJsonObject &ev) { b.records().memos().playback(ev); }},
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

void Records::refreshSpam()
{
	bridge_.send("spam.list", {}, [this](const QJsonObject &r) {
		spam_.take(r.value("data").toObject());
		emit spamChanged();
	});
}
