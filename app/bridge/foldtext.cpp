/*
 * Folds in two ways: pure ASCII is only put in lower case, while other text is first taken apart,
 * so that "É" becomes "E" and U+0301, loses the mark and ends as "e".
 */
#include "foldtext.h"

#include <QList>

#include <algorithm>
#include <string>

namespace {

bool isAscii(const QString &text)
{
	return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QString foldText(const QString &text)
{
	/* Most names have nothing to take off. */
	if (isAscii(text))
		return text.toLower();
	std::u32string folded;
	const QList<uint> chars = text.normalized(QString::NormalizationForm_D).toUcs4();
	for (const uint c : chars)
		if (QChar::category(char32_t(c)) != QChar::Mark_NonSpacing)
			folded.push_back(char32_t(c));
	return QString::fromUcs4(folded.data(), qsizetype(folded.size())).toLower();
}
