// The core events of contacts, the directory and the call log, and where
// the bridge takes each (memos, spam marks and places: records.cpp).
#include "corebridge.h"

void CoreBridge::registerPeopleEvents()
{
	static const EventRoute table[] = {
		{"calllog.changed",
		 [](CoreBridge &b, const QJsonObject &) { b.refreshCallLog(); }},
		{"directory.changed",
		 [](CoreBridge &b, const QJsonObject &ev) { b.onDirectory(ev); }},
		{"contacts.changed",
		 [](CoreBridge &b, const QJsonObject &ev) { b.onContacts(ev); }},
	};
	addRoutes(table);
}
