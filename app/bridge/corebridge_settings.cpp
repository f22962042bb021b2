// The core's settings as the interface sees them (a copy of the resolved
// settings, changed only by asking the core), the interface's own
// preferences, and the core settings that the interface applies itself.
#include "corebridge.h"

#include "areas.h"

void CoreBridge::replaceSettings(const QJsonObject &settings)
{
	link_.replaceSettings(settings.toVariantMap());
	emit settingsChanged();
	applyLanguage();
	migrateLocalSettings();
	migrateLocalDnd();
	applyStoreSettings();
}

QVariant CoreBridge::setting(const QString &key, const QVariant &fallback) const
{
	return link_.setting(key, fallback);
}

bool CoreBridge::settingLocked(const QString &key) const
{
	return link_.settingLocked(key);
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

void CoreBridge::applyStoreSettings()
{
	areas_->ringer.applySetting();

	const QString level = setting("logs.level", QStringLiteral("info")).toString();
	if (level != appliedLogLevel_ &&
	    qEnvironmentVariable("SVILO_LOG_LEVEL").isEmpty()) {
		appliedLogLevel_ = level;
		send("log.level", {{"level", level}});
	}

	const bool trace = setting("logs.sip_trace", false).toBool();
	if (trace != sipTraceOn_) {
		sipTraceOn_ = trace;
		QJsonObject args{{"enable", trace}};
		if (trace)
			args.insert("file",
				    dataDir() + QStringLiteral("/logs/sip-trace.log"));
		send("sip.trace", args);
	}
}
