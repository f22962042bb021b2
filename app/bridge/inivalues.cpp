// One key and one value of an INI settings file, as Qt's settings class
// writes and reads them.
#include "inivalues.h"

#include <QDataStream>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringConverter>
#include <QStringList>

namespace inivalues {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

bool isHexDigit(uint c)
{
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int fromHex(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

int fromOct(char c)
{
	return c >= '0' && c <= '7' ? c - '0' : -1;
}

// These tags are followed by one character per byte, so appendText writes such a text as single
// bytes and \x escapes instead of UTF-8.
bool startsWithTypeTag(const QString &s)
{
	return s.startsWith(QLatin1String("@ByteArray(")) || s.startsWith(QLatin1String("@Variant(")) ||
	       s.startsWith(QLatin1String("@DateTime("));
}

/* A value's data stream between "@Variant(" (or "@DateTime(") and ")",
 * one character per byte. */
QString streamed(const QVariant &v, const char *tag, QDataStream::Version version)
{
	QByteArray a;
	{
		QDataStream s(&a, QIODevice::WriteOnly);
		// The version fixes the layout of the bytes, so it must be the one that typedValueOf
		// passes for the same tag: Qt_4_0 for "@Variant(", Qt_5_6 for "@DateTime(".
		s.setVersion(version);
		s << v;
	}
	return QLatin1String(tag) + QLatin1String(a.constData(), a.size()) + QLatin1Char(')');
}

QVariant unstreamed(QStringView s, qsizetype offset, QDataStream::Version version)
{
	// The closing ")" stays at the end of these bytes; the stream takes one value from the front
	// and leaves it unread.
	QByteArray a = s.sliced(offset).toLatin1();
	QDataStream stream(&a, QIODevice::ReadOnly);
	stream.setVersion(version);
	QVariant result;
	stream >> result;
	return result;
}

QString textOf(const QVariant &v)
{
	switch (v.metaType().id()) {
	case QMetaType::UnknownType:
		return QStringLiteral("@Invalid()");
	case QMetaType::QByteArray:
		return QLatin1String("@ByteArray(") + QLatin1String(v.toByteArray()) + QLatin1Char(')');
	case QMetaType::QKeySequence:
	case QMetaType::QString:
	case QMetaType::LongLong:
	case QMetaType::ULongLong:
	case QMetaType::Int:
	case QMetaType::UInt:
	case QMetaType::Bool:
	case QMetaType::Float:
	case QMetaType::Double: {
		// Numbers and booleans get no tag, so their type is not kept: 42 is written as 42 and
		// valueOf gives back the text "42".
		QString s = v.toString();
		if (s.contains(QChar::Null))
			return QLatin1String("@String(") + s + QLatin1Char(')');
		// A text's own "@" is doubled to tell it from a type tag: "@home" is written "@@home", and
		// the reading side takes one off.
		if (s.startsWith(QLatin1Char('@')))
			s.prepend(QLatin1Char('@'));
		return s;
	}
	case QMetaType::QRect: {
		const QRect r = v.toRect();
		return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
	}
	case QMetaType::QSize: {
		const QSize s = v.toSize();
		return QStringLiteral("@Size(%1 %2)").arg(s.width()).arg(s.height());
	}
	case QMetaType::QPoint: {
		const QPoint p = v.toPoint();
		return QStringLiteral("@Point(%1 %2)").arg(p.x()).arg(p.y());
	}
	case QMetaType::QDateTime:
		return streamed(v, "@DateTime(", QDataStream::Qt_5_6);
	default:
		return streamed(v, "@Variant(", QDataStream::Qt_4_0);
	}
}

/* The blank-separated numbers of "@Rect(1 2 3 4)" from the parenthesis at
 * open on. */
QStringList argumentsOf(const QString &s, qsizetype open)
{
	QStringList result;
	QString item;
	for (qsizetype i = open + 1; i < s.size(); ++i) {
		const QChar c = s.at(i);
		if (c == QLatin1Char(')')) {
			result.append(item);
		} else if (c == QLatin1Char(' ')) {
			// Two blanks in a row give an empty item, so "@Size(1  2)" yields three items, fails
			// the count in typedValueOf and stays a text.
			result.append(item);
			item.clear();
		} else {
			item.append(c);
		}
	}
	return result;
}

// Takes a text that starts with "@" and ends in ")", as plainValueOf checks; chopped(1) relies on
// that. The offsets are the tags' lengths (11 for "@ByteArray("), or the place of the parenthesis
// for argumentsOf.
QVariant typedValueOf(const QString &s)
{
	if (s.startsWith(QLatin1String("@ByteArray(")))
		return QStringView(s).sliced(11).chopped(1).toLatin1();
	if (s.startsWith(QLatin1String("@String(")))
		return QStringView(s).sliced(8).chopped(1).toString();
	if (s.startsWith(QLatin1String("@Variant(")))
		return unstreamed(s, 9, QDataStream::Qt_4_0);
	if (s.startsWith(QLatin1String("@DateTime(")))
		return unstreamed(s, 10, QDataStream::Qt_5_6);
	if (s.startsWith(QLatin1String("@Rect("))) {
		const QStringList a = argumentsOf(s, 5);
		if (a.size() == 4)
			return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
	} else if (s.startsWith(QLatin1String("@Size("))) {
		const QStringList a = argumentsOf(s, 5);
		if (a.size() == 2)
			return QSize(a[0].toInt(), a[1].toInt());
	} else if (s.startsWith(QLatin1String("@Point("))) {
		const QStringList a = argumentsOf(s, 6);
		if (a.size() == 2)
			return QPoint(a[0].toInt(), a[1].toInt());
	} else if (s == QLatin1String("@Invalid()")) {
		return {};
	}
	// An unknown tag, or a known one with the wrong count of numbers, falls through to here and is
	// kept as plain text.
	return s.startsWith(QLatin1String("@@")) ? QVariant(s.sliced(1)) : QVariant(s);
}

QVariant plainValueOf(const QString &s)
{
	if (s.startsWith(QLatin1Char('@')) && s.endsWith(QLatin1Char(')')))
		return typedValueOf(s);
	return s.startsWith(QLatin1String("@@")) ? QVariant(s.sliced(1)) : QVariant(s);
}

/* The items of a list: plain texts, unless one is typed (a single "@"),
 * then each item's value. */
QVariant listValueOf(const QStringList &items)
{
	QStringList texts = items;
	for (QString &s : texts) {
		if (!s.startsWith(QLatin1Char('@')))
			continue;
		if (s.size() < 2 || s.at(1) != QLatin1Char('@')) {
			// Starts again from the untouched items, since texts may already have lost an "@":
			// with "@@a" and "@Size(1 2)", the first is "@a" in texts by now, and plainValueOf
			// must see "@@a".
			QVariantList values;
			values.reserve(items.size());
			for (const QString &item : items)
				values.append(plainValueOf(item));
			return values;
		}
		s.remove(0, 1);
	}
	return texts;
}

void appendText(const QString &str, QByteArray &out)
{
	bool needsQuotes = false;
	bool escapeNextIfDigit = false;
	const bool useCodec = !startsWithTypeTag(str);
	const qsizetype start = out.size();
	// One encoder serves the whole text because it is fed one UTF-16 unit at a time: it holds the
	// first half of a surrogate pair until the second comes.
	QStringEncoder toUtf8(QStringEncoder::Utf8);

	for (const QChar qch : str) {
		const uint ch = qch.unicode();
		// Outside quotes these would be read as the start of a comment, the end of a list item or
		// the "=" after a key.
		if (ch == ';' || ch == ',' || ch == '=')
			needsQuotes = true;
		if (escapeNextIfDigit && isHexDigit(ch)) {
			// The reader takes as many hexadecimal digits as follow "\x", so a digit right after
			// an escape is escaped too. The flag stays set through a run of them: U+0001 and "bc"
			// become \x1\x62\x63.
			out += "\\x" + QByteArray::number(ch, 16);
			continue;
		}
		escapeNextIfDigit = false;
		switch (ch) {
		case '\0':
			out += "\\0";
			// "\0" is read back as an octal escape, which would swallow a digit after it.
			escapeNextIfDigit = true;
			break;
		case '\a':
			out += "\\a";
			break;
		case '\b':
			out += "\\b";
			break;
		case '\f':
			out += "\\f";
			break;
		case '\n':
			out += "\\n";
			break;
		case '\r':
			out += "\\r";
			break;
		case '\t':
			out += "\\t";
			break;
		case '\v':
			out += "\\v";
			break;
		case '"':
		case '\\':
			out += '\\';
			out += char(ch);
			break;
		default:
			if (ch <= 0x1F || (ch >= 0x7F && !useCodec)) {
				out += "\\x" + QByteArray::number(ch, 16);
				escapeNextIfDigit = true;
			} else if (useCodec) {
				out += toUtf8(QStringView(&qch, 1));
			} else {
				out += char(ch);
			}
		}
	}
	// The reader drops blanks at either end of an unquoted item, so a text with a space there
	// needs quotes. An empty text adds nothing, and the size check keeps at() and back() off it.
	if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.back() == ' '))) {
		out.insert(start, '"');
		out += '"';
	}
}

