// Which files go with a message: the files a send keeps, the limits of a
// chat message, the files the composer may stage and the folder its picker
// opens in. Pure functions of the file system and their arguments; the
// remembered folder is the caller's to keep.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

namespace attachmentfiles {

/* A chat message carries at most this many files, each at most this many
 * bytes. */
constexpr int chatMaxFiles = 10;
constexpr qint64 chatMaxFileBytes = 10485760;

/* The local paths of the files a send keeps, in order: each entry is a
 * URL (a local-file URL gives its path) or else a path as written; only
 * existing regular files stay. Folders, missing files and web links are
 * dropped. */
QStringList sendableFiles(const QVariantList &entries);

/* Why a chat message can't carry these files, as a notice for the user;
 * empty when it can. Sizes are checked before the count. */
QString chatRefusal(const QStringList &paths);

/* What the composer may stage, and the folder to remember for the next
 * picking. */
struct Attachable {
	/* The entries that are local-file URLs of existing regular files, as
	 * the URLs' full texts, in order. */
	QStringList urls;
	/* The absolute folder of the first of them; empty when none. */
	QString folder;
};

/* Entries are URLs, or texts read as URLs in tolerant mode. A plain path
 * without the file scheme, a folder or a web link is left out. */
Attachable attachable(const QVariantList &entries);

/* The folder the picker opens in, as a file URL: the remembered folder
 * when it still exists, else the user's pictures folder, else the home
 * folder, else an empty URL. */
QUrl attachFolder(const QString &remembered);

/* The notices' translation context. */
class Attachments
{
	Q_DECLARE_TR_FUNCTIONS(Attachments)
};

} // namespace attachmentfiles
