// The core events of contacts, the directory, the call log, memos, spam
// marks and places, and where the bridge takes each.
#include "corebridge.h"

void CoreBridge::registerPeopleEvents()
{
	static const EventRoute table[] = {
		{"calllog.changed",
		 [](CoreBridge &b, const QJsonObject &) { b.refreshCallLog(); }},
		{"memo.changed",
		 [](CoreBridge &b, const QJsonObject &) { b.refreshMemo(); }},
		{"memo.clip",
		 [](CoreBridge &b, const QJsonObject &) { b.refreshMemo(); }},
		{"memo.playback",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 b.memoPlaying_ = ev.value("state").toString() ==
						  QLatin1String("playing")
						  ? ev.value("clip").toString()
						  : QString();
			 emit b.memoPlayingChanged();
		 }},
		{"spam.changed",
		 [](CoreBridge &b, const QJsonObject &) { b.refreshSpam(); }},
		{"places.changed",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 b.placesArrived(ev.value("key").toString().isEmpty());
		 }},
		{"call.place",
		 [](CoreBridge &b, const QJsonObject &) { b.placesArrived(false); }},
		{"directory.changed",
		 [](CoreBridge &b, const QJsonObject &ev) { b.onDirectory(ev); }},
		{"contacts.changed",
		 [](CoreBridge &b, const QJsonObject &ev) { b.onContacts(ev); }},
	};
	addRoutes(table);
}
