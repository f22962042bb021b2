#include "picturehosts.h"

#include <QHostAddress>

namespace picturehosts {

namespace {

constexpr int httpsPort = 443;

/* The domain a service host stands for: the host itself when it is an
 * address or has fewer than three labels, else the host after its first
 * label. */
QString serviceDomain(const QString &host)
{
	if (QHostAddress(host).protocol() != QAbstractSocket::UnknownNetworkLayerProtocol ||
	    host.count(QLatin1Char('.')) < 2)
		return host;
	return host.section(QLatin1Char('.'), 1);
}

} // namespace

bool loadsByItself(const QUrl &link, const QStringList &serviceUrls)
{
	if (link.isLocalFile())
		return true;
	if (link.scheme() != QLatin1String("https"))
		return false;
	const QString host = link.host().toLower();
	for (const QString &service : serviceUrls) {
		const QUrl own(service);
		const QString ownHost = own.host().toLower();
		if (ownHost.isEmpty() || own.port(httpsPort) != link.port(httpsPort))
			continue;
		const QString domain = serviceDomain(ownHost);
		if (host == ownHost || host == domain || host.endsWith(QLatin1Char('.') + domain))
			return true;
	}
	return false;
}

} // namespace picturehosts
