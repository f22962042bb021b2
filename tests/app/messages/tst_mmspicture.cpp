// Pictures made ready for an MMS, from real files made here: which go as
// they are, how the others are re-encoded (decoded back: size, quality,
// white background, orientation), the names of the new files, bad input,
// and the preparation on the thread pool.
#include "mmspicture.h"
#include "picturefiles.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <functional>

#include <sys/stat.h>

using namespace picturefiles;

using FileMaker = std::function<QByteArray()>;
// QtTest keeps the values of data rows in QVariant, so the function type must be a registered
// metatype. The rows hold a maker, not bytes: a picture is built only when its own row runs.
Q_DECLARE_METATYPE(FileMaker)

namespace {

/* A 1000 by 800 PNG of about 500 KB: grain above, flat below. */
QByteArray pngOf500k()
{
	QImage image = photo({1000, 800}, 1);
	// The temporary painter is gone at the end of this statement, so painting has ended before
	// png() reads the image. Rows 520 to 799 become one flat grey, which PNG packs to very little;
	// the grain of the first 520 rows gives the file its weight.
	QPainter(&image).fillRect(0, 520, 1000, 280, Qt::gray);
	return png(image);
}

/* A 1000 by 800 JPEG of about 700 KB. */
QByteArray jpegOf700k()
{
	// Both sides are under 1280, so weight alone is the reason to re-encode this one: reencoded()
	// expects 1000 by 800 back.
	return jpeg(photo({1000, 800}, 12), 100);
}

} // namespace

// Each test writes a real file, hands its path to mms::picture() and judges the path that comes
// back. The same path means that the original goes as it is; another path is a new JPEG in the
// cache folder.
class TestMmsPicture : public QObject
{
	Q_OBJECT

private slots:
	void initTestCase();
	void init();
	void goesAsItIs_data();
	void goesAsItIs();
	void reencoded_data();
	void reencoded();
	void transparencyBecomesWhite();
	void storedOrientationIsApplied();
	void namesOfNewFiles_data();
	void namesOfNewFiles();
	void pathsThatNameNoPicture_data();
	void pathsThatNameNoPicture();
	void truncatedJpeg();
	void unwritableFolderSendsTheOriginal();
	void preparedOffTheCallingThread();

private:
	// Works only once init() has made dir_. The same name given twice in one test gives the same
	// path.
	QString make(const QString &name, const QByteArray &bytes)
	{
		return fileIn(dir_->path(), name, bytes);
	}

	// Lives as long as the whole run, because XDG_CACHE_HOME points into it.
	QTemporaryDir cache_;
	// Replaced before each test function and each data row, so no file passes from one to the
	// next.
	std::unique_ptr<QTemporaryDir> dir_;
};

void TestMmsPicture::initTestCase()
{
	QVERIFY(cache_.isValid());
	// The variable is set before the first call of cacheFolder(). The two checks below also
	// protect the user's own cache: init() deletes that folder, and QtTest runs no test once
	// initTestCase() has failed.
	qputenv("XDG_CACHE_HOME", cache_.path().toLocal8Bit());
	QVERIFY(mms::cacheFolder().startsWith(cache_.path() + "/"));
	QVERIFY(mms::cacheFolder().endsWith("/mms"));
}

void TestMmsPicture::init()
{
	// The assignment destroys the former folder along with its files.
	dir_ = std::make_unique<QTemporaryDir>();
	// The folder itself is removed, not just emptied, since pathsThatNameNoPicture() checks that
	// it doesn't exist at all.
	QDir(mms::cacheFolder()).removeRecursively();
}

