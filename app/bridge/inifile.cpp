// The whole of an INI settings file, as Qt's settings class reads and
// writes it.
#include "inifile.h"

#include "inivalues.h"

namespace inifile {

namespace {

bool isBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isSpecial(char c)
{
	return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

/* The logical lines of a content: a line goes on past a backslash at its
 * end and inside quotes; a ";" outside quotes starts a comment to the end
 * of the line. */
class LineReader
{
public:
	/* Reads data from start on. */
	explicit LineReader(QByteArrayView data, qsizetype start = 0) : data_(data), pos_(start) {}

	/* The next line, with the place of its first "=" outside quotes
	 * (-1 when none) from its start; false at the end. */
	bool next(QByteArrayView &line, qsizetype &equals)
	{
		const qsizetype len = data_.size();
		bool inQuotes = false;
		equals = -1;
		start_ = pos_;
		while (start_ < len && isBlank(data_.at(start_)))
			++start_;
		qsizetype i = start_;
		while (i < len) {
			char ch = data_.at(i);
			while (!isSpecial(ch)) {
				if (++i == len)
					return end(i, line);
				ch = data_.at(i);
			}
			++i;
			if (ch == '=') {
				if (!inQuotes && equals == -1)
					equals = i - 1 - start_;
			} else if (ch == '\n' || ch == '\r') {
				if (i == start_ + 1) {
					++start_;
				} else if (!inQuotes) {
					return end(i - 1, line);
				}
			} else if (ch == '\\') {
				if (i < len) {
					const char c1 = data_.at(i++);
					if (i < len) {
						const char c2 = data_.at(i);
						if ((c1 == '\n' && c2 == '\r') || (c1 == '\r' && c2 == '\n'))
							++i;
					}
				}
			} else if (ch == '"') {
				inQuotes = !inQuotes;
			} else if (i == start_ + 1) { /* ';' */
				while (i < len && data_.at(i) != '\n' && data_.at(i) != '\r')
					++i;
				while (i < len && isBlank(data_.at(i)))
					++i;
				start_ = i;
			} else if (!inQuotes) {
				return end(i - 1, line);
			}
		}
		return end(i, line);
	}

	/* Where the last line read (or the end) starts, and where reading
	 * goes on. */
	qsizetype lineStart() const { return start_; }
	qsizetype position() const { return pos_; }

private:
	bool end(qsizetype i, QByteArrayView &line)
	{
		pos_ = i;
		line = data_.sliced(start_, i - start_);
		return !line.isEmpty();
	}

	QByteArrayView data_;
	qsizetype pos_;
	qsizetype start_ = 0;
};

/* The name of a section's header line: empty for [General], else ending
 * in "/". */
QString sectionName(QByteArrayView line)
{
	qsizetype close = line.indexOf(']');
	if (close < 0)
		close = line.size();
	const QByteArrayView name = line.first(close).sliced(1).trimmed();
	if (name.compare("general", Qt::CaseInsensitive) == 0)
		return {};
	QString section;
	if (name.compare("%general", Qt::CaseInsensitive) == 0)
		section = QString::fromLatin1(name.sliced(1));
	else
		inivalues::appendUnescapedKey(name, section);
	return section + QLatin1Char('/');
}

/* Each section's lines by its name; a section found twice gathers both.
 * A byte-order mark is passed over in looking for sections, but stays at
 * the start of the keys before the first (where a key's name drops it). */
QMap<QString, QByteArray> sectionsOf(QByteArrayView data)
{
	QMap<QString, QByteArray> sections;
	QString current;
	qsizetype currentStart = 0;
	LineReader lines(data, data.startsWith("\xef\xbb\xbf") ? 3 : 0);
	const auto flush = [&]() {
		QByteArray &text = sections[current];
		if (!text.isEmpty())
			text.append('\n');
		text += data.sliced(currentStart, lines.lineStart() - currentStart);
	};
	QByteArrayView line;
	qsizetype equals;
	while (lines.next(line, equals)) {
		if (line.startsWith('[')) {
			flush();
			current = sectionName(line);
			currentStart = lines.position();
		}
	}
	flush();
	return sections;
}

void readSection(const QString &name, QByteArrayView text, QVariantMap &keys)
{
	LineReader lines(text);
	QByteArrayView line;
	qsizetype equals;
	while (lines.next(line, equals)) {
		if (equals < 0)
			continue;
		QString key = name;
		inivalues::appendUnescapedKey(line.first(equals).trimmed(), key);
		keys.insert(key, inivalues::valueOf(line.sliced(equals + 1)));
	}
}

QByteArray headerOf(const QString &name)
{
	QByteArray escaped;
	inivalues::appendKey(name, escaped);
	if (escaped.isEmpty())
		return "[General]";
	if (escaped.compare("general", Qt::CaseInsensitive) == 0)
		return "[%General]";
	return '[' + escaped + ']';
}

} // namespace

QVariantMap read(QByteArrayView content)
{
	QVariantMap keys;
	const QMap<QString, QByteArray> sections = sectionsOf(content);
	for (auto it = sections.cbegin(); it != sections.cend(); ++it)
		readSection(it.key(), it.value(), keys);
	return keys;
}

QByteArray write(const QVariantMap &keys)
{
	QMap<QString, QVariantMap> sections;
	for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
		const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
		if (slash < 0)
			sections[QString()].insert(it.key(), it.value());
		else
			sections[it.key().left(slash)].insert(it.key().sliced(slash + 1), it.value());
	}
	QByteArray out;
	for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
		if (!out.isEmpty())
			out += '\n';
		out += headerOf(section.key()) + '\n';
		for (auto it = section->cbegin(); it != section->cend(); ++it) {
			inivalues::appendKey(it.key(), out);
			out += '=';
			inivalues::appendValue(it.value(), out);
			out += '\n';
		}
	}
	return out;
}

} // namespace inifile
