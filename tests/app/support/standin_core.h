// The bridge as the screens' tests drive it: the real CoreBridge on the
// scripted core, with a recorder on the contacts' busy-lamp watch (its
// calls, in order: "watchContact(c1,p2,true)", then the bridge's own
// action) and a stand-in for the chat switch that answers what the test
// set.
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

	bool chat() const { return chat_; }

	/* What the chat switch answers; tells the screens as the bridge
	 * would. */
	void setChat(bool on);

private:
	void record(const QString &member, const QStringList &args);

	bool chat_ = false;
};