void TestMmsPicture::goesAsItIs_data()
{
	QTest::addColumn<QString>("name");
	QTest::addColumn<FileMaker>("bytes");
	// The least size the made file must have, so that a row can't pass just because its picture
	// came out small.
	QTest::addColumn<qint64>("atLeast");

	/* A 2000 by 2000 JPEG, the largest kind that must never be touched
	 * inside a GIF or a PDF. */
	const FileMaker big = [] { return jpeg(photo({2000, 2000}, 40), 95); };
	QTest::newRow("PNG of 500 KB, 1000x800") << "small.png" << FileMaker(pngOf500k) << 450000LL;
	// A side of 1280 is still accepted; the row of 1281 in reencoded_data() is the first that gets
	// scaled.
	QTest::newRow("JPEG at the limits")
		<< "limits.jpg" << FileMaker([] { return jpeg(photo({1280, 1280}, 0), 90); }) << 0LL;
	// Over the limits in pixels and at least 3 MB, yet kept: a JPEG holds a single frame, so
	// re-encoding would lose the animation.
	QTest::newRow("animated GIF of 1400x1000")
		<< "moving.gif" << FileMaker([] { return animatedGif({1400, 1000}, 2); }) << 3000000LL;
	// The maker is captured by value because it runs in goesAsItIs(), after this function has
	// returned and its locals are gone.
	QTest::newRow("PDF holding a large photo")
		<< "scan.pdf" << FileMaker([big] { return pdf(big(), {2000, 2000}); }) << 700000LL;
	// The suffix promises a JPEG and the content is a PDF: the path must come back unchanged,
	// whatever the name says.
	QTest::newRow("PDF named as a JPEG")
		<< "scan.jpg" << FileMaker([big] { return pdf(big(), {2000, 2000}); }) << 700000LL;
	QTest::newRow("text named as a PNG")
		<< "notes.png" << FileMaker([] { return QByteArray(700000, 'x'); }) << 700000LL;
	// 120 bytes stop before any pixel data, so nothing can be decoded. truncatedJpeg() has the
	// other case, a cut after the pixels began.
	QTest::newRow("JPEG cut inside its header")
		<< "cut.jpg" << FileMaker([big] { return big().left(120); }) << 120LL;
	QTest::newRow("empty file") << "empty.jpg" << FileMaker([] { return QByteArray(); }) << 0LL;
}

void TestMmsPicture::goesAsItIs()
{
	QFETCH(QString, name);
	QFETCH(FileMaker, bytes);
	QFETCH(qint64, atLeast);

	const QByteArray content = bytes();
	QVERIFY(content.size() >= atLeast);
	// This row has a ceiling too: 450000 bytes at least and maxBytes at most, so it stands close
	// under the limit without crossing it.
	if (name == "small.png")
		QVERIFY(content.size() <= mms::maxBytes);
	// Proves that the made file really has two frames of the wanted size; a still picture would
	// test something else.
	if (name == "moving.gif") {
		QImageReader gif(make(name, content));
		QCOMPARE(gif.imageCount(), 2);
		QCOMPARE(gif.read().size(), QSize(1400, 1000));
	}
	const QString path = make(name, content);
	QCOMPARE(mms::picture(path), path);
	QCOMPARE(read(path), content);
	// The folder may or may not have been created on the way, but no file may be left in it.
	QVERIFY(!QDir(mms::cacheFolder()).exists() || QDir(mms::cacheFolder()).isEmpty());
}

void TestMmsPicture::reencoded_data()
{
	QTest::addColumn<QString>("name");
	QTest::addColumn<FileMaker>("bytes");
	QTest::addColumn<QSize>("size");
	/* The quality the new JPEG must have; 0 for "the first that fits". */
	QTest::addColumn<int>("quality");

	QTest::newRow("JPEG of 700 KB, 1000x800")
		<< "heavy.jpg" << FileMaker(jpegOf700k) << QSize(1000, 800) << 85;
	// The longer side is brought to 1280 and the other follows: 3000 * 1280 / 4000 = 960.
	QTest::newRow("JPEG of 4000x3000")
		<< "camera.jpg" << FileMaker([] { return jpeg(photo({4000, 3000}, 6), 90); })
		<< QSize(1280, 960) << 85;
	QTest::newRow("portrait JPEG of 3000x4000")
		<< "portrait.jpeg" << FileMaker([] { return jpeg(photo({3000, 4000}, 6), 90); })
		<< QSize(960, 1280) << 85;
	// 100 * 1280 / 1281 is 99.92, and the fraction is dropped: 99.
	QTest::newRow("small PNG of 1281 px across, height rounded down")
		<< "wide.png" << FileMaker([] { return png(photo({1281, 100}, 0)); }) << QSize(1280, 99)
		<< 85;
	// 3 * 1280 / 5000 is 0.77, which would round down to 0. A picture needs at least one row of
	// pixels, so the height stops at 1.
	QTest::newRow("thin strip of 5000x3")
		<< "strip.png" << FileMaker([] { return png(photo({5000, 3}, 0)); }) << QSize(1280, 1)
		<< 85;
	QTest::newRow("JPEG named as a PNG")
		<< "camera.png" << FileMaker([] { return jpeg(photo({4000, 3000}, 6), 90); })
		<< QSize(1280, 960) << 85;
	QTest::newRow("PNG named as a JPEG")
		<< "shot.jpg" << FileMaker([] { return png(photo({2000, 1500}, 0)); }) << QSize(1280, 960)
		<< 85;
	// Small in pixels, so the format alone makes it a case for re-encoding, and the size stays 300
	// by 200.
	QTest::newRow("BMP, which no phone must read")
		<< "paint.bmp"
		<< FileMaker([] {
			   QByteArray bytes;
			   QBuffer buffer(&bytes);
			   buffer.open(QIODevice::WriteOnly);
			   photo({300, 200}, 0).save(&buffer, "bmp");
			   return bytes;
		   })
		<< QSize(300, 200) << 85;
	// Which quality fits first depends on the JPEG encoder in use, so the row gives 0 and the test
	// accepts 75, 65 or 55.
	QTest::newRow("grainy photo that needs a lower quality")
		<< "grain.jpg" << FileMaker([] { return jpeg(photo({1280, 1280}, 40), 95); })
		<< QSize(1280, 1280) << 0;
	// Noise hardly compresses. The steps down end at 45, and that result is used though it is
	// still over maxBytes.
	QTest::newRow("pure noise, kept at 45 whatever its weight")
		<< "noise.png" << FileMaker([] { return png(photo({1280, 1280}, 255)); })
		<< QSize(1280, 1280) << 45;
}

