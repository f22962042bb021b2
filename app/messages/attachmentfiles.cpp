/*
 * Turns a message's entries into checked paths or URL texts, applies the chat limits and picks the
 * picker's folder. Each call asks the disk anew and keeps nothing, so a file that passed here can
 * still be gone when it is sent.
 */
#include "attachmentfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace attachmentfiles {

namespace {

bool isRegularFile(const QString &path)
{
	const QFileInfo info(path);
	return !path.isEmpty() && info.exists() && info.isFile();
}

bool isFolder(const QString &path)
{
	return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QStringList sendableFiles(const QVariantList &entries)
{
	QStringList out;
	for (const QVariant &entry : entries) {
		const QUrl url = entry.toUrl();
		// A web link also lands here as a path, and then fails the file test.
		const QString path = url.isLocalFile() ? url.toLocalFile() : entry.toString();
		if (isRegularFile(path))
			out.append(path);
	}
	return out;
}

QString chatRefusal(const QStringList &paths)
{
	// A file of exactly 10485760 bytes still passes; one byte more is refused.
	for (const QString &path : paths)
		if (QFileInfo(path).size() > chatMaxFileBytes)
			return Attachments::tr("A file is larger than 10 MB.");
	if (paths.size() > chatMaxFiles)
		return Attachments::tr("At most 10 files per message.");
	return {};
}

Attachable attachable(const QVariantList &entries)
{
	Attachable out;
	for (const QVariant &entry : entries) {
		QUrl url = entry.toUrl();
		// A plain path has no scheme after this second reading either, so the next test drops it.
		if (!url.isValid() || url.isRelative())
			url = QUrl(entry.toString(), QUrl::TolerantMode);
		if (!url.isLocalFile() || !isRegularFile(url.toLocalFile()))
			continue;
		if (out.urls.isEmpty())
			out.folder = QFileInfo(url.toLocalFile()).absolutePath();
		out.urls.append(url.toString());
	}
	return out;
}

QUrl attachFolder(const QString &remembered)
{
	const QString candidates[] = {
		remembered,
		QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
		QDir::homePath(),
	};
	for (const QString &folder : candidates)
		if (isFolder(folder))
			return QUrl::fromLocalFile(folder);
	return {};
}

} // namespace attachmentfiles
