// The updater's configuration as the program fills it: the settings file,
// the running version, the single-file program's path (APPIMAGE), the
// switch from the environment (SVILO_UPDATE_ENABLED) or the settings file
// ("update/enabled"), and the feed from the settings file
// ("update/feed_url"), else the defaults. The authorities, signing key and
// hosts are the built-in ones: nothing in a person's environment can point
// the updater elsewhere (only the program's test build points it at a test
// feed, app/program/testfeed.h).
#pragma once

#include "updater.h"

/* provUrl: the provisioning service, on which the default feed address
 * ("/updates/svilo-linux/RELEASE") is built. */
Updater::Config updaterConfigFor(const QString &settingsFile, const QString &version,
				 const QString &provUrl);
