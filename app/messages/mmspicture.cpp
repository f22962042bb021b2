#include "mmspicture.h"

#include "picturedecode.h"
#include "pooltask.h"
#include "whitebackground.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

namespace mms {

namespace {

/* The JPEG qualities tried in turn; the last one is kept whatever the
 * size. */
constexpr int qualities[] = {85, 75, 65, 55, 45};

/* The longest file name of the usual file systems, in bytes. */
constexpr int nameMax = 255;
/* What follows the base of a new file's name: "-", 8 hex digits, ".jpg". */
constexpr int nameTail = 13;

bool sentAsIs(const QByteArray &format)
{
	return format == "jpeg" || format == "jpg" || format == "png";
}

bool fits(const QSize &size)
{
	return size.isValid() && size.width() <= maxSide && size.height() <= maxSide;
}

/* The size of a picture as it goes: within maxSide by maxSide, proportions
 * kept; a very long and thin picture keeps at least one pixel across. */
QSize fitted(const QSize &size)
{
	if (fits(size))
		return size;
	return size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QByteArray jpeg(const QImage &image, int quality)
{
	QByteArray bytes;
	QBuffer buffer(&bytes);
	buffer.open(QIODevice::WriteOnly);
	QImageWriter writer(&buffer, "jpeg");
	writer.setQuality(quality);
	return writer.write(image) ? bytes : QByteArray();
}

/* The JPEG at the first quality that weighs at most maxBytes, else at the
 * last; empty when it can't be encoded. */
QByteArray encode(const QImage &image)
{
	QByteArray bytes;
	for (const int quality : qualities) {
		bytes = jpeg(image, quality);
		if (bytes.isEmpty() || bytes.size() <= maxBytes)
			break;
	}
	return bytes;
}

int utf8Bytes(QChar c)
{
	const char16_t u = c.unicode();
	if (u < 0x80)
		return 1;
	if (u < 0x800)
		return 2;
	if (c.isHighSurrogate())
		return 4; /* with the low surrogate that follows */
	return c.isLowSurrogate() ? 0 : 3;
}

/* The given file's name up to its last ".", with control characters (line
 * breaks among them) written as "_", cut at a whole character so that the
 * new name fits nameMax bytes. */
QString nameBase(const QString &path)
{
	QString base = QFileInfo(path).completeBaseName();
	int bytes = 0;
	for (qsizetype i = 0; i < base.size(); ++i) {
		QChar &c = base[i];
		if (c.unicode() < 0x20 || c.unicode() == 0x7f)
			c = QLatin1Char('_');
		bytes += utf8Bytes(c);
		if (bytes > nameMax - nameTail) {
			base.truncate(i);
			break;
		}
	}
	return base;
}

/* Writes the bytes to a new file of folder named after path; the new path,
 * or empty when it can't be written whole. */
QString write(const QByteArray &bytes, const QString &path, const QString &folder)
{
	if (!QDir().mkpath(folder))
		return {};
	const QString name = nameBase(path) + QLatin1Char('-') +
			     QUuid::createUuid().toString(QUuid::Id128).left(8) +
			     QLatin1String(".jpg");
	QSaveFile file(QDir(folder).filePath(name));
	if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
		return {};
	return file.fileName();
}

} // namespace

QString cacheFolder()
{
	return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
	       QLatin1String("/mms");
}

QString picture(const QString &path)
{
	return picture(path, cacheFolder());
}

QString picture(const QString &path, const QString &folder)
{
	/* A pipe or a device would hold the reader for ever. */
	if (!QFileInfo(path).isFile())
		return path;
	QImageReader reader(path);
	reader.setDecideFormatFromContent(true);
	const QByteArray format = reader.format().toLower();
	if (format.isEmpty() || format == "gif")
		return path;
	reader.setAutoTransform(true);
	const QSize declared = reader.size();
	if (sentAsIs(format) && fits(declared) && QFileInfo(path).size() <= maxBytes)
		return path;
	const QImage image = decodeAt(reader, fitted);
	if (image.isNull())
		return path;
	const QByteArray bytes = encode(onWhite(image));
	if (bytes.isEmpty())
		return path;
	const QString written = write(bytes, path, folder);
	return written.isEmpty() ? path : written;
}

QFuture<QString> pictures(const QStringList &paths)
{
	return onGlobalPool<QString>([paths, folder = cacheFolder()](QPromise<QString> &promise) {
		promise.setProgressRange(0, int(paths.size()));
		for (qsizetype i = 0; i < paths.size(); ++i) {
			promise.addResult(picture(paths[i], folder), int(i));
			promise.setProgressValue(int(i + 1));
		}
	});
}

} // namespace mms
