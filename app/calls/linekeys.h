// The programmable keys of the user's line (line, park, busy-lamp and
// speed-dial keys) with their lamps as the core last reported them, and a
// key pressed on the user's behalf. Interface thread only.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantList>

class CoreBridge;

class LineKeys
{
public:
	explicit LineKeys(CoreBridge &bridge) : bridge_(bridge) {}

	QVariantList keys() const { return keys_; }
	bool placed() const { return placed_; }

	/* A key report ("keys.state" or the reply to "keys.get"); one
	 * without "keys" is ignored. */
	void take(const QJsonObject &report);
	/* Presses the key of a slot, for a call of this computer when call
	 * is not empty. */
	void press(int slot, const QString &call);

private:
	void pressed(const QJsonObject &reply);

	CoreBridge &bridge_;
	QVariantList keys_;
	bool placed_ = false;
};