// Characters before limit came from an escape or from quotes and are kept even when blank; only
// plain blanks after them go.
void chopTrailingBlanks(QString &s, qsizetype limit)
{
	qsizetype n = s.size() - 1;
	while (n >= limit && (s.at(n) == QLatin1Char(' ') || s.at(n) == QLatin1Char('\t')))
		s.truncate(n--);
}

/* The one C escape of a letter after a backslash; 0 when there is none. */
char escaped(char c)
{
	static const char codes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
					{'r', '\r'}, {'t', '\t'}, {'v', '\v'}, {'"', '"'},
					{'?', '?'}, {'\'', '\''}, {'\\', '\\'}};
	for (const auto &code : codes)
		if (c == code[0])
			return code[1];
	return 0;
}

/* Reads the right of "key=": true with the items in list when it is a
 * list (a comma outside quotes), else false with the text in text. */
class ValueReader
{
public:
	explicit ValueReader(QByteArrayView str) : str_(str) {}

	bool read(QString &text, QStringList &list)
	{
		skipBlanks();
		qsizetype chopLimit = text.size();
		while (i_ < str_.size()) {
			const char c = str_.at(i_);
			if (c == '\\') {
				if (!escape(text))
					break;
				// What the escape gave is now out of reach of the chopping: a\x20 with two more
				// blanks after it gives "a" and one space.
				chopLimit = text.size();
			} else if (c == '"') {
				++i_;
				quotedValue_ = true;
				inQuotes_ = !inQuotes_;
				if (!inQuotes_) {
					// Blanks between the closing quote and the next comma are layout, not part of
					// the value.
					skipBlanks();
					chopLimit = text.size();
				}
			} else if (c == ',' && !inQuotes_) {
				if (!quotedValue_)
					chopTrailingBlanks(text, chopLimit);
				isList_ = true;
				list.append(text);
				text.clear();
				quotedValue_ = false;
				++i_;
				skipBlanks();
				chopLimit = text.size();
			} else {
				// Starts one past the current character, so a comma inside quotes is taken as text
				// and the loop moves on.
				qsizetype j = i_ + 1;
				while (j < str_.size() && str_.at(j) != '\\' && str_.at(j) != '"' &&
				       str_.at(j) != ',')
					++j;
				text += fromUtf8_(str_.sliced(i_, j - i_));
				i_ = j;
			}
		}
		// When the text ends in an escape the loop stops before chopLimit is raised, so chopping
		// here would take the space that a final \x20 gave.
		if (!ended_ && !quotedValue_)
			chopTrailingBlanks(text, chopLimit);
		// The last item has no comma after it; "a," gives "a" and an empty item.
		if (isList_)
			list.append(text);
		return isList_;
	}

private:
	void skipBlanks()
	{
		while (i_ < str_.size() && (str_.at(i_) == ' ' || str_.at(i_) == '\t'))
			++i_;
	}

