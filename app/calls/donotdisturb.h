// Do-not-disturb as the core reports it (in force now, the mode "off", "on"
// or "schedule", and in schedule mode when it next switches), and the
// user's switch, which the core carries out. Interface thread only.
#pragma once

#include <QJsonObject>
#include <QString>

class CoreBridge;

class DoNotDisturb
{
public:
	explicit DoNotDisturb(CoreBridge &bridge) : bridge_(bridge) {}

	bool active() const { return active_; }
	QString mode() const { return mode_; }
	qint64 until() const { return until_; }

	/* A report ("dnd.state" or the reply to "dnd.get"); one without
	 * "active" is ignored. */
	void take(const QJsonObject &report);
	/* Asks for "on" or "off"; a schedule in force is replaced by it. */
	void set(bool on);

private:
	CoreBridge &bridge_;
	bool active_ = false;
	QString mode_;
	qint64 until_ = 0;
};
