/*
 * Builds picture and document files in memory, byte by byte where Qt has no writer for them, and
 * reads a JPEG's quality back from its quantization table. Pictures start as a QImage, go through
 * one shared encoder, and the resulting JPEG bytes can then be given an orientation or wrapped in
 * a PDF. The GIF is put together by hand, with a small bit packer for its image data. Nothing is
 * kept between calls, so the same arguments describe the same picture. Failures come back as empty
 * bytes, false or -1, and the caller has to look for them.
 */
#include "picturefiles.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdlib>

namespace picturefiles {

namespace {

// Gives empty bytes when the writer fails, for instance for a format without a plugin. The meaning
// of quality depends on the format: for PNG, 0 asks Qt for the strongest compression, not for a
// worse picture.
QByteArray encoded(const QImage &image, const char *format, int quality)
{
	QByteArray bytes;
	QBuffer buffer(&bytes);
	buffer.open(QIODevice::WriteOnly);
	QImageWriter writer(&buffer, format);
	writer.setQuality(quality);
	return writer.write(image) ? bytes : QByteArray();
}

// GIF stores its numbers low byte first: 300 (0x012c) becomes 2c 01. Only the low 16 bits are
// kept.
void put16le(QByteArray &out, int v)
{
	out.append(char(v & 0xff));
	out.append(char((v >> 8) & 0xff));
}

// Exif data here and JPEG segment lengths are high byte first: 34 becomes 00 22.
void put16be(QByteArray &out, int v)
{
	out.append(char((v >> 8) & 0xff));
	out.append(char(v & 0xff));
}

/* LZW codes of 9 bits, least significant bit first, in sub-blocks of at
 * most 255 bytes. */
class GifCodes
{
public:
	// At most 7 bits wait from the code before, so 16 bits at most are in use. Putting 256 and
	// then 1 writes 00 and keeps one set bit; the 1 lands above it, which writes 03 and keeps two
	// zero bits.
	void put(int code)
	{
		bits_ |= quint32(code) << count_;
		count_ += 9;
		while (count_ >= 8) {
			bytes_.append(char(bits_ & 0xff));
			bits_ >>= 8;
			count_ -= 8;
		}
	}

