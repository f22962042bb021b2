// The core events of provisioning, the account sign-in and suggestions,
// and where the bridge takes each.
#include "corebridge.h"

#include <QDateTime>
#include <QJsonArray>

void CoreBridge::registerProvisioningEvents()
{
	static const EventRow<CoreBridge> table[] = {
		{"iam.state",
		 [](CoreBridge &b, const QJsonObject &ev) { b.onIamState(ev); }},
		{"feedback.sent",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 const bool ok = ev.value("ok").toBool();
			 emit b.suggestionSent(ok, ev.value("ref").toString(),
					       ev.value("error").toString());
			 // A suggestion that went out makes the kept list stale; the fresh one comes back as
			 // "feedback.list".
			 if (ok)
				 b.loadSuggestions();
		 }},
		{"feedback.list",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 // A failed answer leaves the suggestions fetched before in place and raises no
			 // signal.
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
			 // The full name goes along, since onProv picks its branch by it.
			 b.onProv(ev.value("ev").toString(), ev);
		 }},
	};
	addRoutes(table);
}

void CoreBridge::onProv(const QString &name, const QJsonObject &ev)
{
	if (name == QLatin1String("prov.state")) {
		provState_ = ev.value("state").toString();
		// A state without the key keeps the id known so far.
		if (ev.contains("device_id"))
			deviceId_ = ev.value("device_id").toString();
		if (provState_ == QLatin1String("active")) {
			// Activation ends a softphone sign-in under way; an empty state means there is none to
			// end.
			if (!signinState_.isEmpty())
				signinCancel();
			pairingCode_.clear();
			provProblem_.clear();
		}
	} else if (name == QLatin1String("prov.signin.softphones")) {
		signinSoftphones_ = ev.value("softphones").toArray().toVariantList();
		setSignin(QStringLiteral("list"));
	} else if (name == QLatin1String("prov.pairing")) {
		pairingCode_ = ev.value("code").toString();
		pairingSignin_ = ev.value("signin").toBool();
		// Seconds from now become a fixed time in milliseconds: 300 gives now + 300000. A missing
		// value counts as 0, which makes the time now.
		pairingExpiresAt_ = QDateTime::currentMSecsSinceEpoch() +
				    ev.value("expires_in").toInteger() * 1000;
	} else if (name == QLatin1String("prov.revoked")) {
		provProblem_ = ev.value("reason").toString() ==
					       QLatin1String("device_replaced")
				       ? QStringLiteral("replaced")
				       : QStringLiteral("revoked");
		deviceId_.clear();
		// The ids are gathered first, so that no row is removed while the loop walks them.
		QStringList managed;
		for (const QJsonObject &row : accounts_.rows())
			if (row.value("managed").toBool())
				managed << row.value("id").toString();
		for (const QString &id : managed)
			accounts_.remove(id);
		updateRegistration();
	} else if (name == QLatin1String("prov.error")) {
		const QString op = ev.value("op").toString();
		const QString code = ev.value("code").toString();
		const qint64 status = ev.value("status").toInteger();
		if (op == QLatin1String("config") &&
		    syncState_.value("syncing").toBool()) {
			syncState_.insert("syncing", false);
			// The first that is known wins: the code, else the status (503 gives "503"), else
			// "network" for status 0.
			syncState_.insert("error", !code.isEmpty() ? code
						   : status != 0 ? QString::number(status)
								 : QStringLiteral("network"));
			emit syncStateChanged();
		}
		// An error that comes after the sign-in was left must not bring it back, so an empty state
		// skips it.
		if (op == QLatin1String("signin") && !signinState_.isEmpty())
			onSigninError(ev);
		if (op == QLatin1String("enroll"))
			provProblem_ = QStringLiteral("bad_token");
		else if (op == QLatin1String("pairing"))
			provProblem_ = QStringLiteral("unreachable");
		log(QStringLiteral("warn"),
		    QStringLiteral("provisioning %1 failed: %2 %3")
			    .arg(op, code, QString::number(status)));
	} else if (name == QLatin1String("prov.config")) {
		onProvConfig();
	}
	// Goes out for each event that gets here, even when no branch above knew its name.
	emit provChanged();
}
