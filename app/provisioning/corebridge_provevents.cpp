// The core events of provisioning, the account sign-in and suggestions,
// and where the bridge takes each.
#include "corebridge.h"

#include <QJsonArray>

void CoreBridge::registerProvisioningEvents()
{
	static const EventRoute table[] = {
		{"iam.state",
		 [](CoreBridge &b, const QJsonObject &ev) { b.onIamState(ev); }},
		{"feedback.sent",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 const bool ok = ev.value("ok").toBool();
			 emit b.suggestionSent(ok, ev.value("ref").toString(),
					       ev.value("error").toString());
			 if (ok)
				 b.loadSuggestions();
		 }},
		{"feedback.list",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 if (!ev.value("ok").toBool())
				 return;
			 b.suggestions_ = ev.value("items").toArray().toVariantList();
			 emit b.suggestionsChanged();
		 }},
		{"prov.check_sync",
		 [](CoreBridge &b, const QJsonObject &) {
			 emit b.updateCheckRequested(QStringLiteral("check_sync"));
		 }},
		{"prov.",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 b.onProv(ev.value("ev").toString(), ev);
		 }},
	};
	addRoutes(table);
}
