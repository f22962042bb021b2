// The bridge as the screens' tests drive it: the real CoreBridge on the
// scripted core, with stand-ins for the members that are not built yet
// (the contacts' busy-lamp watch, the new contact's record, the chat
// switch). Their actions record their call ("watchContact(c1,p2,true)")
// and then run as the bridge has them; their look-ups answer from what
// the test set.
#pragma once

#include "corebridge.h"

#include <QStringList>
#include <QVariantMap>

class StandInCore : public CoreBridge
{
	Q_OBJECT
	Q_PROPERTY(bool chatEnabled READ chat NOTIFY chatChanged)

public:
	/* The stand-ins' actions that the screens called, in order. */
	QStringList actions;

	/* Actions. */
	Q_INVOKABLE void watchContact(const QString &contactId, const QString &phoneId, bool watch);

	/* Look-ups. */
	Q_INVOKABLE QVariantMap newContact(const QString &number, const QString &name = QString()) const;
	bool chat() const { return chat_; }

	/* What the chat switch answers; tells the screens as the bridge
	 * would. */
	void setChat(bool on);

private:
	void record(const QString &member, const QStringList &args);

	bool chat_ = false;
};
