// Do-not-disturb as the core reports it (in force now, the mode "off", "on"
// or "schedule", and in schedule mode when it next switches), and the
// user's switch, which the core carries out. Interface thread only.
#pragma once

#include "corelink.h"

#include <QObject>
#include <QString>

class DoNotDisturb : public QObject
{
	Q_OBJECT

public:
	explicit DoNotDisturb(CoreLink &link);

	bool active() const { return active_; }
	QString mode() const { return mode_; }
	qint64 until() const { return until_; }

	/* Asks the core for the state ("dnd.get"). */
	void refresh();
	/* A report ("dnd.state" or the reply to "dnd.get"); one without
	 * "active" is ignored. */
	void take(const QJsonObject &report);
	/* Asks for "on" or "off"; a schedule in force is replaced by it. */
	void set(bool on);

signals:
	/* The state, the mode or the time of the next switch changed. */
	void changed();

private:
	CoreLink &link_;
	bool active_ = false;
	QString mode_;
	qint64 until_ = 0;
};