void TestMmsPicture::reencoded()
{
	QFETCH(QString, name);
	QFETCH(FileMaker, bytes);
	QFETCH(QSize, size);
	QFETCH(int, quality);

	const QByteArray content = bytes();
	const QString path = make(name, content);
	const QString out = mms::picture(path);

	QVERIFY(out != path);
	QCOMPARE(QFileInfo(out).absolutePath(), QFileInfo(mms::cacheFolder()).absoluteFilePath());
	QVERIFY(QFileInfo(out).fileName().endsWith(".jpg"));
	// The user's own file must be left untouched.
	QCOMPARE(read(path), content);

	const QByteArray result = read(out);
	QImageReader reader(out);
	// Without this the reader could follow the .jpg suffix; the format below has to come from the
	// bytes.
	reader.setDecideFormatFromContent(true);
	QCOMPARE(reader.format(), QByteArray("jpeg"));
	const QImage decoded = reader.read();
	QCOMPARE(decoded.size(), size);

	const int got = jpegQuality(result);
	if (quality)
		QCOMPARE(got, quality);
	else
		QVERIFY2(got == 75 || got == 65 || got == 55, qPrintable(QString::number(got)));
	// Just the noise row can arrive here with 45, and it must really be too heavy. A result at a
	// higher quality must fit, since the search stops at the first that does.
	if (got == 45)
		QVERIFY(result.size() > mms::maxBytes);
	else
		QVERIFY(result.size() <= mms::maxBytes);
	/* The red mark of the top-left corner is where it was. */
	if (size.height() > 50)
		QVERIFY(near(decoded.pixelColor(2, 2), Qt::red, 40));
}

void TestMmsPicture::transparencyBecomesWhite()
{
	// 2000 pixels across, so the picture is scaled as well as laid on white.
	const QString path = make("clear.png", png(seeThrough({2000, 2000}, QColor(0, 0, 200))));

	const QString out = mms::picture(path);
	QVERIFY(out != path);
	// Naming the format makes any other kind of file load as a null image, which the size check
	// then catches.
	const QImage decoded(out, "jpeg");
	QCOMPARE(decoded.size(), QSize(1280, 1280));
	QVERIFY(!decoded.hasAlphaChannel());
	for (const QPoint at : {QPoint(5, 5), QPoint(1275, 5), QPoint(5, 1275), QPoint(1275, 1275)})
		QVERIFY2(near(decoded.pixelColor(at), Qt::white, 6), qPrintable(decoded.pixelColor(at).name()));
	QVERIFY(near(decoded.pixelColor(640, 640), QColor(0, 0, 200)));
	/* Blue columns between transparent ones come out light blue, half
	 * white: the transparent pixels' own colour (black) is not blended
	 * in. */
	const QColor patch = mean(decoded, QRect(100, 100, 120, 60));
	// Half white and half (0, 0, 200) gives (127.5, 127.5, 227.5), hence 128, 128, 228. Black
	// blended in would make it darker.
	QVERIFY2(near(patch, QColor(128, 128, 228), 16), qPrintable(patch.name()));
}

