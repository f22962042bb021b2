// What the headsets need of the rest of the interface: the calls to see,
// the call actions their buttons take, and the log. The program hands
// them the bridge through an adapter (corebridgelink.h); tests hand them a
// model of their own.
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

	/* One line of the interface log, tagged "headset". */
	virtual void log(const QString &text) = 0;
	/* A record for automated tests (written only while they listen). */
	virtual void probe(const QString &tag, const QVariantMap &data) = 0;
};
