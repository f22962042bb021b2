/*
 * Records watch calls before passing them on, and answers for the chat switch.
 */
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

void StandInCore::setChat(bool on)
{
	// Stored before the signal: bindings reread chat() on it.
	chat_ = on;
	emit chatChanged();
}