void TestMmsPicture::storedOrientationIsApplied()
{
	/* Stored 2000 wide, shown turned a quarter clockwise (orientation 6):
	 * the red corner of the stored picture shows at the top right. */
	const QString path =
		make("phone.jpg", withOrientation(jpeg(photo({2000, 1000}, 0), 90), 6));
	// The reader gives the size as stored, before any turn, which shows that the turn is still to
	// be done.
	QCOMPARE(QImageReader(path).size(), QSize(2000, 1000));

	const QImage decoded(mms::picture(path), "jpeg");
	// Turned, the picture is 1000 by 2000; scaled by 0.64 it is 640 by 1280.
	QCOMPARE(decoded.size(), QSize(640, 1280));
	QVERIFY(near(decoded.pixelColor(637, 2), Qt::red, 40));
	// Swapping rows and columns would give the same size but leave the red here, so both corners
	// are checked.
	QVERIFY(!near(decoded.pixelColor(2, 2), Qt::red, 40));
}

void TestMmsPicture::namesOfNewFiles_data()
{
	QTest::addColumn<QString>("name");
	QTest::addColumn<QString>("base");

	QTest::newRow("name with dots") << "trip.2024.jpeg" << "trip.2024";
	QTest::newRow("no suffix") << "IMG_0042" << "IMG_0042";
	QTest::newRow("accents") << "Crème brûlée.png" << "Crème brûlée";
	// Each control character becomes one underscore, so the pair \r\n gives two.
	QTest::newRow("line breaks") << "line\r\nbreak.png" << "line__break";
	// The literal is split because a hex escape takes every hex digit after it: "\x1bc" would be
	// read as one number.
	QTest::newRow("tab and escape") << "a\tb\x1b" "c.png" << "a_b_c";
	// A new name adds a dash, eight digits and ".jpg", 13 bytes. Of the 255 bytes a file name may
	// have, 242 are left for the base.
	QTest::newRow("name of 250 letters")
		<< QString(246, 'n') + ".jpg" << QString(242, 'n');
	// 240 bytes in UTF-8, under the 242 allowed: the base is kept whole. The limit is in bytes,
	// not letters.
	QTest::newRow("name of 120 two-byte letters")
		<< QString(120, QChar(0xe9)) + ".png" << QString(120, QChar(0xe9));
	QTest::newRow("name of 80 three-byte letters")
		<< QString(80, QChar(0x20ac)) + ".png" << QString(80, QChar(0x20ac));
	QString emoji;
	for (int i = 0; i < 62; ++i)
		emoji += QString::fromUcs4(U"\U0001F600", 1);
	// An emoji takes 4 bytes in UTF-8, and 242 bytes hold 60 whole ones. left() counts UTF-16
	// units, two for each emoji, hence 2 * 60.
	QTest::newRow("name of 62 emoji") << emoji + ".png" << emoji.left(2 * 60);
}

void TestMmsPicture::namesOfNewFiles()
{
	QFETCH(QString, name);
	QFETCH(QString, base);

	const QString path = make(name, jpeg(photo({1600, 1200}, 0), 90));
	// If the file system refused the name, mms::picture() would hand the path back for another
	// reason and the next check would mislead.
	QVERIFY2(QFile::exists(path), "the file system takes the name");
	const QString out = mms::picture(path);
	QVERIFY2(out != path, "the picture is re-encoded");
	const QString file = QFileInfo(out).fileName();
	// The base is escaped because its dots would match any character, and the pattern is anchored
	// at both ends so that nothing extra slips in.
	const QRegularExpression shape("^" + QRegularExpression::escape(base) + "-[0-9a-f]{8}\\.jpg$");
	QVERIFY2(shape.match(file).hasMatch(), qPrintable(file));
	QVERIFY(file.toUtf8().size() <= 255);
	QCOMPARE(QImage(out, "jpeg").size(), QSize(1280, 960));

	/* Each preparation writes a file of its own. */
	const QString again = mms::picture(path);
	QVERIFY(again != out);
	QVERIFY(QFile::exists(out));
}

