// The thumbnails of shared links, written from real pictures made here and
// decoded back: their sizes, orientation and background, the link ids that
// get none, and the writing on the thread pool.
#include "picturefiles.h"
#include "sharethumbs.h"

#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace picturefiles;

// Checks sharethumbs from the outside: pictures are made in a temporary directory, turned into
// JPEG thumbnails and decoded again to compare size, colour and quality. save does the work and
// reports success as a bool, saveLater gives the same answer through a future, and thumbPath turns
// a link id into the target path or an empty string. The tests rely on init for an empty
// directory, as several of them reuse the same file names.
class TestShareThumbs : public QObject
{
	Q_OBJECT

private slots:
	void init();
	void sizes_data();
	void sizes();
	void storedOrientationIsApplied();
	void transparencyBecomesWhite();
	void nothingWrittenForWhatIsNoPicture_data();
	void nothingWrittenForWhatIsNoPicture();
	void thumbPath_data();
	void thumbPath();
	void writtenOnThePool();

private:
	QString make(const QString &name, const QByteArray &bytes)
	{
		return fileIn(dir_->path(), name, bytes);
	}

	std::unique_ptr<QTemporaryDir> dir_;
};

void TestShareThumbs::init()
{
	// Runs before every data row too. Replacing the pointer deletes the former directory with its
	// files, so a thumbnail left by one row cannot satisfy or spoil the checks of the next.
	dir_ = std::make_unique<QTemporaryDir>();
}

void TestShareThumbs::sizes_data()
{
	QTest::addColumn<QSize>("picture");
	QTest::addColumn<QSize>("thumb");

	// The shorter side is brought down to 160 and the other follows: 4000 * 160 / 3000 = 213.3,
	// cut to 213.
	QTest::newRow("4000x3000") << QSize(4000, 3000) << QSize(213, 160);
	QTest::newRow("3000x4000") << QSize(3000, 4000) << QSize(160, 213);
	// Already under 160 on its shorter side, so it is not enlarged, and the long side is not
	// limited by itself.
	QTest::newRow("150x1000 keeps its size") << QSize(150, 1000) << QSize(150, 1000);
	QTest::newRow("shorter side exactly 160") << QSize(160, 900) << QSize(160, 900);
	// One pixel over the limit is enough to be scaled.
	QTest::newRow("161x161") << QSize(161, 161) << QSize(160, 160);
	// 1000 * 160 / 333 = 480.48, which gives 480.
	QTest::newRow("1000x333, rounded down") << QSize(1000, 333) << QSize(480, 160);
}

void TestShareThumbs::sizes()
{
	QFETCH(QSize, picture);
	QFETCH(QSize, thumb);

	const QString source = make("photo.jpg", jpeg(photo(picture, 0), 90));
	// Neither "thumbs" nor "deep" exists yet, so save has to make the missing directories.
	const QString target = dir_->filePath("thumbs/deep/link1.jpg");
	QVERIFY(sharethumbs::save(source, target));

	QImageReader reader(target);
	// The format is read from the bytes; otherwise the .jpg name could decide it.
	reader.setDecideFormatFromContent(true);
	QCOMPARE(reader.format(), QByteArray("jpeg"));
	const QImage decoded = reader.read();
	QCOMPARE(decoded.size(), thumb);
	QCOMPARE(jpegQuality(read(target)), sharethumbs::quality);
}

void TestShareThumbs::storedOrientationIsApplied()
{
	// Orientation 6 asks for a quarter turn clockwise, so the 4000x3000 picture shows upright as
	// 3000x4000 and its thumbnail is 160x213. Scaling without the turn would give 213x160.
	const QString source =
		make("phone.jpg", withOrientation(jpeg(photo({4000, 3000}, 0), 90), 6));
	const QString target = dir_->filePath("t.jpg");
	QVERIFY(sharethumbs::save(source, target));
	const QImage decoded(target, "jpeg");
	QCOMPARE(decoded.size(), QSize(160, 213));
	/* The stored top-left red mark shows at the top right. */
	QVERIFY(near(decoded.pixelColor(157, 2), Qt::red, 40));
}

void TestShareThumbs::transparencyBecomesWhite()
{
	const QString target = dir_->filePath("t.jpg");
	QVERIFY(sharethumbs::save(make("clear.png", png(seeThrough({800, 800}, QColor(0, 0, 200)))),
				  target));
	const QImage decoded(target, "jpeg");
	QCOMPARE(decoded.size(), QSize(160, 160));
	// JPEG has no transparency, so clear pixels need a background before encoding. The small
	// tolerances allow for the loss in JPEG.
	QVERIFY(near(decoded.pixelColor(3, 3), Qt::white, 6));
	QVERIFY(near(decoded.pixelColor(80, 80), QColor(0, 0, 200)));
	/* Blue columns between transparent ones: light blue, no black in. */
	const QColor patch = mean(decoded, QRect(12, 12, 16, 10));
	// Half white and half (0, 0, 200) averages to about (128, 128, 228). Clear pixels mixed in as
	// black would make the patch much darker.
	QVERIFY2(near(patch, QColor(128, 128, 228), 16), qPrintable(patch.name()));
}

