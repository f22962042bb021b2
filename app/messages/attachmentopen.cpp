#include "attachmentopen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHostAddress>
#include <QSaveFile>
#include <QSet>

namespace attachmentopen {

namespace {

const QSet<QString> &deniedSuffixes()
{
	static const QSet<QString> suffixes = {
		"exe", "com", "bat", "cmd", "msi", "msp", "scr", "pif", "lnk",
		"url", "js", "jse", "vbs", "vbe", "wsf", "wsh", "ps1", "hta",
		"jar", "reg", "cpl", "dll", "sh", "bash", "run", "desktop",
		"appimage", "py", "pl", "rb", "command", "app", "pkg", "dmg",
	};
	return suffixes;
}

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
		const QString own = QUrl(service).host().toLower();
		if (own.isEmpty())
			continue;
		const QString domain = serviceDomain(own);
		if (host == own || host == domain || host.endsWith(QLatin1Char('.') + domain))
			return true;
	}
	return false;
}

QUrl attachmentUrl(const QString &url, const QString &path)
{
	if (url.isEmpty())
		return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
	const QUrl parsed(url, QUrl::StrictMode);
	const QString scheme = parsed.scheme().toLower();
	const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
	return parsed.isValid() && web && !parsed.host().isEmpty() ? parsed : QUrl();
}

bool deniedName(const QString &fileName)
{
	const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
	return dot >= 0 && deniedSuffixes().contains(fileName.mid(dot + 1).toLower());
}

Plan plan(const QString &url, const QString &path)
{
	const QUrl target = attachmentUrl(url, path);
	if (target.isEmpty())
		return {{},
			QStringLiteral("attachment not opened: %1")
				.arg(QUrl(url, QUrl::TolerantMode).scheme())};
	if (!target.isLocalFile())
		return {target, {}};
	const QFileInfo file(target.toLocalFile());
	if (!file.exists() || !file.isFile())
		return {};
	if (deniedName(file.fileName()) || file.isExecutable())
		return {QUrl::fromLocalFile(file.absolutePath()), {}};
	return {target, {}};
}

bool open(const QUrl &target)
{
	const QString hook = qEnvironmentVariable("SVILO_OPEN_URL_FILE");
	if (hook.isEmpty())
		return QDesktopServices::openUrl(target);
	QSaveFile out(hook);
	return out.open(QIODevice::WriteOnly) && out.write(target.toString().toUtf8()) >= 0 &&
	       out.commit();
}

} // namespace attachmentopen
