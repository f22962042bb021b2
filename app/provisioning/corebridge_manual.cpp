// The SIP account typed by hand, added to the core under the id "manual".
#include "corebridge.h"
#include "numberforms.h"

#include <QFile>

/* The address of record: "uri" when given, else "sip:user@domain"; "sip:"
 * is put in front of one that names no scheme of its own. */
namespace {

QString manualAddress(const QVariantMap &acc)
{
	QString uri = acc.value("uri").toString().trimmed();
	const QString user = acc.value("username").toString().trimmed();
	const QString domain = acc.value("domain").toString().trimmed();
	if (uri.isEmpty() && !user.isEmpty() && !domain.isEmpty())
		uri = QStringLiteral("sip:%1@%2").arg(user, domain);
	if (!uri.isEmpty() && !uri.startsWith(QLatin1String("sip")))
		uri.prepend(QLatin1String("sip:"));
	return uri;
}

} // namespace

void CoreBridge::saveManualAccount(const QVariantMap &acc)
{
	const QVariantMap stored{
		{"uri", manualAddress(acc)},
		{"auth_user", acc.value("auth_user").toString().trimmed()},
		{"password", acc.value("password").toString()},
		{"proxy", acc.value("proxy").toString().trimmed()},
		{"transport", acc.contains("transport")
				      ? acc.value("transport").toString()
				      : QStringLiteral("tcp")},
		{"display_name", acc.value("display_name").toString()}};

	send("account.remove", {{"account", "manual"}});
	accounts_.remove(QStringLiteral("manual"));

	/* The file holds the SIP password: for its owner's eyes only. */
	setPref("manual/account", stored);
	QFile::setPermissions(prefs_.fileName(),
			      QFile::ReadOwner | QFile::WriteOwner);

	mode_ = QStringLiteral("manual");
	setPref("mode", mode_);
	emit modeChanged();
	addManualAccount();
}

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
				      {"label", numberforms::numberOf(uri)},
				      {"caller_id", stored.value("caller_id").toString()},
				      {"caller_ids",
				       QJsonValue::fromVariant(stored.value("caller_ids"))
					       .toArray()}});
		     }
		     updateRegistration();
	     });
}
