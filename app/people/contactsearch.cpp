#include "contactsearch.h"

#include "numberforms.h"

#include <QJsonArray>

#include <algorithm>
#include <string>

namespace contactsearch {

namespace {

/* Digits of any script and the punctuation of a written number. */
bool isNumberQuery(const QString &query)
{
	static const QString punctuation = QStringLiteral(" +-().*#");
	const QList<uint> chars = query.toUcs4();
	return std::all_of(chars.begin(), chars.end(), [](uint c) {
		return numberforms::isDecimalDigit(char32_t(c)) ||
		       (c < 0x80 && punctuation.contains(QChar(char16_t(c))));
	});
}

bool nameHolds(const QJsonObject &row, const QString &query)
{
	const QString haystack = foldText(row.value("name").toString() + QLatin1Char(' ') +
					  row.value("company").toString());
	const QStringList words = foldText(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
	return std::all_of(words.begin(), words.end(),
			   [&](const QString &w) { return haystack.contains(w); });
}

} // namespace

QString foldText(const QString &text)
{
	std::u32string folded;
	const QList<uint> chars = text.normalized(QString::NormalizationForm_D).toUcs4();
	for (const uint c : chars)
		if (QChar::category(char32_t(c)) != QChar::Mark_NonSpacing)
			folded.push_back(char32_t(c));
	return QString::fromUcs4(folded.data(), qsizetype(folded.size())).toLower();
}

QStringList rowNumbers(const QJsonObject &row)
{
	QStringList out;
	const QJsonArray numbers = row.value("numbers").toArray();
	for (const QJsonValue &n : numbers)
		out.append(n.toString());
	const QString number = row.value("number").toString();
	if (out.isEmpty() && !number.isEmpty())
		out.append(number);
	return out;
}

QString contactMatch(const QJsonObject &row, const QString &query)
{
	const QString q = query.trimmed();
	if (q.isEmpty() || nameHolds(row, q))
		return row.value("number").toString();
	if (!isNumberQuery(q))
		return {};
	const QString digits = numberforms::dialChars(q);
	if (digits.isEmpty())
		return {};
	const QStringList numbers = rowNumbers(row);
	for (const QString &number : numbers)
		if (numberforms::dialChars(number).contains(digits))
			return number;
	return {};
}

} // namespace contactsearch