	/* The escape at the backslash; false when the text ends in it. */
	bool escape(QString &text)
	{
		++i_;
		if (i_ >= str_.size())
			return stop();
		const char c = str_.at(i_++);
		if (const char code = escaped(c)) {
			text += QLatin1Char(code);
		} else if (c == 'x') {
			if (i_ >= str_.size())
				return stop();
			if (isHexDigit(uchar(str_.at(i_))))
				return number(text, 4, fromHex);
		} else if (const int o = fromOct(c); o != -1) {
			// The digit just read belongs to the number, so number() must see it again.
			--i_;
			return number(text, 3, fromOct);
		} else if ((c == '\n' || c == '\r') && i_ < str_.size()) {
			/* A line continued: \n, \r, \r\n and \n\r end a line. */
			const char c2 = str_.at(i_);
			if ((c2 == '\n' || c2 == '\r') && c2 != c)
				++i_;
		}
		// An unknown escape gets here with nothing added: both the backslash and its letter are
		// dropped.
		return true;
	}

	/* The digits of a hexadecimal or octal escape, as many as there are. */
	bool number(QString &text, int shift, int (*digit)(char))
	{
		char16_t value = 0;
		// Only the lowest 16 bits of a long run stay: \x12345 gives U+2345.
		for (int d; i_ < str_.size() && (d = digit(str_.at(i_))) != -1; ++i_)
			value = char16_t((value << shift) + d);
		text += QChar(value);
		return i_ < str_.size() || stop();
	}

