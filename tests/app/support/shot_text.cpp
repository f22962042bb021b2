#include "shot_text.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtDebug>

namespace {

constexpr int scale = 5;
constexpr int readMs = 30000;

/* Grey, dark on light, five times larger: the form in which tesseract
 * reads small screen text best, drawn by OpenGL or by the software
 * renderer (whose hinted glyphs it misreads at four times). */
QImage prepared(const QImage &part)
{
	QImage grey = part.convertToFormat(QImage::Format_Grayscale8);
	qint64 sum = 0;
	for (int y = 0; y < grey.height(); ++y) {
		const uchar *row = grey.constScanLine(y);
		for (int x = 0; x < grey.width(); ++x)
			sum += row[x];
	}
	if (sum < qint64(grey.width()) * grey.height() * 128)
		grey.invertPixels();
	return grey.scaled(grey.size() * scale, Qt::IgnoreAspectRatio,
			   Qt::SmoothTransformation);
}

} // namespace

QString readShotText(const QImage &shot, const QRect &part)
{
	if (shot.isNull() || !shot.rect().contains(part)) {
		qWarning() << "no such part" << part << "in a picture of" << shot.size();
		return {};
	}
	QTemporaryDir dir;
	const QString input = dir.filePath("part.png");
	if (!prepared(shot.copy(part)).save(input, "PNG"))
		return {};
	QProcess tesseract;
	/* One thread: tesseract's own thread pool starves on a loaded machine
	 * (tests run side by side) and a small picture gains nothing from it. */
	QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
	env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
	tesseract.setProcessEnvironment(env);
	tesseract.start("tesseract", {input, "stdout", "--psm", "6"});
	if (!tesseract.waitForFinished(readMs) || tesseract.exitCode() != 0) {
		qWarning() << "tesseract:" << tesseract.errorString()
			   << tesseract.readAllStandardError();
		return {};
	}
	return QString::fromUtf8(tesseract.readAllStandardOutput()).simplified();
}
