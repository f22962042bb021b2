#include "standin_core.h"

void StandInCore::record(const QString &member, const QStringList &args)
{
	actions.append(member + QLatin1Char('(') + args.join(QLatin1Char(',')) +
		       QLatin1Char(')'));
}

void StandInCore::watchContact(const QString &contactId, const QString &phoneId, bool watch)
{
	record("watchContact", {contactId, phoneId, watch ? "true" : "false"});
	CoreBridge::watchContact(contactId, phoneId, watch);
}

QVariantMap StandInCore::newContact(const QString &number, const QString &name) const
{
	return {{"phones", QVariantList{QVariantMap{{"type", "work"}, {"number", number}}}},
		{"first_name", name}};
}

void StandInCore::setChat(bool on)
{
	chat_ = on;
	emit chatChanged();
}