void TestShareThumbs::nothingWrittenForWhatIsNoPicture_data()
{
	QTest::addColumn<QByteArray>("bytes");

	const QByteArray photoBytes = jpeg(photo({800, 600}, 0), 90);
	QTest::newRow("text named as a JPEG") << QByteArray("just some words\n");
	QTest::newRow("JPEG cut inside its header") << photoBytes.left(100);
	QTest::newRow("PDF") << pdf(photoBytes, {800, 600});
	QTest::newRow("empty") << QByteArray();
}

void TestShareThumbs::nothingWrittenForWhatIsNoPicture()
{
	QFETCH(QByteArray, bytes);
	const QString target = dir_->filePath("thumbs/t.jpg");
	QVERIFY(!sharethumbs::save(make("photo.jpg", bytes), target));
	QVERIFY(!QFile::exists(target));
	QVERIFY(!sharethumbs::save(dir_->filePath("missing.jpg"), target));
	QVERIFY(!QFile::exists(target));
	const QString pipe = dir_->filePath("pipe.jpg");
	// Opening a pipe to read normally waits for a writer, and this one has none. A save that
	// simply opened its source would hang here.
	QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
	QVERIFY(!sharethumbs::save(pipe, target));
	// This device never reaches an end, so reading it whole would not finish.
	QVERIFY(!sharethumbs::save("/dev/zero", target));
	QVERIFY(!QFile::exists(target));
}

void TestShareThumbs::thumbPath_data()
{
	QTest::addColumn<QString>("id");
	QTest::addColumn<QString>("path");

	QTest::newRow("plain id") << "a1B2-c3_d4" << "/data/share-thumbs/a1B2-c3_d4.jpg";
	// 64 characters is the longest id accepted; the row with 65 gets no path.
	QTest::newRow("64 characters") << QString(64, 'k') << "/data/share-thumbs/" + QString(64, 'k') + ".jpg";
	// A dot within a name is fine, while "." and ".." alone are refused because they name
	// directories.
	QTest::newRow("dots inside") << "v1.2" << "/data/share-thumbs/v1.2.jpg";
	QTest::newRow("65 characters") << QString(65, 'k') << "";
	QTest::newRow("500 characters") << QString(500, 'k') << "";
	QTest::newRow("empty") << "" << "";
	QTest::newRow("dot") << "." << "";
	QTest::newRow("dot-dot") << ".." << "";
	QTest::newRow("climbing out") << "../../.bashrc" << "";
	QTest::newRow("slash") << "a/b" << "";
	QTest::newRow("backslash") << "a\\b" << "";
	QTest::newRow("line break") << "a\r\nb" << "";
	// Joined from parts because a plain C string would end at the NUL and test just "a".
	QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << "";
	QTest::newRow("query") << "a?b" << "";
	QTest::newRow("fragment") << "a#b" << "";
	QTest::newRow("percent") << "a%2fb" << "";
}

void TestShareThumbs::thumbPath()
{
	QFETCH(QString, id);
	QFETCH(QString, path);
	QCOMPARE(sharethumbs::thumbPath("/data/share-thumbs", id), path);
}

void TestShareThumbs::writtenOnThePool()
{
	const QString source = make("photo.jpg", jpeg(photo({4000, 3000}, 0), 90));
	const QString target = sharethumbs::thumbPath(dir_->filePath("share-thumbs"), "L42");
	QFutureWatcher<bool> watcher;
	// The spy is connected before the future is set, so the signal cannot be missed however soon
	// the work ends.
	QSignalSpy finished(&watcher, &QFutureWatcher<bool>::finished);
	watcher.setFuture(sharethumbs::saveLater(source, target));
	QVERIFY(finished.wait(30000));
	QCOMPARE(watcher.result(), true);
	QCOMPARE(QImage(target, "jpeg").size(), QSize(213, 160));

	/* An id that is no file name: no thumbnail, and a clear answer. */
	watcher.setFuture(sharethumbs::saveLater(source, sharethumbs::thumbPath(dir_->path(), "../x")));
	QVERIFY(finished.wait(30000));
	QCOMPARE(watcher.result(), false);
}

QTEST_MAIN(TestShareThumbs)
#include "tst_sharethumbs.moc"
