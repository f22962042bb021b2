/*
 * Checks fetch addresses and redirect targets against one shared host and scheme rule.
 */
#include "urlpolicy.h"

namespace release {

bool urlAllowed(const QUrl &url, const QStringList &hosts, bool allowUnencrypted)
{
	if (!url.isValid())
		return false;
	const QString scheme = url.scheme();
	if (scheme != QLatin1String("https") &&
	    !(allowUnencrypted && scheme == QLatin1String("http")))
		return false;
	const QString host = url.host(QUrl::FullyDecoded).toLower();
	if (host.isEmpty())
		return false;
	// The leading dot keeps whole labels: "example.org" admits "cdn.example.org" but not
	// "badexample.org". An empty entry is skipped, as it would match a host ending in a dot.
	for (const QString &allowed : hosts)
		if (!allowed.isEmpty() &&
		    (host == allowed || host.endsWith(QLatin1Char('.') + allowed)))
			return true;
	return false;
}

bool redirectAllowed(const QUrl &from, const QUrl &to, const QStringList &hosts,
		     bool allowUnencrypted)
{
	const bool downgrade = from.scheme() == QLatin1String("https") &&
			       to.scheme() != QLatin1String("https");
	return !downgrade && urlAllowed(to, hosts, allowUnencrypted);
}

} // namespace release
