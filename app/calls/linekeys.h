// The programmable keys of the user's line (line, park, busy-lamp and
// speed-dial keys) with their lamps as the core last reported them, and a
// key pressed on the user's behalf. Interface thread only.
#pragma once

#include "corelink.h"

class Calls;

#include <QObject>
#include <QVariantList>

class LineKeys : public QObject
{
	Q_OBJECT

public:
	/* calls: told of a call sent to a park key, whose outcome it shows. */
	LineKeys(CoreLink &link, Calls &calls);

	QVariantList keys() const { return keys_; }
	bool placed() const { return placed_; }

	/* Asks the core for the keys ("keys.get"). */
	void refresh();
	/* A key report ("keys.state" or the reply to "keys.get"); one
	 * without "keys" is ignored. */
	void take(const QJsonObject &report);
	/* Presses the key of a slot, for a call of this computer when call
	 * is not empty. */
	void press(int slot, const QString &call);

signals:
	void changed();
	/* A line key was pressed: the dialer takes that line. */
	void linePressed(const QString &account);

private:
	void pressed(const QJsonObject &reply, const QString &call);

	CoreLink &link_;
	Calls &calls_;
	QVariantList keys_;
	bool placed_ = false;
};
