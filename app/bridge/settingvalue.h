// One core setting for the screens: its value and its lock, notifying
// only when the core changes that key (a row of the settings-watch list),
// so that a binding on it does not run again for every other setting.
// Interface thread only.
#pragma once

#include "corelink.h"

#include <QObject>
#include <QVariant>

class SettingValue : public QObject
{
	Q_OBJECT
	Q_PROPERTY(QString key READ key CONSTANT)
	Q_PROPERTY(QVariant value READ value NOTIFY changed)
	Q_PROPERTY(bool locked READ locked NOTIFY changed)

public:
	SettingValue(CoreLink &link, const QString &key, QObject *parent);

	QString key() const { return key_; }
	/* The core's resolved value; invalid while the core has none. */
	QVariant value() const { return link_.setting(key_); }
	bool locked() const { return link_.settingLocked(key_); }

signals:
	void changed();

private:
	CoreLink &link_;
	const QString key_;
};
