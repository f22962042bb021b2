// What the headsets need of the calls: the calls to see, the call actions
// their buttons take (through the calls' own operations, which keep the
// model in step, a mute included), and the test probes. The program hands
// them the bridge's through an adapter (corebridgelink.h); tests hand them
// a model of their own. Their log and settings come from the link
// (corelink.h).
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

class QAbstractItemModel;

class HeadsetLink
{
public:
	virtual ~HeadsetLink() = default;

	/* The calls, one row per call with "call", "state", "on_hold" and
	 * "muted", in the order the screens show them. Every change of the
	 * model refreshes the lamps. */
	virtual const QAbstractItemModel *callsModel() const = 0;
	virtual QList<QJsonObject> callRows() const = 0;

	/* Call actions: each sends one command and does not wait. */
	virtual void answer(const QString &call) = 0;
	virtual void hangup(const QString &call) = 0;
	virtual void setHold(const QString &call, bool hold) = 0;
	virtual void setMute(const QString &call, bool mute) = 0;
	virtual void endConference() = 0;

	/* A record for automated tests (written only while they listen). */
	virtual void probe(const QString &tag, const QVariantMap &data) = 0;
};