void TestMmsPicture::pathsThatNameNoPicture_data()
{
	QTest::addColumn<QString>("path");

	QTest::newRow("empty") << QString();
	// 500 letters are more than a file name can have, so the path can't even be looked up.
	QTest::newRow("name of 500 letters") << QDir::tempPath() + "/" + QString(496, 'n') + ".jpg";
	QTest::newRow("missing file") << QDir::tempPath() + "/no-such-picture.jpg";
	QTest::newRow("folder") << QDir::tempPath();
	QTest::newRow("dot-dot to nowhere") << QDir::tempPath() + "/no-such-folder/../../x.png";
	QTest::newRow("line break") << QDir::tempPath() + "/a\nb.jpg";
	// It never runs out of bytes: code that read it to the end would never return.
	QTest::newRow("device") << "/dev/zero";
	// A mark, not a path: the pipe has to lie in dir_, which is made anew for each row, after
	// these rows are built.
	QTest::newRow("pipe") << "pipe";
}

void TestMmsPicture::pathsThatNameNoPicture()
{
	QFETCH(QString, path);
	if (path == "pipe") {
		path = dir_->filePath("pipe.jpg");
		// Opening a pipe to read waits for a writer, and none comes here. The test would hang if
		// the path were opened like a plain file.
		QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
	}
	QCOMPARE(mms::picture(path), path);
	QVERIFY(!QDir(mms::cacheFolder()).exists());
}

void TestMmsPicture::truncatedJpeg()
{
	/* A photo cut in the middle of its data decodes, grey below the cut:
	 * it goes re-encoded like any other photo, and the file is kept. */
	const QByteArray whole = jpeg(photo({4000, 3000}, 6), 90);
	const QByteArray half = whole.left(whole.size() / 2);
	const QString path = make("cut.jpg", half);
	const QString out = mms::picture(path);
	QVERIFY(out != path);
	const QImage decoded(out, "jpeg");
	QCOMPARE(decoded.size(), QSize(1280, 960));
	QVERIFY(QFileInfo(out).size() <= mms::maxBytes);
	QVERIFY(near(decoded.pixelColor(2, 2), Qt::red, 40));
	QCOMPARE(read(path), half);
}

void TestMmsPicture::unwritableFolderSendsTheOriginal()
{
	const QString path = make("camera.jpg", jpeg(photo({4000, 3000}, 0), 90));
	// A plain file stands where a parent folder is needed, so the folder can't be created, even by
	// root. Taking away permissions wouldn't stop root.
	const QString blocker = make("not-a-folder", "x");
	QCOMPARE(mms::picture(path, blocker + "/mms"), path);
	QCOMPARE(mms::picture(path, "/proc/no-such-folder"), path);
	QVERIFY(QFile::exists(path));
}

void TestMmsPicture::preparedOffTheCallingThread()
{
	const QString small = make("small.png", pngOf500k());
	const QString large = make("camera.jpg", jpeg(photo({4000, 3000}, 6), 90));
	const QString missing = dir_->filePath("gone.jpg");

	/* The pool's only thread is held: the preparation can't have run on
	 * this thread when pictures() returns. */
	QThreadPool *pool = QThreadPool::globalInstance();
	const int threads = pool->maxThreadCount();
	pool->setMaxThreadCount(1);
	// Starts at zero, so the task below blocks until release() is called.
	QSemaphore release;
	pool->start([&release] { release.acquire(); });

	QFutureWatcher<QString> watcher;
	// The spy is in place before setFuture(), so the signal can't be missed.
	QSignalSpy finished(&watcher, &QFutureWatcher<QString>::finished);
	watcher.setFuture(mms::pictures({small, large, missing}));
	// Kept in a variable and checked after the release: a failing QVERIFY returns at once, which
	// would leave the held thread waiting on a semaphore that no longer exists.
	const bool waiting = !watcher.isFinished() && QDir(mms::cacheFolder()).isEmpty();
	release.release();
	QVERIFY(waiting);
	// The watcher's signals come through the event loop, which wait() runs.
	QVERIFY(finished.wait(30000));
	pool->setMaxThreadCount(threads);

	const QList<QString> results = watcher.future().results();
	QCOMPARE(results.size(), 3);
	// Results stand in the order of the paths given, and a path that can't be prepared keeps its
	// place, as results[2] shows.
	QCOMPARE(results[0], small);
	QVERIFY(results[1].startsWith(QFileInfo(mms::cacheFolder()).absoluteFilePath() + "/camera-"));
	QCOMPARE(QImage(results[1], "jpeg").size(), QSize(1280, 960));
	QCOMPARE(results[2], missing);
	QCOMPARE(watcher.progressMaximum(), 3);
	QCOMPARE(watcher.progressValue(), 3);
}

// The class is declared in a .cpp file, so the moc output is included below to give it its
// meta-object.
QTEST_MAIN(TestMmsPicture)
#include "tst_mmspicture.moc"
