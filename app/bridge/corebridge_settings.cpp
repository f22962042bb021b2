// The core's settings as the interface sees them (a copy of the resolved
// settings, changed only by asking the core), the interface's own
// preferences, and the core settings that the interface applies itself.
#include "corebridge.h"

namespace {

QVariantMap entryOf(const QVariantMap &settings, const QString &key)
{
	return settings.value(key).toMap();
}

} // namespace

void CoreBridge::replaceSettings(const QJsonObject &settings)
{
	settings_ = settings.toVariantMap();
	emit settingsChanged();
	applyLanguage();
	migrateLocalSettings();
	migrateLocalDnd();
	applyStoreSettings();
}

QVariant CoreBridge::setting(const QString &key, const QVariant &fallback) const
{
	const auto it = settings_.constFind(key);
	if (it == settings_.constEnd())
		return fallback;
	const QVariantMap entry = it->toMap();
	const auto v = entry.constFind(QStringLiteral("v"));
	return v == entry.constEnd() ? fallback : *v;
}

bool CoreBridge::settingLocked(const QString &key) const
{
	const QVariantMap entry = entryOf(settings_, key);
	if (entry.value("lock").toBool())
		return true;
	return entry.contains("edit") && !entry.value("edit").toBool();
}

void CoreBridge::setSetting(const QString &key, const QVariant &value)
{
	send("settings.set", {{"key", key}, {"value", QJsonValue::fromVariant(value)}},
	     [this](const QJsonObject &r) {
		     if (r.value("ok").toBool())
			     return;
		     emit notice(r.value("error").toString() == QLatin1String("locked")
					 ? tr("This setting is locked by your administrator.")
					 : tr("Setting refused."));
	     });
}

void CoreBridge::resetSetting(const QString &key)
{
	send("settings.set", {{"key", key}, {"reset", true}});
}

QVariant CoreBridge::pref(const QString &key, const QVariant &fallback) const
{
	return prefs_.value(key, fallback);
}

void CoreBridge::setPref(const QString &key, const QVariant &value)
{
	prefs_.setValue(key, value);
	prefs_.sync();
	if (prefs_.status() != QSettings::NoError)
		log(QStringLiteral("warn"),
		    QStringLiteral("settings file %1 not written; %2 kept for this run")
			    .arg(prefs_.fileName(), key));
}

void CoreBridge::applyStoreSettings()
{
	const bool ring = setting("audio.ring", true).toBool();
	prefs_.setValue("cache/audio.ring", ring);
	if (ring != ringtoneEnabled_) {
		ringtoneEnabled_ = ring;
		updateRinging();
		emit ringtoneEnabledChanged();
	}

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
