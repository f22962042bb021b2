// The core's settings as the interface sees them (a copy of the resolved
// settings, changed only by asking the core, with the watches of its
// keys) and the interface's own preferences.
#include "corebridge.h"

#include "areas.h"

#include <QPointer>
#include <QQmlEngine>

void CoreBridge::replaceSettings(const QJsonObject &settings)
{
	link_.replaceSettings(settings.toVariantMap());
	emit settingsChanged();
	applyLanguage();
	migrateLocalSettings();
	migrateLocalDnd();
}

void CoreBridge::watchSettings(const QStringList &keys, const QObject *context,
			       CoreLink::Watch changed)
{
	link_.watchSettings(keys, [context = QPointer<const QObject>(context),
				   changed = std::move(changed)] {
		if (context)
			changed();
	});
}

QVariant CoreBridge::setting(const QString &key, const QVariant &fallback) const
{
	return link_.setting(key, fallback);
}

bool CoreBridge::settingLocked(const QString &key) const
{
	return link_.settingLocked(key);
}

SettingValue *CoreBridge::settingValue(const QString &key)
{
	auto *value = findChild<SettingValue *>(key, Qt::FindDirectChildrenOnly);
	if (!value) {
		value = new SettingValue(link_, key, this);
		value->setObjectName(key);
		QQmlEngine::setObjectOwnership(value, QQmlEngine::CppOwnership);
	}
	return value;
}

void CoreBridge::setSetting(const QString &key, const QVariant &value)
{
	link_.setSetting(key, value);
}

void CoreBridge::resetSetting(const QString &key)
{
	link_.resetSetting(key);
}

QVariant CoreBridge::pref(const QString &key, const QVariant &fallback) const
{
	return link_.pref(key, fallback);
}

void CoreBridge::setPref(const QString &key, const QVariant &value)
{
	link_.setPref(key, value);
}
