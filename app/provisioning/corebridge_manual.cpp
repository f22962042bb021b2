// The SIP account typed by hand, added to the core under the id "manual".
#include "corebridge.h"

void CoreBridge::addManualAccount()
{
	const QVariantMap stored = prefs_.value("manual/account").toMap();
	const QString uri = stored.value("uri").toString();
	if (uri.isEmpty())
		return;

	QJsonObject account = QJsonObject::fromVariantMap(stored);
	account.insert("id", "manual");
	account.insert("register", true);
	for (const char *optional : {"proxy", "auth_user"})
		if (account.value(QLatin1String(optional)).toString().isEmpty())
			account.remove(QLatin1String(optional));

	send("account.add", {{"account", account}},
	     [this, stored, uri](const QJsonObject &r) {
		     if (!r.value("ok").toBool()) {
			     emit notice(tr("Account rejected: %1")
						 .arg(r.value("error").toString()));
		     } else {
			     accounts_.upsert(
				     {{"id", "manual"},
				      {"state", "registering"},
				      {"managed", false},
				      {"label", numberOf(uri)},
				      {"caller_id", stored.value("caller_id").toString()},
				      {"caller_ids",
				       QJsonValue::fromVariant(stored.value("caller_ids"))
					       .toArray()}});
		     }
		     updateRegistration();
	     });
}
