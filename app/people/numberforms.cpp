#include "numberforms.h"

#include <QRegularExpression>

#include <algorithm>
#include <string>

namespace numberforms {

namespace {

/* Two numbers are the same when their last ten dial characters are: ten
 * digits are a national number, without the country code in front. */
constexpr size_t numberKeyLength = 10;
constexpr size_t pastedDigitsMax = 32;

bool isAsciiDigit(char32_t c)
{
	return c >= U'0' && c <= U'9';
}

bool isDialChar(char32_t c)
{
	return isDecimalDigit(c) || c == U'*' || c == U'#';
}

/* The code points of text that keep takes, in order: a digit outside the
 * first plane counts as one character, as it is one. */
std::u32string kept(const QString &text, bool (*keep)(char32_t))
{
	std::u32string out;
	out.reserve(size_t(text.size()));
	for (qsizetype i = 0; i < text.size(); ++i) {
		char32_t c = text.at(i).unicode();
		/* A lone half of a pair is no character kept. */
		if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
		    text.at(i + 1).isLowSurrogate())
			c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
		if (keep(c))
			out.push_back(c);
	}
	return out;
}

QString textOf(const std::u32string &codePoints)
{
	return QString::fromUcs4(codePoints.data(), qsizetype(codePoints.size()));
}

QString asciiDigits(const QString &text)
{
	return textOf(kept(text, isAsciiDigit));
}

QString signOf(const QString &text)
{
	return text.startsWith(QLatin1Char('+')) ? QStringLiteral("+") : QString();
}

/* The dial characters of text, every digit written in ASCII. */
QString asciiDialChars(const QString &text)
{
	std::u32string dial = kept(text, isDialChar);
	for (char32_t &c : dial)
		c = isDecimalDigit(c) ? U'0' + char32_t(QChar::digitValue(c)) : c;
	return textOf(dial);
}

/* Takes a tel: or callto: scheme (any case) off text with the address's
 * parameters (";ext=", ";phone-context=" ...); whether there was one. */
bool dropTelephoneScheme(QString &text)
{
	for (const QLatin1String scheme : {QLatin1String("tel:"), QLatin1String("callto:")}) {
		if (!text.startsWith(scheme, Qt::CaseInsensitive))
			continue;
		text.remove(0, scheme.size());
		const qsizetype parameters = text.indexOf(QLatin1Char(';'));
		if (parameters >= 0)
			text.truncate(parameters);
		return true;
	}
	return false;
}

} // namespace

bool isDecimalDigit(char32_t c)
{
	return QChar::isDigit(c);
}

QString dialChars(const QString &text)
{
	return textOf(kept(text, isDialChar));
}

QString numberKey(const QString &number)
{
	std::u32string key = kept(number, isDialChar);
	if (key.size() > numberKeyLength)
		key.erase(0, key.size() - numberKeyLength);
	return textOf(key);
}

bool isNumberText(const QString &text)
{
	static const QRegularExpression other(QStringLiteral("[^0-9+*#() .-]"));
	return !text.contains(other);
}

QString withCountryCode(const QString &digits)
{
	const bool national = digits.toUcs4().size() == qsizetype(numberKeyLength);
	return national ? QLatin1Char('1') + digits : digits;
}

QString spamKey(const QString &number)
{
	return withCountryCode(textOf(kept(number, isDecimalDigit)));
}

bool isFeatureCode(const QString &number)
{
	return number.contains(QLatin1Char('*')) || number.contains(QLatin1Char('#'));
}

QString prettyNumber(const QString &number)
{
	QString digits = asciiDigits(number);
	if (digits.size() == 11 && digits.startsWith(QLatin1Char('1')))
		digits.remove(0, 1);
	if (digits.size() != 10)
		return number;
	return QStringLiteral("(%1) %2-%3")
		.arg(digits.left(3), digits.mid(3, 3), digits.right(4));
}

QString normalizeNumber(const QString &text)
{
	static const QRegularExpression typed(QStringLiteral("^\\+?[0-9 ().\\-/]+$"));
	const QString t = text.trimmed();
	if (!typed.match(t).hasMatch())
		return t;
	return signOf(t) + asciiDigits(t);
}

QString pastedNumber(const QString &text)
{
	/* Any white space, a copied no-break space too, may stand between
	 * the digits. */
	static const QRegularExpression run(QStringLiteral("\\+?[0-9*#][0-9*#\\s().\\-/]*"),
					    QRegularExpression::UseUnicodePropertiesOption);
	QString t = text.trimmed();
	if (t.startsWith(QLatin1String("tel:")) || t.startsWith(QLatin1String("sip:")))
		t.remove(0, 4);
	const qsizetype at = t.indexOf(QLatin1Char('@'));
	if (at >= 0)
		t.truncate(at);

	/* The first run of seven digits or more, else the first of two. */
	QString found;
	QString fallback;
	for (QRegularExpressionMatchIterator it = run.globalMatch(t);
	     it.hasNext() && found.isEmpty();) {
		const QString candidate = it.next().captured();
		const qsizetype digits = asciiDigits(candidate).size();
		if (digits >= 7)
			found = candidate;
		else if (digits >= 2 && fallback.isEmpty())
			fallback = candidate;
	}
	if (found.isEmpty())
		found = fallback;
	if (found.isEmpty())
		return {};
	std::u32string dial = kept(found, isDialChar);
	dial.resize(std::min(dial.size(), pastedDigitsMax));
	return signOf(found) + textOf(dial);
}

namespace {

/* A number as written anywhere (digits of any script with the punctuation
 * and blanks of a written number), then perhaps its extension: the number
 * is the first capture, the extension's digits the second. */
QRegularExpressionMatch writtenNumber(const QString &text)
{
	static const QRegularExpression written(
		QStringLiteral("^(\\+?[\\d*#(][\\d*#\\s()./\\p{Pd}\\x{2212}]*?)"
			       "(?:\\s*(?:ext\\.?|extension|x|poste|p\\.)\\s*(\\d+))?\\s*$"),
		QRegularExpression::UseUnicodePropertiesOption |
			QRegularExpression::CaseInsensitiveOption);
	return written.match(text);
}

} // namespace

QString dialableNumber(const QString &text)
{
	QString t = text.trimmed();
	const bool telephone = dropTelephoneScheme(t);
	t = t.trimmed();
	const QRegularExpressionMatch number = writtenNumber(t);
	if (number.hasMatch() || telephone) {
		const QString main = number.hasMatch() ? number.captured(1) : t;
		const QString dial = asciiDialChars(main);
		return dial.isEmpty() ? dial : signOf(main) + dial;
	}
	t.removeIf([](QChar c) { return c.isSpace(); });
	return t;
}

QString extensionOf(const QString &text)
{
	static const QRegularExpression parameter(QStringLiteral(";ext=(\\d+)"),
						  QRegularExpression::CaseInsensitiveOption);
	QString t = text.trimmed();
	const QRegularExpressionMatch given = parameter.match(t);
	if (dropTelephoneScheme(t))
		return given.captured(1);
	return asciiDialChars(writtenNumber(t.trimmed()).captured(2));
}

QString numberOf(const QString &text)
{
	if (!text.startsWith(QLatin1String("sip:")) &&
	    !text.startsWith(QLatin1String("sips:")))
		return text;
	const QString rest = text.mid(text.indexOf(QLatin1Char(':')) + 1);
	const qsizetype at = rest.indexOf(QLatin1Char('@'));
	return at > 0 ? rest.left(at) : rest;
}

} // namespace numberforms
