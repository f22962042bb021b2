#include "shot_text.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtDebug>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int scale = 5;
/* tesseract beside a loaded machine's other work takes its time: only a
 * hung one misses this. */
constexpr int readMs = 120000;
/* How far a pixel's grey may be from the ground's and still be ground,
 * and the ground kept around the ink. */
constexpr int groundTolerance = 8;
constexpr int groundMargin = 6;

/* The part of the picture's area that holds ink: without the rows and
 * columns along its edges that have only the ground's grey (the grey at
 * its top left corner). tesseract's time grows with the pixels it is
 * given, and a window's page is mostly ground; the whole area when it
 * is all ground. */
QRect inkBox(const QImage &shot, const QRect &area)
{
	const QImage grey = shot.copy(area).convertToFormat(QImage::Format_Grayscale8);
	const int ground = grey.isNull() ? 0 : grey.constScanLine(0)[0];
	const auto ink = [&](int x, int y) {
		return std::abs(grey.constScanLine(y)[x] - ground) > groundTolerance;
	};
	int top = grey.height(), bottom = -1, left = grey.width(), right = -1;
	for (int y = 0; y < grey.height(); ++y)
		for (int x = 0; x < grey.width(); ++x)
			if (ink(x, y)) {
				top = std::min(top, y);
				bottom = y;
				left = std::min(left, x);
				right = std::max(right, x);
			}
	if (bottom < 0)
		return area;
	return QRect(QPoint(left, top), QPoint(right, bottom))
		.adjusted(-groundMargin, -groundMargin, groundMargin, groundMargin)
		.translated(area.topLeft())
		.intersected(area);
}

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

/* What tesseract makes of the picture with these further arguments;
 * empty when it fails (the reason goes to the test log). */
QString tesseractOf(const QImage &picture, const QStringList &args)
{
	QTemporaryDir dir;
	const QString input = dir.filePath("part.png");
	if (!picture.save(input, "PNG"))
		return {};
	QProcess tesseract;
	/* One thread: tesseract's own thread pool starves on a loaded machine
	 * (tests run side by side) and a small picture gains nothing from it. */
	QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
	env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
	tesseract.setProcessEnvironment(env);
	tesseract.start("tesseract", QStringList{input, "stdout"} + args);
	if (!tesseract.waitForFinished(readMs) || tesseract.exitCode() != 0) {
		qWarning() << "tesseract:" << tesseract.errorString()
			   << tesseract.readAllStandardError();
		return {};
	}
	return QString::fromUtf8(tesseract.readAllStandardOutput());
}

} // namespace

QString readShotText(const QImage &shot, const QRect &part)
{
	if (shot.isNull() || !shot.rect().contains(part)) {
		qWarning() << "no such part" << part << "in a picture of" << shot.size();
		return {};
	}
	return tesseractOf(prepared(shot.copy(inkBox(shot, part))), {"--psm", "6"}).simplified();
}

QRect findShotWord(const QImage &shot, const QString &word)
{
	return findShotWords(shot, {word}).value(word);
}

QHash<QString, QRect> findShotWords(const QImage &shot, const QStringList &words)
{
	QHash<QString, QRect> found;
	for (const QString &word : words)
		found.insert(word, QRect());
	if (shot.isNull())
		return found;
	/* One line per word read: level, page, block, paragraph, line, word,
	 * left, top, width, height, confidence, text. */
	const QRect ink = inkBox(shot, shot.rect());
	const QStringList rows = tesseractOf(prepared(shot.copy(ink)), {"--psm", "6", "tsv"}).split('\n');
	for (const QString &row : rows) {
		const QStringList f = row.split('\t');
		if (f.size() != 12)
			continue;
		for (const QString &word : words)
			if (found.value(word).isEmpty() && f[11].trimmed().startsWith(word, Qt::CaseInsensitive))
				found.insert(word, QRect(ink.x() + f[6].toInt() / scale, ink.y() + f[7].toInt() / scale,
							 f[8].toInt() / scale, f[9].toInt() / scale));
	}
	return found;
}
