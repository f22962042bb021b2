/*
 * Turns the fields of a hand-typed SIP account into one stored map and has the core register it.
 * save() drops the old line, stores the map and sets the mode; add() then reads the map back from
 * the preferences, so it can also run alone on an account saved earlier. The line is put in once
 * the core accepts the account; a refusal ends in a notice instead.
 */
#include "manualaccount.h"

#include "activation.h"
#include "lines.h"
#include "numberforms.h"

namespace {

const QString accountKey = QStringLiteral("manual/account");
const QString manualId = QStringLiteral("manual");

/* The address of record: "uri" when given, else "sip:user@domain"; "sip:"
 * is put in front of one that names no scheme of its own. */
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

ManualAccount::ManualAccount(CoreLink &link, Activation &activation, Lines &lines)
	: link_(link), activation_(activation), lines_(lines)
{
}

QVariantMap ManualAccount::account() const
{
	return link_.pref(accountKey).toMap();
}

void ManualAccount::save(const QVariantMap &acc)
{
	// The password is kept as typed, since spaces may belong to it. "tcp" stands in when the
	// transport key is missing, not when its value is empty.
	const QVariantMap stored{
		{"uri", manualAddress(acc)},
		{"auth_user", acc.value("auth_user").toString().trimmed()},
		{"password", acc.value("password").toString()},
		{"proxy", acc.value("proxy").toString().trimmed()},
		{"transport", acc.contains("transport")
				      ? acc.value("transport").toString()
				      : QStringLiteral("tcp")},
		{"display_name", acc.value("display_name").toString()}};

	lines_.drop(manualId, true);
	/* The file holds the SIP password: for its owner's eyes only (the
	 * link keeps it so). */
	link_.setPref(accountKey, stored);
	activation_.setMode(QStringLiteral("manual"));
	add();
}

void ManualAccount::add()
{
	const QVariantMap stored = account();
	const QString uri = stored.value("uri").toString();
	if (uri.isEmpty())
		return;

	QJsonObject acc = QJsonObject::fromVariantMap(stored);
	acc.insert("id", manualId);
	acc.insert("register", true);
	// An empty proxy or auth_user is left out of the request instead of going as an empty string.
	for (const char *optional : {"proxy", "auth_user"})
		if (acc.value(QLatin1String(optional)).toString().isEmpty())
			acc.remove(QLatin1String(optional));

	// The reply may come after add() has returned, so stored and uri are captured by value.
	link_.send("account.add", {{"account", acc}},
		   [this, stored, uri](const QJsonObject &r) {
			   if (!r.value("ok").toBool())
				   link_.notice(tr("Account rejected: %1")
							.arg(r.value("error").toString()));
			   else
				   lines_.put({{"id", manualId},
					       {"state", "registering"},
					       {"managed", false},
					       {"label", numberforms::numberOf(uri)},
					       {"caller_id", stored.value("caller_id").toString()},
					       {"caller_ids",
						QJsonValue::fromVariant(stored.value("caller_ids")).toArray()}});
			   lines_.updateRegistration();
		   });
}
