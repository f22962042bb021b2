// One core setting for the screens: its value, its lock and the
// administrator's flags, notifying only when the core changes that key (a
// row of the settings-watch list), so that a binding on it does not run
// again for every other setting. Interface thread only.
#pragma once

#include "transport.h"

#include <QObject>
#include <QVariant>

class SettingValue : public QObject
{
	Q_OBJECT
	Q_PROPERTY(QString key READ key CONSTANT)
	Q_PROPERTY(QVariant value READ value NOTIFY changed)
	Q_PROPERTY(bool locked READ locked NOTIFY changed)
	Q_PROPERTY(bool hidden READ hidden NOTIFY changed)
	Q_PROPERTY(bool editable READ editable NOTIFY changed)

public:
	SettingValue(Transport &link, const QString &key, QObject *parent);

	QString key() const { return key_; }
	/* The core's resolved value; invalid while the core has none. */
	QVariant value() const { return link_.setting(key_); }
	bool locked() const { return link_.settingLocked(key_); }
	/* The administrator hides the setting's row. */
	bool hidden() const { return flag("hide"); }
	/* The core lets the user change it; false while the core has none. */
	bool editable() const { return flag("edit"); }

signals:
	void changed();

private:
	bool flag(const char *name) const;

	Transport &link_;
	const QString key_;
};
