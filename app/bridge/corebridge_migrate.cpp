// The one-time move of settings that earlier versions kept in the
// interface settings file into the core's settings.
#include "corebridge.h"

#include <functional>

namespace {

struct LegacySetting {
	const char *localKey;
	const char *coreKey;
	std::function<QVariant(const QVariant &)> convert;
};

QVariant asBool(const QVariant &v)
{
	return v.toBool();
}

QVariant asText(const QVariant &v)
{
	return v.toString();
}

const LegacySetting legacySettings[] = {
	{"ringtone", "audio.ring", asBool},
	{"log/debug", "logs.level",
	 [](const QVariant &v) {
		 return QVariant(v.toBool() ? QStringLiteral("debug")
					    : QStringLiteral("info"));
	 }},
	{"log/sip_trace", "logs.sip_trace", asBool},
	{"diag/echo_number", "diag.echo_number", asText},
	{"diag/stun_server", "diag.stun_server", asText},
	{"ui/theme", "ui.theme", asText},
};

/* In managed mode the core's settings are not final before activation:
 * the move waits for it. */
bool waitingForActivation(const QString &mode, const QString &provState)
{
	return mode == QLatin1String("managed") &&
	       provState != QLatin1String("active");
}

} // namespace

void CoreBridge::migrateLocalSettings()
{
	if (prefs_.value("settings/moved", false).toBool() ||
	    waitingForActivation(mode(), provState()))
		return;
	for (const LegacySetting &l : legacySettings) {
		const QString local = QLatin1String(l.localKey);
		if (!legacyLocal_.contains(local))
			continue;
		const QString key = QLatin1String(l.coreKey);
		const QVariant value = l.convert(legacyLocal_.value(local));
		const QVariantMap entry = link_.settings().value(key).toMap();
		if (!settingLocked(key) &&
		    entry.value("src").toString() == QLatin1String("default") &&
		    entry.value("v") != value)
			setSetting(key, value);
		if (local != QLatin1String("ui/theme"))
			prefs_.remove(local);
	}
	setPref("settings/moved", true);
	/* What follows a moved setting reads it from the core from now on. */
	for (const LegacySetting &l : legacySettings)
		link_.touchSetting(QLatin1String(l.coreKey));
	emit settingsChanged();
}

void CoreBridge::migrateLocalDnd()
{
	if (!prefs_.contains("dnd") || waitingForActivation(mode(), provState()))
		return;
	const QVariantMap entry = link_.settings().value("dnd.mode").toMap();
	if (legacyDnd_ && !settingLocked("dnd.mode") &&
	    entry.value("src").toString() == QLatin1String("default"))
		setSetting("dnd.mode", QStringLiteral("on"));
	prefs_.remove("dnd");
}
