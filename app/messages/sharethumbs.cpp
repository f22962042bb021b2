/*
 * Names and writes the small JPEG of a link. thumbPath turns an id into a path or refuses it with
 * an empty one, which save in turn declines. save decodes the picture at its small size, lays it
 * on white and replaces the target in one step; saveLater runs it on a pool thread with copies of
 * both paths.
 */
#include "sharethumbs.h"

#include "picturedecode.h"
#include "pooltask.h"
#include "whitebackground.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>

namespace sharethumbs {

namespace {

/* The longest link id the core turns off. */
constexpr qsizetype idMax = 64;

bool plainName(const QString &id)
{
	static const QString forbidden = QStringLiteral("/\\?#%");
	if (id.isEmpty() || id.size() > idMax || id == QLatin1String(".") ||
	    id == QLatin1String(".."))
		return false;
	return std::none_of(id.begin(), id.end(), [](QChar c) {
		return c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c);
	});
}

/* The shorter side brought down to side, proportions kept. */
QSize thumbSize(const QSize &size)
{
	if (std::min(size.width(), size.height()) <= side)
		return size;
	// 4000 by 3000 becomes 213 by 160, the width being 4000 * 160 / 3000 cut to a whole number.
	// Asked again, the shorter side is 160 and the size is kept, as decodeAt needs of its rule.
	return size.scaled(side, side, Qt::KeepAspectRatioByExpanding);
}

} // namespace

QString thumbPath(const QString &folder, const QString &id)
{
	return plainName(id) ? folder + QLatin1Char('/') + id + QLatin1String(".jpg") : QString();
}

bool save(const QString &source, const QString &target)
{
	/* A pipe or a device would hold the reader for ever. */
	if (target.isEmpty() || !QFileInfo(source).isFile())
		return false;
	QImageReader reader(source);
	// The content decides the format, so a picture with the wrong extension is still read.
	reader.setDecideFormatFromContent(true);
	reader.setAutoTransform(true);
	const QImage image = decodeAt(reader, thumbSize);
	if (image.isNull() || !QDir().mkpath(QFileInfo(target).absolutePath()))
		return false;
	// The data goes to a temporary file that takes the target's place at commit; a failure before
	// that leaves an earlier thumbnail as it was.
	QSaveFile file(target);
	if (!file.open(QIODevice::WriteOnly))
		return false;
	QImageWriter writer(&file, "jpeg");
	writer.setQuality(quality);
	return writer.write(onWhite(image)) && file.commit();
}

QFuture<bool> saveLater(const QString &source, const QString &target)
{
	return onGlobalPool<bool>(
		[source, target](QPromise<bool> &promise) { promise.addResult(save(source, target)); });
}

} // namespace sharethumbs
