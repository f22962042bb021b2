/*
 * Decides what opening a message's file does, then does it. plan() takes its URL from
 * attachmentUrl() and swaps a local file that could run for its folder; open() checks nothing
 * again, so it relies on being given a plan's target.
 */
#include "attachmentopen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace attachmentopen {

namespace {

const QSet<QString> &deniedSuffixes()
{
	// Lower case and without the dot, the form deniedName looks up.
	static const QSet<QString> suffixes = {
		"exe", "com", "bat", "cmd", "msi", "msp", "scr", "pif", "lnk",
		"url", "js", "jse", "vbs", "vbe", "wsf", "wsh", "ps1", "hta",
		"jar", "reg", "cpl", "dll", "sh", "bash", "run", "desktop",
		"appimage", "py", "pl", "rb", "command", "app", "pkg", "dmg",
	};
	return suffixes;
}

} // namespace

QUrl attachmentUrl(const QString &url, const QString &path)
{
	if (url.isEmpty())
		return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
	// Strict mode rejects a malformed link instead of repairing it.
	const QUrl parsed(url, QUrl::StrictMode);
	const QString scheme = parsed.scheme().toLower();
	const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
	return parsed.isValid() && web && !parsed.host().isEmpty() ? parsed : QUrl();
}

bool deniedName(const QString &fileName)
{
	const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
	// "photo.jpg.EXE" is looked up as "exe" and denied; a name without a dot passes.
	return dot >= 0 && deniedSuffixes().contains(fileName.mid(dot + 1).toLower());
}

Plan plan(const QString &url, const QString &path)
{
	const QUrl target = attachmentUrl(url, path);
	// The warning names only the scheme, which keeps the link itself out of the log.
	if (target.isEmpty())
		return {{},
			QStringLiteral("attachment not opened: %1")
				.arg(QUrl(url, QUrl::TolerantMode).scheme())};
	if (!target.isLocalFile())
		return {target, {}};
	const QFileInfo file(target.toLocalFile());
	if (!file.exists() || !file.isFile())
		return {};
	// The permission test catches programs whose name gives nothing away.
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
