/*
 * Splits a query into folded words and, when it is written as a number, dial characters, then
 * tests rows for either. match reads a row directly and tells which number answered, while shows
 * reads a text made by searchTextOf and folded beforehand.
 */
#include "contactsearch.h"

#include "numberforms.h"

#include <algorithm>

namespace contactsearch {

namespace {

/* Digits of any script and the punctuation of a written number. */
bool isNumberQuery(const QString &query)
{
	static const QString punctuation = QStringLiteral(" +-().*#");
	// Read as whole code points, since some scripts' digits take two UTF-16 units. The bound of
	// 0x80 keeps the cast from cutting 0x1002B down to "+".
	const QList<uint> chars = query.toUcs4();
	return std::all_of(chars.begin(), chars.end(), [](uint c) {
		return numberforms::isDecimalDigit(char32_t(c)) ||
		       (c < 0x80 && punctuation.contains(QChar(char16_t(c))));
	});
}

/* Between the parts of a search text: a control character, never typed. */
constexpr QChar separator(0x1f);

} // namespace

Query::Query(const QString &text)
{
	const QString q = text.trimmed();
	empty_ = q.isEmpty();
	words_ = foldText(q).split(QLatin1Char(' '), Qt::SkipEmptyParts);
	number_ = isNumberQuery(q);
	if (number_)
		digits_ = numberforms::dialChars(q);
}

bool Query::wordsIn(QStringView haystack) const
{
	// Words match anywhere and in any order: "ann mei" finds "Meier Anna". No words at all match
	// every row.
	return std::all_of(words_.begin(), words_.end(),
			   [&](const QString &w) { return haystack.contains(w); });
}

bool Query::digitsIn(QStringView dialChars) const
{
	// Every text contains the empty string, so a query without digits must be turned away first.
	return !digits_.isEmpty() && dialChars.contains(digits_);
}

bool Query::narrowsAsTyped() const
{
	return empty_ || !number_ || !digits_.isEmpty();
}

QString haystackOf(const ContactRow &row)
{
	return row.name + QLatin1Char(' ') + row.company;
}

QString searchTextOf(const ContactRow &row)
{
	QString text = row.number.isEmpty() ? QString() : haystackOf(row);
	const QStringList numbers = row.allNumbers();
	// Numbers 12 and 34 stay apart behind their separators, so "23" doesn't match across them.
	for (const QString &number : numbers)
		text += separator + numberforms::dialChars(number);
	return text;
}

QString Query::match(const ContactRow &row) const
{
	if (empty_ || wordsIn(foldText(haystackOf(row))))
		return row.number;
	if (digits_.isEmpty())
		return {};
	const QStringList numbers = row.allNumbers();
	for (const QString &number : numbers)
		if (digitsIn(numberforms::dialChars(number)))
			return number;
	return {};
}

bool Query::shows(QStringView searchText) const
{
	if (empty_)
		return true;
	const qsizetype cut = searchText.indexOf(separator);
	if (cut < 0)
		return wordsIn(searchText);
	/* The digits lie within one number: none holds the separator. */
	return wordsIn(searchText.left(cut)) || digitsIn(searchText.mid(cut));
}

bool contactShown(const ContactRow &row, const QString &query)
{
	return Query(query).shows(foldText(searchTextOf(row)));
}

} // namespace contactsearch
