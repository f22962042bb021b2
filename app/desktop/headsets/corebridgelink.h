// The headsets' way to the bridge's calls: its calls model and call
// actions, and its test probes.
#pragma once

#include "headsetlink.h"

class CoreBridge;

class CoreBridgeLink : public HeadsetLink
{
public:
	explicit CoreBridgeLink(CoreBridge &core) : core_(core) {}

	const QAbstractItemModel *callsModel() const override;
	QList<QJsonObject> callRows() const override;
	void answer(const QString &call) override;
	void hangup(const QString &call) override;
	void setHold(const QString &call, bool hold) override;
	void setMute(const QString &call, bool mute) override;
	void endConference() override;
	void probe(const QString &tag, const QVariantMap &data) override;

private:
	CoreBridge &core_;
};