	// Call it once, after the last code: the leftover bits are padded with zeros to a byte but
	// stay pending. A block's length takes one byte, hence the limit of 255; 300 bytes become ff
	// with 255 bytes, 2d with 45, then the empty block that ends the data.
	QByteArray blocks()
	{
		if (count_ > 0)
			bytes_.append(char(bits_ & 0xff));
		QByteArray out;
		for (qsizetype at = 0; at < bytes_.size(); at += 255) {
			const QByteArray block = bytes_.mid(at, 255);
			out.append(char(block.size()));
			out.append(block);
		}
		out.append('\0');
		return out;
	}

private:
	QByteArray bytes_;
	quint32 bits_ = 0;
	int count_ = 0;
};

/* The luminance quantization table of the JPEG standard's annex K, in
 * natural order, and the order in which a file lists it. */
constexpr int standardLuminance[64] = {
	16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
	14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
	18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
	49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};
constexpr int zigzag[64] = {
	0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
	12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
	35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
	58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Scales the standard table as the common JPEG library does and compares all 64 values. Quality 75
// gives scale 50, so the first value 16 becomes (800 + 50) / 100 = 8; at 100 the scale is 0 and
// the clamp lifts each value to 1. Quality must be at least 1, as it divides.
bool tableOfQuality(const unsigned char *table, int quality)
{
	const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
	for (int i = 0; i < 64; ++i) {
		const int expected = std::clamp((standardLuminance[zigzag[i]] * scale + 50) / 100, 1, 255);
		if (table[i] != expected)
			return false;
	}
	return true;
}

} // namespace

// The three channels run through the same diagonal gradient a third of the range apart, so they
// wrap from 255 to 0 at different places. The red square is drawn last, over the grain, and so
// stays pure red.
QImage photo(const QSize &size, int grain, quint32 seed)
{
	QImage image(size, QImage::Format_RGB32);
	QRandomGenerator random(seed);
	for (int y = 0; y < size.height(); ++y) {
		auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
		for (int x = 0; x < size.width(); ++x) {
			const int base = 255 * (x + y) / (size.width() + size.height());
			const auto channel = [&](int offset) {
				// Grain 40 draws 0 to 80 and shifts it to -40 to 40. The clamp then keeps noise
				// near black or white from wrapping round.
				const int noise = grain ? int(random.bounded(2 * grain + 1)) - grain : 0;
				return std::clamp((base + offset) % 256 + noise, 0, 255);
			};
			line[x] = qRgb(channel(0), channel(85), channel(170));
		}
	}
	QPainter painter(&image);
	painter.fillRect(0, 0, size.width() / 10, size.width() / 10, Qt::red);
	return image;
}

QImage seeThrough(const QSize &size, QColor colour)
{
	QImage image(size, QImage::Format_ARGB32);
	// A new QImage's pixels are uninitialized, so it has to be cleared before the partial painting
	// below.
	image.fill(Qt::transparent);
	QPainter painter(&image);
	painter.fillRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2,
			 colour);
	// One opaque column, one transparent: a width of 400 gives columns at 20, 22 and so on to 78.
	for (int x = size.width() / 20; x < size.width() / 5; x += 2)
		painter.fillRect(x, size.height() / 20, 1, size.height() / 6, colour);
	return image;
}

// The area must be inside the image and not empty, since its pixel count divides. QRect's bottom
// and right are its last row and column, hence the inclusive loops. Alpha is left out of the mean.
QColor mean(const QImage &image, const QRect &area)
{
	qint64 r = 0, g = 0, b = 0;
	for (int y = area.top(); y <= area.bottom(); ++y)
		for (int x = area.left(); x <= area.right(); ++x) {
			const QColor c = image.pixelColor(x, y);
			r += c.red();
			g += c.green();
			b += c.blue();
		}
	const qint64 n = qint64(area.width()) * area.height();
	return QColor(int(r / n), int(g / n), int(b / n));
}

QByteArray jpeg(const QImage &image, int quality)
{
	return encoded(image, "jpeg", quality);
}

QByteArray png(const QImage &image)
{
	return encoded(image, "png", 0);
}

QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
	/* After SOI and the JFIF segment (APP0). */
	const int app0 = (uchar(jpeg[4]) << 8) | uchar(jpeg[5]);
	// The segment's length counts its own two bytes but not the marker, and it starts at byte 4: a
	// length of 16 puts the new segment at byte 20.
	const qsizetype at = 4 + app0;
	// The lengths are given because the literals hold zero bytes, where a plain C string would
	// end.
	QByteArray exif("Exif\0\0", 6);
	exif.append("MM\0\x2a\0\0\0\x08", 8); /* big-endian TIFF, first IFD at 8 */
	put16be(exif, 1);                     /* one entry: */
	put16be(exif, 0x0112);                /* Orientation, */
	put16be(exif, 3);                     /* SHORT, */
	exif.append("\0\0\0\x01", 4);         /* one of them: */
	// A SHORT fills the first half of the four-byte value field; the zero after it pads the rest.
	put16be(exif, orientation);
	put16be(exif, 0);
	exif.append("\0\0\0\0", 4); /* no next IFD */
	QByteArray segment("\xff\xe1", 2);
	// The length counts itself: 32 bytes of Exif data are written as 34.
	put16be(segment, int(exif.size()) + 2);
	segment.append(exif);
	return jpeg.left(at) + segment + jpeg.mid(at);
}