	bool stop()
	{
		ended_ = true;
		return false;
	}

	QByteArrayView str_;
	qsizetype i_ = 0;
	bool isList_ = false;
	bool inQuotes_ = false;
	bool quotedValue_ = false;
	bool ended_ = false;
	QStringDecoder fromUtf8_{QStringDecoder::Utf8};
};

} // namespace

// Letters, digits, "_", "-" and "." stand as they are; the rest is escaped by its code: "é" is
// %E9, "€" is %U20AC. A backslash in a key becomes %5C, so a bare one in the file stands for "/"
// alone.
void appendKey(const QString &key, QByteArray &out)
{
	for (const QChar qch : key) {
		uint ch = qch.unicode();
		if (ch == '/') {
			out += '\\';
		} else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
			   ch == '_' || ch == '-' || ch == '.') {
			out += char(ch);
		} else if (ch <= 0xFF) {
			out += '%';
			out += hexDigits[ch / 16];
			out += hexDigits[ch % 16];
		} else {
			out += "%U";
			char code[4];
			// Filled from the last digit back, as each shift drops the lowest four bits.
			for (int i = 3; i >= 0; --i, ch >>= 4)
				code[i] = hexDigits[ch % 16];
			out.append(code, 4);
		}
	}
}

void appendUnescapedKey(QByteArrayView text, QString &out)
{
	const QString decoded = QString::fromUtf8(text);
	const qsizetype size = decoded.size();
	qsizetype i = 0;
	while (i < size) {
		const QChar ch = decoded.at(i);
		if (ch == QLatin1Char('\\')) {
			out += QLatin1Char('/');
			++i;
			continue;
		}
		if (ch != QLatin1Char('%') || i == size - 1) {
			out += ch;
			++i;
			continue;
		}
		qsizetype first = i + 1;
		int digits = 2;
		if (decoded.at(first) == QLatin1Char('U')) {
			++first;
			digits = 4;
		}
		bool ok = false;
		const ushort code = first + digits > size
					    ? 0
					    : QStringView(decoded).sliced(first, digits).toUShort(&ok, 16);
		if (!ok) {
			// Without enough valid digits the "%" stands for itself, and reading goes on right
			// after it: "%zz" stays "%zz".
			out += QLatin1Char('%');
			++i;
			continue;
		}
		out += QChar(code);
		i = first + digits;
	}
}

void appendValue(const QVariant &value, QByteArray &out)
{
	const int type = value.metaType().id();
	/* A list of one item is written as that item's value. */
	if (type != QMetaType::QStringList &&
	    (type != QMetaType::QVariantList || value.toList().size() == 1)) {
		appendText(textOf(value), out);
		return;
	}
	const QVariantList items = value.toList();
	/* An empty list: the invalid value, whose list is empty. */
	if (items.isEmpty())
		out += "@Invalid()";
	for (qsizetype i = 0; i < items.size(); ++i) {
		if (i != 0)
			out += ", ";
		// Each item is quoted on its own, so a comma inside one does not split the list, and the
		// blank after the separator is skipped in reading.
		appendText(textOf(items.at(i)), out);
	}
}

QVariant valueOf(QByteArrayView text)
{
	QString value;
	QStringList items;
	value.reserve(text.size());
	// A comma outside quotes decides between list and single value: a,b gives two texts, "a,b" in
	// quotes gives one.
	return ValueReader(text).read(value, items) ? listValueOf(items) : plainValueOf(value);
}

} // namespace inivalues
