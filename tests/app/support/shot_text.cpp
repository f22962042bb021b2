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
	return tesseractOf(prepared(shot.copy(part)), {"--psm", "6"}).simplified();
}

QRect findShotWord(const QImage &shot, const QString &word)
{
	if (shot.isNull())
		return {};
	/* One line per word read: level, page, block, paragraph, line, word,
	 * left, top, width, height, confidence, text. */
	const QStringList rows = tesseractOf(prepared(shot), {"--psm", "6", "tsv"}).split('\n');
	for (const QString &row : rows) {
		const QStringList f = row.split('\t');
		if (f.size() == 12 && f[11].trimmed().startsWith(word, Qt::CaseInsensitive))
			return QRect(f[6].toInt() / scale, f[7].toInt() / scale,
				     f[8].toInt() / scale, f[9].toInt() / scale);
	}
	return {};
}