QByteArray animatedGif(const QSize &size, int frames)
{
	static const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
	QByteArray out("GIF89a");
	put16le(out, size.width());
	put16le(out, size.height());
	out.append("\xf7\0\0", 3); /* a global table of 256 colours */
	for (int i = 0; i < 256; ++i) {
		// The four colours repeat through the table, so indexes 0 to 3 are enough for the frames,
		// and the fifth frame is red again.
		const QColor c = colours[i % 4];
		out.append(char(c.red()));
		out.append(char(c.green()));
		out.append(char(c.blue()));
	}
	out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\0\0\0", 19); /* loop for ever */
	for (int frame = 0; frame < frames; ++frame) {
		out.append("\x21\xf9\x04\x04", 4); /* graphic control: */
		put16le(out, 10);                  /* a tenth of a second */
		out.append("\0\0", 2);
		out.append('\x2c');
		put16le(out, 0);
		put16le(out, 0);
		put16le(out, size.width());
		put16le(out, size.height());
		out.append('\0');
		out.append('\x08'); /* codes of 8-bit colours */
		/* A clear code every 250 literals keeps the codes at 9 bits. */
		constexpr int clear = 256, end = 257, run = 250;
		GifCodes codes;
		const qint64 pixels = qint64(size.width()) * size.height();
		for (qint64 p = 0; p < pixels; ++p) {
			// Also puts a clear code before the first pixel. A decoder adds one table entry for
			// each literal after the first, from 258 on; 250 literals reach 506, below the 512 at
			// which codes would grow to 10 bits.
			if (p % run == 0)
				codes.put(clear);
			codes.put(frame % 4);
		}
		codes.put(end);
		out.append(codes.blocks());
	}
	out.append('\x3b');
	return out;
}

// The size is both the page in points and the image in pixels, so it must be the JPEG's own size,
// and the JPEG must be in colour. The objects refer to each other by their place in the list,
// counted from 1: reordering them breaks those references.
QByteArray pdf(const QByteArray &jpeg, const QSize &size)
{
	const QByteArray content =
		QStringLiteral("q %1 0 0 %2 0 0 cm /Im0 Do Q").arg(size.width()).arg(size.height()).toLatin1();
	const QList<QByteArray> objects = {
		"<< /Type /Catalog /Pages 2 0 R >>",
		"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
		QStringLiteral("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %1 %2] "
			       "/Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>")
			.arg(size.width())
			.arg(size.height())
			.toLatin1(),
		"<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
			"\nendstream",
		QStringLiteral("<< /Type /XObject /Subtype /Image /Width %1 /Height %2 "
			       "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode "
			       "/Length %3 >>\nstream\n")
				.arg(size.width())
				.arg(size.height())
				.arg(jpeg.size())
				.toLatin1() +
			jpeg + "\nendstream",
	};
	QByteArray out("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
	QList<qsizetype> offsets;
	for (qsizetype i = 0; i < objects.size(); ++i) {
		// Taken before the object is added, as the table needs the position of its first byte: the
		// first object is at 15, after the two header lines.
		offsets.append(out.size());
		out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
	}
	const qsizetype xref = out.size();
	out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
	// A table entry must be exactly 20 bytes long, hence the ten padded digits and the blank
	// before the line break.
	for (const qsizetype offset : offsets)
		out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
	out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
	       " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
	return out;
}

int jpegQuality(const QByteArray &jpeg)
{
	/* The first DQT segment's first table: 8-bit values, table 0. */
	const qsizetype dqt = jpeg.indexOf("\xff\xdb");
	// The table starts after the marker, two length bytes and the byte with its precision and
	// number; all 64 values must be there before they are read.
	if (dqt < 0 || dqt + 5 + 64 > jpeg.size() || jpeg[dqt + 4] != 0)
		return -1;
	const auto *table = reinterpret_cast<const unsigned char *>(jpeg.constData() + dqt + 5);
	for (int quality = 1; quality <= 100; ++quality)
		if (tableOfQuality(table, quality))
			return quality;
	return -1;
}

bool write(const QString &path, const QByteArray &bytes)
{
	QFile file(path);
	return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The path is returned even when writing failed, with only a warning. The folder must exist.
QString fileIn(const QString &folder, const QString &name, const QByteArray &bytes)
{
	const QString path = folder + QLatin1Char('/') + name;
	if (!write(path, bytes))
		qWarning("can't write %s", qPrintable(path));
	return path;
}

QByteArray read(const QString &path)
{
	QFile file(path);
	return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool near(QColor c, QColor expected, int tolerance)
{
	return std::abs(c.red() - expected.red()) <= tolerance &&
	       std::abs(c.green() - expected.green()) <= tolerance &&
	       std::abs(c.blue() - expected.blue()) <= tolerance;
}

} // namespace picturefiles
