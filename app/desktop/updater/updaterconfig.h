// The updater's configuration as the program fills it: the settings file,
// the running version, the single-file program's path (APPIMAGE), and the
// feed, switch, authorities, key and hosts from the environment
// (SVILO_UPDATE_FEED, SVILO_UPDATE_ENABLED, SVILO_UPDATE_CA,
// SVILO_UPDATE_KEY, SVILO_UPDATE_HOSTS) or the settings file
// ("update/feed_url", "update/enabled"), else the defaults.
#pragma once

#include "updater.h"

/* provUrl: the provisioning service, on which the default feed address
 * ("/updates/svilo-linux/RELEASE") is built. */
Updater::Config updaterConfigFor(const QString &settingsFile, const QString &version,
				 const QString &provUrl);
