// The test build's update feed: the whole-program tests serve releases from
// a local HTTPS service of their own and name it to the program by
// SVILO_UPDATE_FEED (the feed's address), SVILO_UPDATE_CA (the service's
// authority, added to the system's), SVILO_UPDATE_KEY (the Base64 public key
// the test releases are signed with, in place of the built-in one) and
// SVILO_UPDATE_HOSTS (more hosts the downloads may come from, ',' between
// them). Only the test build reads them.
#include "programhooks.h"

void pointUpdaterAtTestFeed(Updater::Config &config)
{
	if (qEnvironmentVariableIsSet("SVILO_UPDATE_FEED"))
		config.feedUrl = qEnvironmentVariable("SVILO_UPDATE_FEED");
	config.caFile = qEnvironmentVariable("SVILO_UPDATE_CA");
	if (qEnvironmentVariableIsSet("SVILO_UPDATE_KEY"))
		config.publicKey = QByteArray::fromBase64(qgetenv("SVILO_UPDATE_KEY"));
	config.allowedHosts +=
		qEnvironmentVariable("SVILO_UPDATE_HOSTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
}
