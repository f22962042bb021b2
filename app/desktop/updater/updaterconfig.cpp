/*
 * Fills the updater's configuration from arguments, environment and settings file, leaving other
 * fields at their initial values.
 */
#include "updaterconfig.h"

#include "settingsfile.h"

Updater::Config updaterConfigFor(const QString &settingsFile, const QString &version,
				 const QString &provUrl)
{
	const SettingsFile ini(settingsFile);
	Updater::Config config;
	config.settingsFile = settingsFile;
	config.currentVersion = version;
	config.currentCode = Updater::codeOf(version);
	config.appImagePath = qEnvironmentVariable("APPIMAGE");
	config.feedUrl = ini.value(QStringLiteral("update/feed_url"),
				   provUrl + QStringLiteral("/updates/svilo-linux/RELEASE"))
				 .toString();
	// Any one condition is enough, so a variable other than "1" doesn't switch off an updater that
	// another condition enables.
	config.enabled = !config.appImagePath.isEmpty() || !config.installDir.isEmpty() ||
			 qEnvironmentVariable("SVILO_UPDATE_ENABLED") == QLatin1String("1") ||
			 ini.value(QStringLiteral("update/enabled"), false).toBool();
	return config;
}
