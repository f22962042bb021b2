#include "updaterconfig.h"

#include <QSettings>

Updater::Config updaterConfigFor(const QString &settingsFile, const QString &version,
				 const QString &provUrl)
{
	const QSettings ini(settingsFile, QSettings::IniFormat);
	Updater::Config config;
	config.settingsFile = settingsFile;
	config.currentVersion = version;
	config.currentCode = Updater::codeOf(version);
	config.appImagePath = qEnvironmentVariable("APPIMAGE");
	config.feedUrl = qEnvironmentVariableIsSet("SVILO_UPDATE_FEED")
				 ? qEnvironmentVariable("SVILO_UPDATE_FEED")
				 : ini.value(QStringLiteral("update/feed_url"),
					     provUrl + QStringLiteral("/updates/svilo-linux/RELEASE"))
					   .toString();
	config.enabled = !config.appImagePath.isEmpty() || !config.installDir.isEmpty() ||
			 qEnvironmentVariable("SVILO_UPDATE_ENABLED") == QLatin1String("1") ||
			 ini.value(QStringLiteral("update/enabled"), false).toBool();
	config.caFile = qEnvironmentVariable("SVILO_UPDATE_CA");
	if (qEnvironmentVariableIsSet("SVILO_UPDATE_KEY"))
		config.publicKey = QByteArray::fromBase64(qgetenv("SVILO_UPDATE_KEY"));
	const QStringList extra =
		qEnvironmentVariable("SVILO_UPDATE_HOSTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
	config.allowedHosts += extra;
	return config;
}
